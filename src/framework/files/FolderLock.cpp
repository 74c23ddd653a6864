#include "framework/files/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace framework {

namespace {

bool& Locking() {
    static bool on = true;
    return on;
}

// Short steps at first: the holder is usually a save that ends within a few milliseconds.
std::chrono::microseconds Pause(int attempt) {
    return std::chrono::microseconds(attempt < 20 ? 500 : 5000);
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, Kind kind, std::chrono::milliseconds patience) {
    if (!Locking()) {
        held_ = true;
        return;
    }
    do fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return;
    const int operation = (kind == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd_, operation) == 0) {
            held_ = true;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            held_ = errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;  // no locks on this file system
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(Pause(attempt));
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

namespace folder_lock_testing {

void SetLocking(bool on) {
    Locking() = on;
}

}  // namespace folder_lock_testing

}  // namespace framework
