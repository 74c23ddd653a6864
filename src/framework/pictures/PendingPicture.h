#pragma once

#include "framework/pictures/Picture.h"
#include "framework/pictures/ReducedPicture.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace framework {

// A picture that may not be made yet. Get() gives it, making it on the spot when no worker has started on
// it, or waiting for the worker that has. Whatever the making throws ends it as no picture: Get() never
// raises, and never waits for a making that will not finish.
class PendingPicture {
public:
    using Make = std::function<ReducedPicturePtr()>;

    PendingPicture() = default;
    static PendingPicture Ready(ReducedPicturePtr picture);
    static PendingPicture Ready(PicturePtr picture);  // kept whole
    static PendingPicture Ready(std::nullptr_t) { return Ready(ReducedPicturePtr()); }
    // Made by the given function, on a worker once StartDeferred() has been called, or by Get().
    static PendingPicture Deferred(Make make);
    // Made by the given function on a worker from now on, or by Get() if that comes first.
    static PendingPicture Started(Make make);
    // Hands every deferred picture to the workers (after the first frame, so they do not delay it).
    static void StartDeferred();
    // Made by the given function once Start() hands it to a worker, or by Get() if that comes first.
    static PendingPicture Unstarted(Make make);
    // Has a worker make it, ahead of other work waiting for the workers, unless it is made or being made
    // already; then runs `then` on that worker.
    void Start(std::function<void()> then) const;

    ReducedPicturePtr Get() const;
    // The same as Get(), but made by a worker (ahead of other waiting work) unless it is being made
    // already, never on the calling thread: for the window's thread, which must not decode.
    ReducedPicturePtr WaitMade() const;
    // Whether it is made (as a picture or as none); never waits.
    bool IsMade() const;
    // The picture once made, none before; never waits and never makes it.
    ReducedPicturePtr IfMade() const;
    // Has a worker make it ahead of other waiting work unless it is made or being made, then calls `done`
    // once it is made: at once, on this thread, when it is already; otherwise on the thread that made it.
    void WhenMade(std::function<void()> done) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Runs the work on the application's pool of workers, beside the pictures being made there. What the work
// raises is dropped: it must keep its own results and failures.
void RunOnWorker(std::function<void()> work);

}  // namespace framework
