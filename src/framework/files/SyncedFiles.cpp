/*
 * POSIX wrappers that the transaction code builds on. They write a file's whole contents with an
 * optional fsync and sync a folder so the renames in it survive a crash. They also check with
 * lstat, remove, rename and link, returning errno instead of throwing. Calls interrupted by EINTR
 * are retried. Once a file is open for writing, any failure closes and unlinks it before raising,
 * so no half-written file stays.
 */
#include "framework/files/SyncedFiles.h"

#include "framework/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace framework::synced {

namespace {

// Repeats the call while it fails with EINTR; any other result comes back with errno as the call
// left it.
int Retrying(auto call) {
    int result;
    do result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int errorNumber) {
    throw IOException(what + " " + path + ": " + ErrorText(errorNumber), errorNumber);
}

// A file left half written is removed again.
void WriteAndClose(int fd, const std::string& path, std::string_view bytes, int mode, bool sync) {
    auto failAndRemove = [&](const char* what) {
        // errno is read before close and unlink, which may change it.
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        Fail(what, path, error);
    };
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A write of no bytes sets no errno, so EIO is put in its place.
            if (count == 0) errno = EIO;
            failAndRemove("Nie można zapisać pliku");
        }
        written += static_cast<std::size_t>(count);
    }
    // fchmod gives the exact mode, which open's mode argument cannot, since the umask reduces it;
    // mode < 0 keeps what open gave.
    if (mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) failAndRemove("Nie można ustawić praw pliku");
    if (sync && Retrying([&] { return ::fsync(fd); }) != 0) failAndRemove("Nie można utrwalić pliku");
    // close can report a write error held back until then, so its failure also removes the file.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        Fail("Nie można zamknąć pliku", path, error);
    }
}

}  // namespace

void WriteNewFile(const std::string& path, std::string_view bytes, int mode, bool sync) {
    // O_EXCL fails with EEXIST when the name is taken, which lets a caller retry under another
    // name.
    const int fd = Retrying([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0) Fail("Nie można utworzyć pliku", path, errno);
    WriteAndClose(fd, path, bytes, mode, sync);
}

void FillFile(const std::string& path, std::string_view bytes, bool sync) {
    // O_NOFOLLOW refuses a symbolic link as the last part, and O_NONBLOCK keeps the open from
    // waiting.
    const int fd = Retrying([&] { return ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) Fail("Nie można otworzyć pliku", path, errno);
    WriteAndClose(fd, path, bytes, -1, sync);
}

void SyncFolder(const std::string& path) {
    const int fd = Retrying([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) Fail("Nie można otworzyć folderu", path, errno);
    const int result = Retrying([&] { return ::fsync(fd); });
    const int error = errno;
    ::close(fd);
    if (result != 0) Fail("Nie można utrwalić folderu", path, error);
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsSymLink(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

int Remove(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
    return errno;
}

int Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int Link(const std::string& existing, const std::string& newName) {
    return ::link(existing.c_str(), newName.c_str()) == 0 ? 0 : errno;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A bare name lies in ".", "/x" in "/", and "a/b/c" in "a/b".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ErrorText(int errorNumber) {
    return std::strerror(errorNumber);
}

}  // namespace framework::synced
