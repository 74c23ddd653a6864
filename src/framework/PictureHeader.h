#pragma once

#include <cstdint>

class QIODevice;

namespace framework {

// The formats the program decodes: their readers keep to a known memory bound, and the header alone
// tells how much decoding will take.
enum class PictureKind { None, Png, Jpeg };

struct PictureHeader {
    PictureKind kind = PictureKind::None;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // What decoding it into a held picture reserves at its peak, in bytes (the decoder's own image, the
    // conversion to premultiplied ARGB, and the JPEG reader's whole-image coefficient buffers).
    std::int64_t decodeBytes = 0;
};

// Reads the header of the picture at the device's start, judged by content alone; kind None for anything
// that is not a well-formed PNG or JPEG header. Leaves the device at its start.
PictureHeader InspectPictureHeader(QIODevice& device);

}  // namespace framework
