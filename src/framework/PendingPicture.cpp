/*
 * Holds either a decoded picture or a future running Picture::FromData on Qt's thread pool; Get
 * waits on a valid future, otherwise returns the held picture.
 */
#include "framework/PendingPicture.h"

#include <QtConcurrent/QtConcurrentRun>

namespace framework {

PendingPicture PendingPicture::Ready(PicturePtr picture) {
    PendingPicture pending;
    pending.ready_ = std::move(picture);
    return pending;
}

PendingPicture PendingPicture::DecodeInBackground(std::string bytes) {
    PendingPicture pending;
    pending.future_ = QtConcurrent::run([data = std::move(bytes)] { return Picture::FromData(data); });
    return pending;
}

PicturePtr PendingPicture::Get() const {
    if (future_.isValid()) return future_.result();
    return ready_;
}

}  // namespace framework
