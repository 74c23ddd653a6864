#include "framework/pictures/PictureQueue.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace framework {

// Shared with the workers, so the queue goes on after its owner is gone.
struct PictureQueue::Line : std::enable_shared_from_this<Line> {
    std::mutex mutex;
    std::deque<PendingPicture> waiting;
    int running = 0;
    int atOnce = 1;

    // Hands the next pictures to the workers while fewer than atOnce are with them.
    void StartMore() {
        for (;;) {
            PendingPicture next;
            {
                std::lock_guard lock(mutex);
                if (waiting.empty() || running >= atOnce) return;
                next = std::move(waiting.front());
                waiting.pop_front();
                ++running;
            }
            next.Start([line = shared_from_this()] {
                {
                    std::lock_guard lock(line->mutex);
                    --line->running;
                }
                line->StartMore();
            });
        }
    }
};

PictureQueue::PictureQueue(int atOnce) : line_(std::make_shared<Line>()) {
    line_->atOnce = std::max(1, atOnce);
}

PendingPicture PictureQueue::Add(PendingPicture::Make make) {
    PendingPicture pending = PendingPicture::Unstarted(std::move(make));
    {
        std::lock_guard lock(line_->mutex);
        line_->waiting.push_back(pending);
    }
    line_->StartMore();
    return pending;
}

}  // namespace framework
