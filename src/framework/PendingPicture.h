#pragma once

#include "framework/Picture.h"

#include <QFuture>

#include <string>

namespace framework {

// A picture that may still be decoding on a worker thread. Get() waits for it; the result is the same as
// Picture::FromData would have given on the calling thread.
class PendingPicture {
public:
    PendingPicture() = default;
    static PendingPicture Ready(PicturePtr picture);
    static PendingPicture DecodeInBackground(std::string bytes);

    PicturePtr Get() const;

private:
    QFuture<PicturePtr> future_;
    PicturePtr ready_;
};

}  // namespace framework
