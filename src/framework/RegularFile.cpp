#include "framework/RegularFile.h"

#include "framework/Exceptions.h"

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

}  // namespace framework
