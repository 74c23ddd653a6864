#pragma once

#include "framework/files/Files.h"
#include "framework/pictures/PendingPicture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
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
    struct Limits {
        std::int64_t fileBytes;  // a larger file cannot be read
        std::int64_t heldBytes;  // files read and not yet decoded, together
        int decodesAtOnce;       // besides the first template's; each holds a whole decoded picture
    };
    using Decode = std::function<framework::PicturePtr(std::string_view)>;

    TemplateReader(Canvas canvas, std::vector<double> pixelRatios, Limits limits,
                   Decode decode = framework::Picture::FromData);
    ~TemplateReader();
    TemplateReader(const TemplateReader&) = delete;
    TemplateReader& operator=(const TemplateReader&) = delete;

    // Has the workers look the files up in the reduction cache side by side (hashing each on its way
    // through) and read the ones it does not know, ahead of ReadNext.
    void LookUp(const std::vector<framework::FolderItem>& files);

    // The entry for the next file looked up, in order: from the reduction cache when it knows these
    // bytes, otherwise decoded from them on a worker; the first file's decoding starts at once, the
    // others' a few at a time. Raises where that file cannot be read. It waits for decodings only when
    // the bytes read and not yet decoded would exceed the limit with this file's.
    framework::PendingPicture ReadNext();

    // The bytes of the files read and not yet decoded.
    std::int64_t HeldBytes() const;

    // For tests: called on the worker before the decoding of the file at that place of the scan begins,
    // so that a test can hold it there. Readers made afterwards call it.
    using Gate = std::function<void(std::size_t place)>;
    static void SetDecodeGate(Gate gate);

    struct Shared;
    struct Lookup;

private:
    std::shared_ptr<Shared> shared_;
    std::vector<std::shared_ptr<Lookup>> lookups_;
    std::size_t next_ = 0;
};
