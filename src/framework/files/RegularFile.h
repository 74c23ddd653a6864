#pragma once

#include <QFile>

#include <cstdint>
#include <string>

namespace framework {

// Opens the file for reading only when it is a regular file, and without ever waiting on it: the open
// itself does not block (a FIFO's open waits for a writer, a device may never answer), and anything but a
// regular file is refused before a byte is read. Raises IOException naming the file. What it opens is then
// read as usual. `flags` may add QIODevice::Unbuffered.
void OpenRegularFile(QFile& file, const std::string& path, QIODevice::OpenMode flags = QIODevice::ReadOnly);

// The file from where it stands to its end, bytes unchanged. Raises IOException when it cannot be read or
// holds more than maxBytes.
std::string ReadRest(QFile& file, const std::string& path, std::int64_t maxBytes);

}  // namespace framework
