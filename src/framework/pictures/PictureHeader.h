#pragma once

#include <cstdint>

class QIODevice;

namespace framework {

// The formats the program decodes: their readers keep to a known memory bound, and the header alone
// tells how much decoding will take.
enum class PictureKind { None, Png, Jpeg };

// The most scans a JPEG may have. Every scan of a progressive JPEG is a pass over all the blocks of its
// components, even an empty one, so the count bounds the work. Encoders write far fewer: the standard
// progression writes 6 scans for grey, 10 for colour and 18 for CMYK, and encoders that search for the
// smallest file write a few more. 64 leaves room for hand-made scan scripts, and 64 empty scans cost about
// as much as one pass over the pixels.
inline constexpr int kMaxJpegScans = 64;

struct PictureHeader {
    PictureKind kind = PictureKind::None;
    // The size as drawn, that is after the EXIF orientation has turned the picture upright.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // What decoding it into a held picture reserves at its peak, in bytes: the decoded image (straight into
    // 32-bit pixels, already upright), the JPEG reader's whole-image coefficient buffers and the strip a
    // JPEG's rows pass through when they are turned or converted. The orientation changes none of it.
    std::int64_t decodeBytes = 0;
    // EXIF orientation, 1 to 8 (1: stored upright), from a SHORT or a LONG in either byte order. Only a
    // JPEG's is read.
    int orientation = 1;
    // A JPEG's start-of-scan segments, counted over the whole file; counting stops at kMaxJpegScans + 1.
    int scans = 0;
};

// Reads the header of the picture at the device's start, judged by content alone; kind None for anything
// that is not a well-formed PNG or JPEG header. A JPEG's markers are walked to its end, past the
// entropy-coded data, to count its scans; a JPEG with a second frame header is none (the reader would
// fail on it after decoding every scan before it). Leaves the device at its start.
PictureHeader InspectPictureHeader(QIODevice& device);

}  // namespace framework
