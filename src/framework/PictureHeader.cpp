#include "framework/PictureHeader.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <vector>

namespace framework {

namespace {

constexpr std::int64_t kArgbBytesPerPixel = 4;
constexpr std::int64_t kMaxPngSide = 1'000'000;
// Real JPEGs have a few dozen segments before their first scan; a file of endless empty segments or fill
// bytes is no picture, and is given up on quickly.
constexpr int kMaxJpegHeaderSteps = 100'000;
// The JPEG reader keeps 64 two-byte coefficients per 8 x 8 block when it needs the whole image at once.
constexpr std::int64_t kCoefficientBytesPerBlock = 64 * 2;

unsigned Byte(const QByteArray& bytes, int at) {
    return static_cast<unsigned char>(bytes[at]);
}

unsigned Be16(const QByteArray& bytes, int at) {
    return (Byte(bytes, at) << 8) | Byte(bytes, at + 1);
}

std::int64_t Be32(const QByteArray& bytes, int at) {
    return (static_cast<std::int64_t>(Be16(bytes, at)) << 16) | Be16(bytes, at + 2);
}

QByteArray ReadAt(QIODevice& device, qint64 position, qint64 length) {
    if (position > device.size() || !device.seek(position)) return {};
    return device.read(length);
}

std::int64_t BytesPerLine(std::int64_t width, int bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;  // rows are padded to four bytes
}

PictureHeader Png(QIODevice& device) {
    // Signature, then the IHDR chunk: length, type, width, height, bit depth, colour type, ...
    const QByteArray head = ReadAt(device, 0, 8 + 8 + 13);
    if (head.size() < 29 || head.mid(12, 4) != "IHDR" || Be32(head, 8) != 13) return {};
    const std::int64_t width = Be32(head, 16), height = Be32(head, 20);
    const unsigned depth = Byte(head, 24), colourType = Byte(head, 25);
    // The PNG reader's own limit on either side; it also keeps the sums below far from overflowing.
    if (width <= 0 || height <= 0 || width > kMaxPngSide || height > kMaxPngSide) return {};
    // 16-bit samples decode to 64-bit pixels, colour to 32-bit ones, grey and palettes to at most 8 bits.
    const int decodedBits = depth == 16 ? 64 : (colourType == 2 || colourType == 6) ? 32 : 8;
    std::int64_t bytes = BytesPerLine(width, decodedBits) * height;
    if (decodedBits != 32) bytes += width * height * kArgbBytesPerPixel;  // converted beside it
    bytes += height * static_cast<std::int64_t>(sizeof(void*));          // the reader's row table
    return {PictureKind::Png, width, height, bytes};
}

bool IsFrameMarker(unsigned marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

PictureHeader Jpeg(QIODevice& device) {
    struct Component {
        unsigned h, v;
    };
    std::vector<Component> components;
    std::int64_t width = 0, height = 0;
    bool progressive = false, frameSeen = false;
    qint64 position = 2;  // after the start-of-image marker
    for (int step = 0; step < kMaxJpegHeaderSteps; ++step) {
        QByteArray marker = ReadAt(device, position, 2);
        if (marker.size() < 2 || Byte(marker, 0) != 0xFF) return {};
        const unsigned code = Byte(marker, 1);
        if (code == 0xFF) {  // fill byte
            ++position;
            continue;
        }
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {  // markers without a length
            position += 2;
            continue;
        }
        if (code == 0xD9) return {};  // the image ends before its first scan
        const QByteArray lengthBytes = ReadAt(device, position + 2, 2);
        if (lengthBytes.size() < 2) return {};
        const unsigned length = Be16(lengthBytes, 0);
        if (length < 2) return {};
        if (IsFrameMarker(code) && !frameSeen) {
            const QByteArray frame = ReadAt(device, position + 4, length - 2);
            if (frame.size() < 6) return {};
            height = Be16(frame, 1);
            width = Be16(frame, 3);
            const unsigned count = Byte(frame, 5);
            if (width == 0 || height == 0 || count == 0 || frame.size() < 6 + 3 * static_cast<int>(count)) return {};
            for (unsigned i = 0; i < count; ++i) {
                const unsigned sampling = Byte(frame, 6 + 3 * static_cast<int>(i) + 1);
                const Component component{sampling >> 4, sampling & 15};
                if (component.h == 0 || component.v == 0) return {};
                components.push_back(component);
            }
            progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
            frameSeen = true;
        } else if (code == 0xDA) {
            if (!frameSeen) return {};
            const QByteArray scan = ReadAt(device, position + 4, 1);
            if (scan.isEmpty()) return {};
            // Several scans (progressive, or the first scan missing a component) make the reader keep every
            // coefficient of the image until the last scan.
            const bool wholeImage = progressive || Byte(scan, 0) < components.size();
            const int decodedBits = components.size() == 1 ? 8 : 32;
            std::int64_t bytes = BytesPerLine(width, decodedBits) * height;
            if (decodedBits != 32) bytes += width * height * kArgbBytesPerPixel;
            if (wholeImage) {
                unsigned maxH = 1, maxV = 1;
                for (const Component& c : components) maxH = std::max(maxH, c.h), maxV = std::max(maxV, c.v);
                for (const Component& c : components) {
                    const std::int64_t blocksWide = (width * c.h + 8 * maxH - 1) / (8 * maxH) + c.h;
                    const std::int64_t blocksHigh = (height * c.v + 8 * maxV - 1) / (8 * maxV) + c.v;
                    bytes += blocksWide * blocksHigh * kCoefficientBytesPerBlock;
                }
            }
            return {PictureKind::Jpeg, width, height, bytes};
        }
        position += 2 + length;
    }
    return {};
}

}  // namespace

PictureHeader InspectPictureHeader(QIODevice& device) {
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    const QByteArray start = ReadAt(device, 0, 8);
    PictureHeader header;
    if (start == kPngSignature) header = Png(device);
    else if (start.size() >= 3 && Byte(start, 0) == 0xFF && Byte(start, 1) == 0xD8 && Byte(start, 2) == 0xFF)
        header = Jpeg(device);
    device.seek(0);
    return header;
}

}  // namespace framework
