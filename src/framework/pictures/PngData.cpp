/*
 * Makes a picture's PNG bytes once, from bytes already in hand, here or on a worker, and lets
 * callers wait for them without blocking. Copies of PngData share one State: Fulfil stores the
 * bytes, marks them ready and then runs every action queued by WhenReady, on the thread that
 * fulfilled it. The state holds the picture only weakly, so Of can tell the picture apart without
 * keeping it alive.
 */
#include "framework/pictures/PngData.h"

#include "framework/pictures/PendingPicture.h"

#include <mutex>
#include <vector>

namespace framework {

struct PngData::State {
    std::weak_ptr<Picture> picture;
    std::mutex mutex;
    bool ready = false;
    std::shared_ptr<const std::string> bytes;
    std::vector<std::function<void()>> waiting;

    void Fulfil(std::shared_ptr<const std::string> made) {
        std::vector<std::function<void()>> reports;
        {
            std::lock_guard lock(mutex);
            bytes = std::move(made);
            ready = true;
            // The queued actions are swapped out and run after unlocking, so an action that calls
            // Ready or Bytes on the same data does not lock the mutex again.
            reports.swap(waiting);
        }
        for (auto& report : reports) report();
    }
};

namespace {

std::shared_ptr<const std::string> Encoded(const Picture& picture) noexcept {
    try {
        return std::make_shared<const std::string>(picture.ToData(kPictureFormatPNG, 80));
    } catch (...) {
        return std::make_shared<const std::string>();  // out of memory: it cannot be encoded
    }
}

std::shared_ptr<PngData::State> NewState(const PicturePtr& picture) {
    auto state = std::make_shared<PngData::State>();
    state->picture = picture;
    return state;
}

}  // namespace

PngData PngData::FromBytes(const PicturePtr& picture, std::shared_ptr<const std::string> bytes) {
    PngData data;
    data.state_ = NewState(picture);
    data.state_->Fulfil(std::move(bytes));
    return data;
}

PngData PngData::EncodeOnWorker(const PicturePtr& picture) {
    PngData data;
    data.state_ = NewState(picture);
    // The lambda holds both the state and the picture, so both live until the encoding ends, even
    // if every PngData copy is gone by then.
    RunOnWorker([state = data.state_, picture] { state->Fulfil(Encoded(*picture)); });
    return data;
}

PngData PngData::EncodeHere(const PicturePtr& picture) {
    return FromBytes(picture, Encoded(*picture));
}

bool PngData::IsPng(const std::string& bytes) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    // Subtracting one drops the string's terminating zero, so eight bytes are compared; shorter
    // input compares unequal.
    return bytes.compare(0, sizeof kSignature - 1, kSignature, sizeof kSignature - 1) == 0;
}

bool PngData::Of(const PicturePtr& picture) const {
    return state_ && picture && state_->picture.lock() == picture;
}

bool PngData::Ready() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->ready;
}

std::shared_ptr<const std::string> PngData::Bytes() const {
    // A new empty one each time: a shared one would be destroyed at the exit under a thread that reads it.
    if (!state_) return std::make_shared<const std::string>();
    std::lock_guard lock(state_->mutex);
    return state_->bytes ? state_->bytes : std::make_shared<const std::string>();
}

void PngData::WhenReady(std::function<void()> action) const {
    if (state_) {
        std::lock_guard lock(state_->mutex);
        if (!state_->ready) {
            state_->waiting.push_back(std::move(action));
            return;
        }
    }
    action();
}

}  // namespace framework
