#include "poster_editor/TemplateReading.h"

#include "poster_editor/TemplateFit.h"

#include "framework/pictures/ContentKey.h"
#include "framework/pictures/PictureQueue.h"
#include "framework/pictures/ReductionCache.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using framework::PendingPicture;
using framework::ReducedPicture;
using framework::ReducedPicturePtr;

namespace {

// The bytes of the files read and not yet decoded. Files are read ahead of their decoding while these
// fit under the limit, so the scan waits for no decoding unless the templates are many and large.
struct ReadAhead {
    std::mutex mutex;
    std::condition_variable freed;
    std::int64_t bytes = 0;

    bool Fits(std::int64_t more, std::int64_t limit) const { return bytes == 0 || bytes + more <= limit; }

    // Counts `more` bytes as held if they fit under the limit (a file larger than the limit fits alone).
    bool TryHold(std::int64_t more, std::int64_t limit) {
        std::lock_guard lock(mutex);
        if (!Fits(more, limit)) return false;
        bytes += more;
        return true;
    }
    // The same, once decodings have made room.
    void Hold(std::int64_t more, std::int64_t limit) {
        std::unique_lock lock(mutex);
        freed.wait(lock, [&] { return Fits(more, limit); });
        bytes += more;
    }
    std::int64_t Bytes() {
        std::lock_guard lock(mutex);
        return bytes;
    }
    void Give(std::int64_t count) {
        {
            std::lock_guard lock(mutex);
            bytes -= count;
        }
        freed.notify_all();
    }
};

std::mutex gateMutex;
TemplateReader::Gate decodeGate;

TemplateReader::Gate CurrentGate() {
    std::lock_guard lock(gateMutex);
    return decodeGate;
}

}  // namespace

// What the workers share with the scan, and keep after it.
struct TemplateReader::Shared {
    Canvas canvas;
    std::vector<double> pixelRatios;
    Limits limits;
    Decode decode;
    Gate gate;
    ReadAhead held;
    framework::PictureQueue decodes;

    Shared(Canvas c, std::vector<double> ratios, Limits l, Decode d)
        : canvas(c), pixelRatios(std::move(ratios)), limits(l), decode(std::move(d)), gate(CurrentGate()),
          decodes(l.decodesAtOnce) {}

    TemplateFit Fit(std::int64_t width, std::int64_t height) const {
        return FitTemplate(width, height, canvas.width, canvas.height, canvas.paintedWidth);
    }
};

// One file of the scan as its look-up found it: its entry, or why it could not be read, or (when the
// bytes read ahead had no room for it) neither yet, and the scan reads it.
struct TemplateReader::Lookup {
    framework::FolderItem file;
    std::size_t place;
    // False once the scan has ended before this file.
    std::shared_ptr<std::atomic<bool>> wanted = std::make_shared<std::atomic<bool>>(true);
    std::mutex mutex;
    std::condition_variable finished;
    bool taken = false;  // by a worker, or by the scan when it came first
    bool done = false;
    std::optional<PendingPicture> entry;
    std::int64_t size = 0;
    std::exception_ptr failure;

    Lookup(framework::FolderItem item, std::size_t at) : file(std::move(item)), place(at) {}

    // True for the one caller that is to do the look-up.
    bool Take() {
        std::lock_guard lock(mutex);
        return !std::exchange(taken, true);
    }
};

namespace {

using Shared = TemplateReader::Shared;
using Lookup = TemplateReader::Lookup;

// A decoding frees a file's bytes and a whole picture; the allocator keeps such memory for reuse unless
// told, and after twenty templates that is most of what the process holds. (Under AddressSanitizer the
// heap is not glibc's, and trimming glibc's unused one upsets threads that end later.)
void ReleaseFreedMemory() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}

// Reads the file whose size was counted as held; what was read is counted instead, should the file have
// changed since it was hashed.
std::string ReadHeld(Shared& shared, const Lookup& lookup) {
    std::string bytes;
    try {
        bytes = lookup.file.ReadAll(shared.limits.fileBytes);
    } catch (...) {
        shared.held.Give(lookup.size);
        throw;
    }
    shared.held.Give(lookup.size - static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

// The entry for bytes already counted as held: decoded on a worker, the bytes let go as soon as the
// decoder is done with them. The first template's decoding starts at once, as it is shown first; the
// others take their turn.
PendingPicture Decoding(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Lookup>& lookup,
                        std::string bytes) {
    const std::int64_t count = static_cast<std::int64_t>(bytes.size());
    std::shared_ptr<void> held(nullptr, [shared, count](void*) { shared->held.Give(count); });
    PendingPicture::Make make = [bytes = std::move(bytes), held = std::move(held), shared,
                                 wanted = lookup->wanted, place = lookup->place]() mutable {
        if (shared->gate) shared->gate(place);
        if (!*wanted) return ReducedPicturePtr();  // past the end of the scan: in no one's set
        // Keyed by the bytes decoded, should the file have changed since it was hashed.
        const framework::ContentKey key = framework::ContentKeyOf(bytes);
        framework::PicturePtr picture = shared->decode(bytes);
        std::string().swap(bytes);
        held.reset();
        if (!picture) return ReducedPicturePtr();
        const TemplateFit placed = shared->Fit(picture->Width(), picture->Height());
        ReducedPicturePtr reduced = ReducedPicture::Reduce(*picture, static_cast<double>(placed.width),
                                                           static_cast<double>(placed.height), shared->pixelRatios);
        picture.reset();
        ReleaseFreedMemory();
        if (reduced) framework::ReductionCache::Store(key, *reduced);
        return reduced;
    };
    if (lookup->place != 0) return shared->decodes.Add(std::move(make));
    PendingPicture first = PendingPicture::Unstarted(std::move(make));
    first.Start({});
    return first;
}

// The entry from the cache when it knows the file's content, otherwise from the file's bytes, read now
// if they fit beside those read before.
void LookUpFile(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Lookup>& lookup) {
    std::optional<PendingPicture> entry;
    std::exception_ptr failure;
    try {
        // Known content needs only its key: the file is hashed on its way through, never held.
        const framework::ContentKey key = framework::ContentKeyOfFile(lookup->file, shared->limits.fileBytes);
        const auto size = static_cast<std::int64_t>(key.size);
        if (ReducedPicturePtr known = framework::ReductionCache::Find(key)) {
            const TemplateFit placed = shared->Fit(known->Width(), known->Height());
            if (known->Covers(static_cast<double>(placed.width), static_cast<double>(placed.height), shared->pixelRatios))
                entry = PendingPicture::Ready(std::move(known));
        }
        lookup->size = size;
        if (!entry && *lookup->wanted && shared->held.TryHold(size, shared->limits.heldBytes))
            entry = Decoding(shared, lookup, ReadHeld(*shared, *lookup));
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(lookup->mutex);
        lookup->entry = std::move(entry);
        lookup->failure = failure;
        lookup->done = true;
    }
    lookup->finished.notify_all();
}

}  // namespace

TemplateReader::TemplateReader(Canvas canvas, std::vector<double> pixelRatios, Limits limits, Decode decode)
    : shared_(std::make_shared<Shared>(canvas, std::move(pixelRatios), limits, std::move(decode))) {}

TemplateReader::~TemplateReader() {
    // The scan ended before these files: nothing of theirs is wanted.
    for (std::size_t n = next_; n < lookups_.size(); ++n) *lookups_[n]->wanted = false;
}

void TemplateReader::LookUp(const std::vector<framework::FolderItem>& files) {
    for (const framework::FolderItem& file : files) {
        auto lookup = std::make_shared<Lookup>(file, lookups_.size());
        lookups_.push_back(lookup);
        framework::RunOnWorker([shared = shared_, lookup] {
            if (lookup->Take()) LookUpFile(shared, lookup);
        });
    }
}

PendingPicture TemplateReader::ReadNext() {
    const std::shared_ptr<Lookup>& lookup = lookups_.at(next_++);
    // The workers may all be decoding: the scan does not wait for them to come to this file.
    if (lookup->Take()) LookUpFile(shared_, lookup);
    {
        std::unique_lock lock(lookup->mutex);
        lookup->finished.wait(lock, [&lookup] { return lookup->done; });
    }
    if (lookup->failure) std::rethrow_exception(lookup->failure);
    if (lookup->entry) return *lookup->entry;

    // Read ahead there was no room for it: read here, once decodings have made room.
    Shared& shared = *shared_;
    shared.held.Hold(lookup->size, shared.limits.heldBytes);
    return Decoding(shared_, lookup, ReadHeld(shared, *lookup));
}

void TemplateReader::SetDecodeGate(Gate gate) {
    std::lock_guard lock(gateMutex);
    decodeGate = std::move(gate);
}

std::int64_t TemplateReader::HeldBytes() const {
    return shared_->held.Bytes();
}
