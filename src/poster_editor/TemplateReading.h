#pragma once

#include "framework/Files.h"
#include "framework/PendingPicture.h"

#include <cstdint>
#include <memory>
#include <vector>

// Reads the template files of the scan. Each file is read whole, once: those bytes are what the template
// shows for the whole run, whatever happens to the file afterwards. What is kept is only what the poster
// draws: the template fitted to the canvas, at the screen's pixel ratio and at the export's 1:1.
class TemplateReader {
public:
    struct Canvas {
        std::int64_t width;   // W and H of the fit
        std::int64_t height;
        std::int64_t paintedWidth;  // CW: the width of the canvas being painted
    };

    TemplateReader(Canvas canvas, std::vector<double> pixelRatios, std::int64_t maxFileBytes);

    // Has the workers look the files up in the reduction cache side by side (hashing each on its way
    // through), ahead of Read.
    void LookUp(const std::vector<framework::FolderItem>& files);

    // The entry for the next file looked up, in order: from the reduction cache when it knows these
    // bytes, otherwise decoded from them on a worker. Raises where that file cannot be read. While too
    // many files read before are still waiting for their decoding, it waits first, so that only a few
    // files' bytes are ever held.
    framework::PendingPicture ReadNext();

    struct Slots;
    struct Lookup;

private:
    Canvas canvas_;
    std::vector<double> pixelRatios_;
    std::int64_t maxFileBytes_;
    std::shared_ptr<Slots> slots_;
    std::vector<std::shared_ptr<Lookup>> lookups_;
    std::size_t next_ = 0;
};
