#pragma once

#include "framework/Picture.h"

#include <functional>
#include <memory>
#include <string>

namespace framework {

// A picture that may not be decoded yet. Get() gives it, decoding it on the spot when no worker has
// started on it, or waiting for the worker that has. The result is the same as decoding it at once.
class PendingPicture {
public:
    PendingPicture() = default;
    static PendingPicture Ready(PicturePtr picture);
    // Made by the given function, on a worker once StartDeferred() has been called, or by Get().
    static PendingPicture Deferred(std::function<PicturePtr()> make);
    // Decoded from the picture file at that path.
    static PendingPicture DeferredOpen(std::string path);
    // Hands every deferred picture to the workers (after the first frame, so they do not delay it).
    static void StartDeferred();

    PicturePtr Get() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace framework
