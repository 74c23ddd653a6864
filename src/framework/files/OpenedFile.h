#pragma once

#include "framework/files/Files.h"

#include <cstdint>
#include <memory>
#include <string>

class QFile;

namespace framework {

// A regular file opened now and read later, whole, on any thread (one at a time). What is read is the file
// that was opened, also when another has been put in its place since (files are replaced by a rename), so
// opening it while the folder is locked is as good as reading it then.
class OpenedFile {
public:
    // Raises IOException where FolderItem::ReadAll would fail to open the file.
    explicit OpenedFile(const FolderItem& file);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // The whole file from its start, bytes unchanged; raises IOException when it cannot be read or is larger
    // than maxBytes.
    std::string ReadAll(std::int64_t maxBytes);

private:
    std::string path_;
    std::unique_ptr<QFile> file_;
};

}  // namespace framework
