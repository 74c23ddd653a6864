/*
 * Holds one process-wide work hook behind a mutex; NoteWork copies it under the lock and calls the
 * copy after unlocking.
 */
#include "framework/pictures/PictureWorkProbe.h"

#include <mutex>

namespace framework::picture_testing {

namespace {
std::mutex hookMutex;
std::function<void(PictureWork, std::int64_t, std::int64_t)> workHook;
}  // namespace

void SetWorkHook(std::function<void(PictureWork, std::int64_t, std::int64_t)> hook) {
    std::lock_guard lock(hookMutex);
    workHook = std::move(hook);
}

void NoteWork(PictureWork work, std::int64_t width, std::int64_t height) {
    std::function<void(PictureWork, std::int64_t, std::int64_t)> hook;
    {
        std::lock_guard lock(hookMutex);
        // Because the copy runs outside the lock, a hook may call SetWorkHook without locking the
        // mutex twice.
        hook = workHook;
    }
    if (hook) hook(work, width, height);
}

}  // namespace framework::picture_testing
