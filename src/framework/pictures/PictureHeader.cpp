#include "framework/pictures/PictureHeader.h"

#include "framework/pictures/ForwardInput.h"
#include "framework/pictures/JpegDecoder.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace framework {

namespace {

// Constants are plain data with nothing to destroy: a worker may still decode while the process ends.
constexpr char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
constexpr std::int64_t kArgbBytesPerPixel = 4;
constexpr std::int64_t kMaxPngSide = 1'000'000;
constexpr std::int64_t kPngChunkBytes = std::int64_t{1} << 20;
// The JPEG reader keeps 64 two-byte coefficients per 8 x 8 block when it needs the whole image at once.
constexpr std::int64_t kCoefficientBytesPerBlock = 64 * 2;
// How much of the file the JPEG walk holds at once.
constexpr qint64 kWalkBufferBytes = 64 * 1024;

unsigned Byte(const QByteArray& bytes, qsizetype at) {
    return static_cast<unsigned char>(bytes[at]);
}

unsigned Be16(const QByteArray& bytes, qsizetype at) {
    return (Byte(bytes, at) << 8) | Byte(bytes, at + 1);
}

std::int64_t Be32(const QByteArray& bytes, qsizetype at) {
    return (static_cast<std::int64_t>(Be16(bytes, at)) << 16) | Be16(bytes, at + 2);
}

QByteArray ReadAt(QIODevice& device, qint64 position, qint64 length) {
    if (position > device.size() || !device.seek(position)) return {};
    return device.read(length);
}

PictureHeader Png(QIODevice& device) {
    // Signature, then the IHDR chunk: length, type, width, height, bit depth, colour type, ...
    const QByteArray head = ReadAt(device, 0, 8 + 8 + 13);
    if (head.size() < 29 || head.mid(12, 4) != "IHDR" || Be32(head, 8) != 13) return {};
    const std::int64_t width = Be32(head, 16), height = Be32(head, 20);
    // The PNG reader's own limit on either side; it also keeps the sums below far from overflowing.
    if (width <= 0 || height <= 0 || width > kMaxPngSide || height > kMaxPngSide) return {};
    // Every PNG is decoded straight into ARGB; beside it the reader keeps two rows of at most 8 bytes a
    // pixel (16-bit RGBA) and at most one chunk it reads whole (the palette or transparency, 1 MiB at most).
    std::int64_t bytes = width * height * kArgbBytesPerPixel;
    bytes += 2 * (width * 8 + 64);
    bytes += kPngChunkBytes;
    return {PictureKind::Png, width, height, bytes};
}

bool IsFrameMarker(unsigned marker) {
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) share the range but are no frames.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The JPEG walk's reading: bytes, segments and markers, over the file read forwards through one buffer, so
// that walking past the entropy-coded data costs no more than reading it once.
class ForwardReader {
public:
    ForwardReader(QIODevice& device, qint64 start) : input_(device, kWalkBufferBytes) { input_.Skip(start); }

    // The next byte, or -1 at the end.
    int Next() {
        const unsigned char* byte = input_.Peek(1);
        if (!byte) return -1;
        const int value = *byte;
        input_.Skip(1);
        return value;
    }

    QByteArray Take(qint64 length) {
        QByteArray taken;
        while (taken.size() < length) {
            const std::span<unsigned char> buffered = input_.Buffered();
            if (buffered.empty()) break;
            const qint64 part = std::min<qint64>(length - taken.size(), qint64(buffered.size()));
            taken.append(reinterpret_cast<const char*>(buffered.data()), part);
            input_.Skip(part);
        }
        return taken;
    }

    void Skip(qint64 length) { input_.Skip(length); }

    // Skips to the next marker, as the JPEG reader does: past entropy-coded data (where FF 00 is a data
    // byte and FF D0..D7 a restart) and past any other bytes. The marker's code, or -1 at the end.
    int NextMarker(bool inScan) {
        for (;;) {
            const std::span<unsigned char> buffered = input_.Buffered();
            if (buffered.empty()) return -1;
            const void* found = std::memchr(buffered.data(), 0xFF, buffered.size());
            if (!found) {
                input_.Skip(qint64(buffered.size()));
                continue;
            }
            input_.Skip(static_cast<const unsigned char*>(found) - buffered.data() + 1);
            int code = Next();
            while (code == 0xFF) code = Next();  // fill bytes
            if (code < 0) return -1;
            if (code == 0x00 || (inScan && code >= 0xD0 && code <= 0xD7)) continue;
            return code;
        }
    }

private:
    ForwardInput input_;
};

// The orientation in an APP1 segment's payload ("Exif", then a TIFF header and its first directory);
// 1 when it says none.
int ExifOrientation(const QByteArray& payload) {
    if (!payload.startsWith(QByteArray("Exif\0\0", 6))) return 1;
    const QByteArray tiff = payload.mid(6);
    if (tiff.size() < 8) return 1;
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM")) return 1;
    const auto u16 = [&](qsizetype at) -> unsigned {
        return little ? (Byte(tiff, at + 1) << 8) | Byte(tiff, at) : Be16(tiff, at);
    };
    const auto u32 = [&](qsizetype at) -> std::int64_t {
        return little ? (std::int64_t{u16(at + 2)} << 16) | u16(at) : Be32(tiff, at);
    };
    if (u16(2) != 42) return 1;
    const std::int64_t directory = u32(4);
    if (directory < 8 || directory + 2 > tiff.size()) return 1;
    const unsigned entries = u16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        const std::int64_t entry = directory + 2 + 12 * std::int64_t{i};
        if (entry + 12 > tiff.size()) break;
        if (u16(entry) != 0x0112) continue;
        // Written as a SHORT, or by some as a LONG; either sits at the start of the value field.
        const unsigned type = u16(entry + 2);
        const std::int64_t value = type == 3 ? std::int64_t{u16(entry + 8)} : type == 4 ? u32(entry + 8) : 0;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

PictureHeader Jpeg(QIODevice& device) {
    struct Component {
        unsigned h, v;
    };
    std::vector<Component> components;
    std::int64_t width = 0, height = 0;
    bool progressive = false, frameSeen = false, exifSeen = false;
    unsigned firstScanComponents = 0;
    int scans = 0, orientation = 1;
    ForwardReader reader(device, 2);  // after the start-of-image marker
    for (;;) {
        const int code = reader.NextMarker(scans > 0);
        if (code < 0 || code == 0xD9) break;  // the end, or a file cut short (the reader pads it)
        if (code == 0xD8) return {};          // a second start of image: the reader fails on it
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // markers without a length
        const QByteArray lengthBytes = reader.Take(2);
        if (lengthBytes.size() < 2 || Be16(lengthBytes, 0) < 2) {
            if (scans > 0) break;  // cut short after the pictures' data: decoded as far as it goes
            return {};
        }
        const qint64 length = Be16(lengthBytes, 0) - 2;
        if (IsFrameMarker(code)) {
            if (frameSeen) return {};  // the reader fails on a second frame, after decoding every scan before it
            const QByteArray frame = reader.Take(length);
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
            const QByteArray scan = reader.Take(length);
            if (scan.isEmpty()) {
                if (scans > 0) break;  // cut short after a whole scan: shown as far as it goes
                return {};
            }
            if (scans == 0) firstScanComponents = Byte(scan, 0);
            if (++scans > kMaxJpegScans) break;  // enough to refuse it; the rest is not read
        } else if (code == 0xE1 && !exifSeen && scans == 0) {
            // The first Exif segment is the one that counts.
            const QByteArray payload = reader.Take(length);
            if (payload.startsWith(QByteArray("Exif\0\0", 6))) {
                exifSeen = true;
                orientation = ExifOrientation(payload);
            }
        } else {
            reader.Skip(length);
        }
    }
    if (!frameSeen || scans == 0) return {};

    // Several scans (progressive, or the first scan missing a component) make the reader keep every
    // coefficient of the image until the last scan.
    const bool wholeImage = progressive || firstScanComponents < components.size();
    // Every JPEG is decoded into 32-bit pixels, turned upright as it goes: the picture and one strip of
    // stored rows beside it, whatever the orientation.
    std::int64_t bytes = width * height * kArgbBytesPerPixel;
    bytes += kJpegStripRows * width * kArgbBytesPerPixel;
    if (wholeImage) {
        unsigned maxH = 1, maxV = 1;
        for (const Component& c : components) maxH = std::max(maxH, c.h), maxV = std::max(maxV, c.v);
        for (const Component& c : components) {
            const std::int64_t blocksWide = (width * c.h + 8 * maxH - 1) / (8 * maxH) + c.h;
            const std::int64_t blocksHigh = (height * c.v + 8 * maxV - 1) / (8 * maxV) + c.v;
            bytes += blocksWide * blocksHigh * kCoefficientBytesPerBlock;
        }
    }
    const bool quarterTurn = orientation >= 5;
    PictureHeader header{PictureKind::Jpeg, quarterTurn ? height : width, quarterTurn ? width : height, bytes};
    header.orientation = orientation;
    header.scans = scans;
    return header;
}

}  // namespace

PictureHeader InspectPictureHeader(QIODevice& device) {
    const QByteArray start = ReadAt(device, 0, 8);
    PictureHeader header;
    if (start.size() == 8 && std::memcmp(start.constData(), kPngSignature, 8) == 0) header = Png(device);
    else if (start.size() >= 3 && Byte(start, 0) == 0xFF && Byte(start, 1) == 0xD8 && Byte(start, 2) == 0xFF)
        header = Jpeg(device);
    device.seek(0);
    return header;
}

}  // namespace framework
