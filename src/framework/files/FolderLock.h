#pragma once

#include <chrono>
#include <string>

namespace framework {

// An advisory lock on a folder (flock on the folder's own descriptor, so the folder gains no file): many
// readers at once, or one writer. The lock goes with the object, or with the process should it die.
class FolderLock {
public:
    enum class Kind { Shared, Exclusive };

    // A save takes milliseconds: waiting longer than this means another editor is stuck.
    static constexpr std::chrono::milliseconds kPatience{2000};

    // Waits up to `patience` for the lock. A folder whose file system keeps no locks counts as locked:
    // nothing better can be had there.
    FolderLock(const std::string& folder, Kind kind, std::chrono::milliseconds patience = kPatience);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when another holder kept it for the whole wait, or the folder cannot be opened.
    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

namespace folder_lock_testing {
// Off only to measure what locking costs.
void SetLocking(bool on);
}  // namespace folder_lock_testing

}  // namespace framework
