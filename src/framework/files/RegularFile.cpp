#include "framework/files/RegularFile.h"

#include "framework/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace framework {

void OpenRegularFile(QFile& file, const std::string& path, QIODevice::OpenMode flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw IOException("Nie można otworzyć pliku " + path + ": " + std::strerror(errno), errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        throw IOException((folder ? "To jest folder, nie plik: " : "To nie jest zwykły plik: ") + path);
    }
    // A regular file's reads never wait on a writer; clear the flag so they behave as they always do.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, flags | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw IOException("Nie można otworzyć pliku " + path + ": " + file.errorString().toStdString(), file.error());
    }
}

std::string ReadRest(QFile& file, const std::string& path, std::int64_t maxBytes) {
    const qint64 left = std::max<qint64>(0, file.size() - file.pos());
    if (left > maxBytes) throw IOException("Plik jest za duży: " + path);
    // Straight into a buffer of the file's size (no copy of a large template), then whatever the file
    // gained meanwhile, up to the limit.
    std::string bytes(static_cast<std::size_t>(left), '\0');
    std::size_t filled = 0;
    auto fail = [&] {
        throw IOException("Nie można odczytać pliku " + path + ": " + file.errorString().toStdString(), file.error());
    };
    while (filled < bytes.size()) {
        const qint64 count = file.read(bytes.data() + filled, static_cast<qint64>(bytes.size() - filled));
        if (count < 0) fail();
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    char piece[64 * 1024];
    for (qint64 count; (count = file.read(piece, sizeof piece)) != 0;) {
        if (count < 0) fail();
        bytes.append(piece, static_cast<std::size_t>(count));
        if (static_cast<std::int64_t>(bytes.size()) > maxBytes) throw IOException("Plik jest za duży: " + path);
    }
    return bytes;
}

}  // namespace framework
