#pragma once

#include "framework/pictures/PendingPicture.h"

#include <memory>

namespace framework {

// Pictures made on the workers in the order they were added, only a few at a time: each making may hold a
// whole decoded picture, so how many run at once bounds the memory they take together. Get() on one that
// is still waiting makes it on the spot, ahead of the queue.
class PictureQueue {
public:
    explicit PictureQueue(int atOnce);

    PendingPicture Add(PendingPicture::Make make);

    struct Line;

private:
    std::shared_ptr<Line> line_;
};

}  // namespace framework
