#include "framework/pictures/JpegDecoder.h"

#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace framework {

namespace {

// The longest marker segment: its marker, then a length of up to 65535 that counts itself.
constexpr std::size_t kLongestSegment = 2 + 0xFFFF;
// Room for a whole segment and as much again, so that every read fetches at least 64 KiB.
constexpr std::size_t kInputBytes = 2 * kLongestSegment;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_ARGB;
#endif

struct ErrorManager {
    jpeg_error_mgr library;  // first, so that the library's pointer to it is a pointer to this
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr, int) {}

// Reads the device through a window of it, handing the reader only whole marker segments: a segment the
// file ends in the middle of is held back and dropped, and the reader finds the end of the image where it
// began. So a file cut in a table or a scan header is the file cut at the end of the scan before it, which
// the reader shows, where part of a segment would make it fail.
struct Source {
    jpeg_source_mgr library;  // first, as above
    QIODevice* device;
    std::size_t filled;  // bytes of the window read from the device
    std::size_t handed;  // of them, those handed to the reader (all whole segments or entropy-coded data)
    bool ended;          // the device has no more
    JOCTET buffer[kInputBytes];
};

// How many of the first `size` bytes are whole: everything up to a marker segment (or a marker's first
// byte) that runs past them. Markers without a length (restarts, start and end of image) and stuffed or
// fill bytes are whole as they stand; a segment is skipped by its length, as the reader skips it.
std::size_t WholeBytes(const JOCTET* bytes, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        const void* found = std::memchr(bytes + at, 0xFF, size - at);
        if (!found) return size;
        at = std::size_t(static_cast<const JOCTET*>(found) - bytes);
        if (at + 1 >= size) return at;
        const unsigned code = bytes[at + 1];
        if (code == 0xFF) {  // a fill byte before the marker
            at += 1;
            continue;
        }
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD9)) {
            at += 2;
            continue;
        }
        if (at + 4 > size) return at;
        const std::size_t length = (std::size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        if (at + 2 + length > size) return at;
        at += 2 + std::max<std::size_t>(length, 2);  // a length below 2 is the reader's to refuse
    }
    return size;
}

constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Called once the reader has taken every byte handed to it.
boolean FillInput(j_decompress_ptr info) {
    auto* source = reinterpret_cast<Source*>(info->src);
    std::memmove(source->buffer, source->buffer + source->handed, source->filled - source->handed);
    source->filled -= source->handed;
    source->handed = 0;
    for (;;) {
        source->handed = WholeBytes(source->buffer, source->filled);
        // Never the case while a segment fits the window; should it be, the reader judges the bytes.
        if (source->filled == kInputBytes && source->handed == 0) source->handed = source->filled;
        if (source->handed > 0) {
            source->library.next_input_byte = source->buffer;
            source->library.bytes_in_buffer = source->handed;
            return TRUE;
        }
        if (source->ended) break;
        qint64 got = -1;
        try {
            got = source->device->read(reinterpret_cast<char*>(source->buffer + source->filled),
                                       qint64(kInputBytes - source->filled));
        } catch (...) {
        }
        if (got <= 0) source->ended = true;
        else source->filled += std::size_t(got);
    }
    // A file cut short: an end of image after its last whole segment, so that the reader shows what came.
    source->library.next_input_byte = kEndOfImage;
    source->library.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    jpeg_source_mgr& library = *info->src;
    if (count <= 0) return;
    auto skip = static_cast<std::size_t>(count);
    // The bytes handed and not yet taken count first; whole segments are handed, so this loop is rare.
    while (skip > library.bytes_in_buffer) {
        skip -= library.bytes_in_buffer;
        library.bytes_in_buffer = 0;
        FillInput(info);
    }
    library.next_input_byte += skip;
    library.bytes_in_buffer -= skip;
}

// Each step below calls the library under its own setjmp and holds no C++ object that a longjmp out of
// the library would skip.

bool Create(j_decompress_ptr info, ErrorManager& errors) {
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(info);
    return true;
}

bool ReadHeader(j_decompress_ptr info, ErrorManager& errors) {
    if (setjmp(errors.jump)) return false;
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    // Four components are CMYK (as Adobe writes it, inverted), converted below; everything else comes out
    // in the byte order of RGB32.
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : kRgb32Space;
    return true;
}

bool Start(j_decompress_ptr info, ErrorManager& errors) {
    if (setjmp(errors.jump)) return false;
    return jpeg_start_decompress(info) && info->output_components == 4;
}

// Reads `count` rows into `rows`; false when the reader fails on them.
bool ReadRows(j_decompress_ptr info, ErrorManager& errors, JSAMPROW* rows, JDIMENSION count) {
    if (setjmp(errors.jump)) return false;
    for (JDIMENSION done = 0; done < count;) {
        const JDIMENSION got = jpeg_read_scanlines(info, rows + done, count - done);
        if (got == 0) return false;
        done += got;
    }
    return true;
}

// Adobe's CMYK is stored inverted: each of red, green and blue is its own ink's value times black's.
void CmykToRgb32(const uchar* from, quint32* to, int width) {
    for (int x = 0; x < width; ++x, from += 4) {
        const unsigned k = from[3];
        // Rounded, not floored: 200 x 200 / 255 = 156.86 is 157.
        to[x] = qRgb(int((k * from[0] + 127) / 255), int((k * from[1] + 127) / 255), int((k * from[2] + 127) / 255));
    }
}

struct Decompress {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    Source source{};
    ~Decompress() { jpeg_destroy_decompress(&info); }
};

}  // namespace

QImage DecodeJpeg(QIODevice& device, int orientation) {
    if (!device.seek(0)) return {};
    auto decompress = std::make_unique<Decompress>();  // its input window is too large for the stack
    jpeg_decompress_struct& info = decompress->info;
    info.err = jpeg_std_error(&decompress->errors.library);
    decompress->errors.library.error_exit = OnError;
    decompress->errors.library.emit_message = OnMessage;
    if (!Create(&info, decompress->errors)) return {};
    Source& source = decompress->source;
    source.device = &device;
    source.library.init_source = InitSource;
    source.library.fill_input_buffer = FillInput;
    source.library.skip_input_data = SkipInput;
    source.library.resync_to_restart = jpeg_resync_to_restart;
    source.library.term_source = TermSource;
    info.src = &source.library;
    if (!ReadHeader(&info, decompress->errors) || !Start(&info, decompress->errors)) return {};

    const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    const bool cmyk = info.out_color_space == JCS_CMYK;
    const bool quarterTurn = orientation >= 5 && orientation <= 8;
    QImage image(quarterTurn ? height : width, quarterTurn ? width : height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    uchar* const pixels = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const auto line = [&](int y) { return reinterpret_cast<quint32*>(pixels + bytesPerLine * y); };

    // Rows that need no turn and no conversion go straight into the picture; the others pass through a strip.
    const bool direct = !quarterTurn && !cmyk;
    std::vector<quint32> strip;
    if (!direct) strip.resize(std::size_t(kJpegStripRows) * std::size_t(width));
    std::vector<JSAMPROW> rows(kJpegStripRows);
    // Mirrored left to right: 2 and 3 upright; 7 and 8 once turned (the stored row runs up the picture).
    const bool mirrored = orientation == 2 || orientation == 3;
    const bool upsideDown = orientation == 3 || orientation == 4;

    for (int top = 0; top < height; top += kJpegStripRows) {
        const int count = std::min(kJpegStripRows, height - top);
        for (int i = 0; i < count; ++i) {
            const int y = top + i;
            rows[std::size_t(i)] = direct ? reinterpret_cast<JSAMPROW>(line(upsideDown ? height - 1 - y : y))
                                          : reinterpret_cast<JSAMPROW>(strip.data() + std::size_t(i) * std::size_t(width));
        }
        if (!ReadRows(&info, decompress->errors, rows.data(), JDIMENSION(count))) return {};
        if (cmyk)
            for (int i = 0; i < count; ++i) {
                quint32* row = reinterpret_cast<quint32*>(rows[std::size_t(i)]);
                CmykToRgb32(reinterpret_cast<const uchar*>(row), row, width);  // in place, pixel by pixel
            }
        if (!quarterTurn) {
            for (int i = 0; i < count; ++i) {
                const int y = top + i;
                quint32* to = line(upsideDown ? height - 1 - y : y);
                if (!direct) std::copy_n(strip.data() + std::size_t(i) * std::size_t(width), width, to);
                if (mirrored) std::reverse(to, to + width);
            }
            continue;
        }
        // A quarter turn: the stored row y becomes a column of the picture, the stored column x a row. The
        // strip is written row by row of the picture, a run of `count` pixels into each.
        //   5: (x, y) -> (y, x)            6: (x, y) -> (height-1-y, x)
        //   7: (x, y) -> (height-1-y, width-1-x)   8: (x, y) -> (y, width-1-x)
        const bool columnsReversed = orientation == 6 || orientation == 7;  // stored rows run right to left
        const bool rowsReversed = orientation == 7 || orientation == 8;     // stored columns run bottom to top
        const quint32* from = strip.data();
        for (int x = 0; x < width; ++x) {
            quint32* to = line(rowsReversed ? width - 1 - x : x);
            if (columnsReversed) {
                quint32* at = to + (height - 1 - top);
                for (int i = 0; i < count; ++i) *(at - i) = from[std::size_t(i) * std::size_t(width) + std::size_t(x)];
            } else {
                quint32* at = to + top;
                for (int i = 0; i < count; ++i) at[i] = from[std::size_t(i) * std::size_t(width) + std::size_t(x)];
            }
        }
    }
    return image;
}

}  // namespace framework
