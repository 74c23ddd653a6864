#include "poster_editor/TemplateReading.h"

#include "poster_editor/TemplateFit.h"

#include "framework/ContentKey.h"
#include "framework/ReductionCache.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using framework::ReducedPicture;
using framework::ReducedPicturePtr;

// Files whose bytes (and then whose decoded picture) may be held at once: enough to keep several
// workers decoding, few enough that twenty large templates never sit in memory together.
struct TemplateReader::Slots {
    std::mutex mutex;
    std::condition_variable freed;
    int free = 0;

    void Take() {
        std::unique_lock lock(mutex);
        freed.wait(lock, [this] { return free > 0; });
        --free;
    }
    void Give() {
        {
            std::lock_guard lock(mutex);
            ++free;
        }
        freed.notify_one();
    }
};

// One file's cache look-up, done by a worker: what the cache knows of its content, or why it could not
// be read.
struct TemplateReader::Lookup {
    framework::FolderItem file;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    ReducedPicturePtr known;
    std::exception_ptr failure;

    explicit Lookup(framework::FolderItem item) : file(std::move(item)) {}
};

namespace {

// A held slot; given back when the last copy goes (the decoding is done with its bytes, or it failed).
std::shared_ptr<void> HoldSlot(const std::shared_ptr<TemplateReader::Slots>& from) {
    from->Take();
    return std::shared_ptr<void>(nullptr, [from](void*) { from->Give(); });
}

// A decoding frees a file's bytes and a whole picture; the allocator keeps such memory for reuse unless
// told, and after twenty templates that is most of what the process holds.
void ReleaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

int SlotCount() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, 4);
}

}  // namespace

TemplateReader::TemplateReader(Canvas canvas, std::vector<double> pixelRatios, std::int64_t maxFileBytes)
    : canvas_(canvas), pixelRatios_(std::move(pixelRatios)), maxFileBytes_(maxFileBytes),
      slots_(std::make_shared<Slots>()) {
    slots_->free = SlotCount();
}

void TemplateReader::LookUp(const std::vector<framework::FolderItem>& files) {
    for (const framework::FolderItem& file : files) {
        auto lookup = std::make_shared<Lookup>(file);
        lookups_.push_back(lookup);
        framework::RunOnWorker([lookup, maxBytes = maxFileBytes_] {
            ReducedPicturePtr known;
            std::exception_ptr failure;
            try {
                // Known content needs only its key: the file is hashed on its way through, never held.
                known = framework::ReductionCache::Find(framework::ContentKeyOfFile(lookup->file, maxBytes));
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(lookup->mutex);
                lookup->known = std::move(known);
                lookup->failure = failure;
                lookup->done = true;
            }
            lookup->finished.notify_all();
        });
    }
}

framework::PendingPicture TemplateReader::ReadNext() {
    Lookup& lookup = *lookups_.at(next_++);
    {
        std::unique_lock lock(lookup.mutex);
        lookup.finished.wait(lock, [&lookup] { return lookup.done; });
    }
    if (lookup.failure) std::rethrow_exception(lookup.failure);

    const Canvas canvas = canvas_;
    const auto fit = [canvas](std::int64_t pw, std::int64_t ph) {
        return FitTemplate(pw, ph, canvas.width, canvas.height, canvas.paintedWidth);
    };
    if (ReducedPicturePtr known = std::move(lookup.known)) {
        const TemplateFit placed = fit(known->Width(), known->Height());
        if (known->Covers(static_cast<double>(placed.width), static_cast<double>(placed.height), pixelRatios_))
            return framework::PendingPicture::Ready(std::move(known));
    }

    // New content: these bytes are the template for the run (and their key, should the file have changed
    // since it was hashed).
    std::shared_ptr<void> slot = HoldSlot(slots_);
    std::string bytes = lookup.file.ReadAll(maxFileBytes_);
    const framework::ContentKey key = framework::ContentKeyOf(bytes);

    return framework::PendingPicture::Started(
        [bytes = std::move(bytes), key, fit, ratios = pixelRatios_, slot = std::move(slot)]() mutable {
            framework::PicturePtr picture = framework::Picture::FromData(bytes);
            std::string().swap(bytes);
            if (!picture) return ReducedPicturePtr();
            const TemplateFit placed = fit(picture->Width(), picture->Height());
            ReducedPicturePtr reduced = ReducedPicture::Reduce(*picture, static_cast<double>(placed.width),
                                                               static_cast<double>(placed.height), ratios);
            picture.reset();
            slot.reset();
            ReleaseFreedMemory();
            if (reduced) framework::ReductionCache::Store(key, *reduced);
            return reduced;
        });
}
