#include "framework/PngDecoder.h"

#include <QIODevice>

#include <png.h>

#include <csetjmp>
#include <vector>

namespace framework {

namespace {

// Only the palette and the transparency chunk are read into memory, a few hundred bytes each; a chunk that
// asks for more than this is damaged.
constexpr png_alloc_size_t kChunkMallocMax = png_alloc_size_t{1} << 20;
// The reader's own bound on either side, stated here so that a change of the library's default cannot
// widen it (the header check refuses far smaller pictures first).
constexpr png_uint_32 kMaxSide = 1'000'000;

void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadFromDevice(png_structp png, png_bytep data, size_t length) {
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    qint64 got = -1;
    try {
        got = device->read(reinterpret_cast<char*>(data), static_cast<qint64>(length));
    } catch (...) {
    }
    if (got != static_cast<qint64>(length)) png_error(png, "truncated");
}

// Each step below calls the library under its own setjmp and holds no C++ object that a longjmp out of
// the library would skip.

bool ReadInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    return true;
}

// Every colour type, depth and transparency becomes 8-bit samples in the byte order of ARGB32.
bool AskForArgb(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    const png_byte colourType = png_get_color_type(png, info);
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_scale_16(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
#else
    if (alpha) png_set_swap_alpha(png);
    else png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
#endif
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_channels(png, info) == 4 && png_get_bit_depth(png, info) == 8 &&
           png_get_rowbytes(png, info) == std::size_t{png_get_image_width(png, info)} * 4;
}

bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);  // the chunks after the pixels are never read
    return true;
}

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

QImage DecodePng(QIODevice& device) {
    ReadStructs read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!read.png) return {};
    read.info = png_create_info_struct(read.png);
    if (!read.info) return {};
    png_set_read_fn(read.png, &device, ReadFromDevice);
    // Everything but the header, palette, transparency, pixels and end is skipped unread.
    png_set_keep_unknown_chunks(read.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(read.png, kChunkMallocMax);
    png_set_user_limits(read.png, kMaxSide, kMaxSide);
    if (!ReadInfo(read.png, read.info) || !AskForArgb(read.png, read.info)) return {};

    const png_uint_32 width = png_get_image_width(read.png, read.info);
    const png_uint_32 height = png_get_image_height(read.png, read.info);
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (image.isNull()) return {};
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.scanLine(static_cast<int>(y));
    if (!ReadRows(read.png, rows.data())) return {};
    return image;
}

}  // namespace framework
