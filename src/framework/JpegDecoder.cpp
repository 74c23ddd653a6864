#include "framework/JpegDecoder.h"

#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace framework {

namespace {

constexpr std::size_t kInputBytes = 64 * 1024;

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

// Reads the device through a window of it.
struct Source {
    jpeg_source_mgr library;  // first, as above
    QIODevice* device;
    JOCTET buffer[kInputBytes];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
    auto* source = reinterpret_cast<Source*>(info->src);
    qint64 got = -1;
    try {
        got = source->device->read(reinterpret_cast<char*>(source->buffer), kInputBytes);
    } catch (...) {
    }
    if (got <= 0) {  // a file cut short: an end of image, so that the reader makes the rest grey
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->library.next_input_byte = source->buffer;
    source->library.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<Source*>(info->src);
    if (count <= 0) return;
    const auto skip = static_cast<std::size_t>(count);
    if (skip <= source->library.bytes_in_buffer) {
        source->library.next_input_byte += skip;
        source->library.bytes_in_buffer -= skip;
        return;
    }
    // Beyond the window: read on from there (past the end, the next fill finds nothing).
    const qint64 beyond = static_cast<qint64>(skip - source->library.bytes_in_buffer);
    source->library.bytes_in_buffer = 0;
    QIODevice& device = *source->device;
    if (!device.seek(std::min(device.pos() + beyond, device.size()))) device.seek(device.size());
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
        to[x] = qRgb(int(k * from[0] / 255), int(k * from[1] / 255), int(k * from[2] / 255));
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
