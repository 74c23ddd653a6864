#include "framework/pictures/PngDecoder.h"

#include "framework/pictures/ForwardInput.h"

#include <QIODevice>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace framework {

namespace {

// Only the palette and the transparency chunk reach the reader's memory, a few hundred bytes each; a chunk
// that asks for more than this is damaged.
constexpr png_alloc_size_t kChunkMallocMax = png_alloc_size_t{1} << 20;
// The reader's own bound on either side, stated here so that a change of the library's default cannot
// widen it (the header check refuses far smaller pictures first).
constexpr png_uint_32 kMaxSide = 1'000'000;
// How much of a chunk is handed to the reader at once. After the last row the reader inflates at most one
// row more of whatever follows, so this bounds the work done past the rows.
constexpr std::size_t kPieceBytes = 16 * 1024;
// How much of the file is read at once: chunks that draw nothing are passed over within it, so a file of
// a million empty chunks costs the reads of its bytes, not a read or seek for each chunk.
constexpr qsizetype kInputBytes = 32 * 1024;

std::uint32_t Be32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// What the reader's callbacks share with the loop that feeds it.
struct Progress {
    uchar* pixels = nullptr;  // the first row of the picture being filled
    qsizetype bytesPerLine = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
};

void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Every colour type, depth and transparency becomes 8-bit samples in the byte order of ARGB32.
void AskForArgb(png_structp png, png_infop info) {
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
}

// The reader has the header: the picture is made here, once its transformations are known. Holds no C++
// object across the library's calls (an error leaves through longjmp).
void OnInfo(png_structp png, png_infop info) {
    auto* progress = static_cast<Progress*>(png_get_progressive_ptr(png));
    AskForArgb(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8 ||
        png_get_rowbytes(png, info) != std::size_t{width} * 4 || progress->pixels == nullptr ||
        progress->bytesPerLine != static_cast<qsizetype>(width) * 4 || progress->height != png_get_image_height(png, info))
        png_error(png, "unexpected layout");
    progress->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
}

void OnRow(png_structp png, png_bytep row, png_uint_32 number, int) {
    auto* progress = static_cast<Progress*>(png_get_progressive_ptr(png));
    if (row == nullptr || number >= progress->height) return;  // a pass that leaves this row as it is
    png_progressive_combine_row(png, progress->pixels + progress->bytesPerLine * number, row);
}

// Whether the last row of the last pass has come. After it the reader has moved its row (or, interlaced,
// its pass) past the end.
bool RowsDone(png_structp png, const Progress& progress) {
    return progress.interlaced ? png_get_current_pass_number(png) >= 7
                               : png_get_current_row_number(png) >= progress.height;
}

// Hands bytes to the reader under its own setjmp; false when the reader finds them damaged.
bool Feed(png_structp png, png_infop info, unsigned char* bytes, std::size_t length) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_process_data(png, info, bytes, length);
    return true;
}

bool IsCritical(const unsigned char* type) {
    return (type[0] & 0x20) == 0;
}

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

QImage DecodePng(QIODevice& device) {
    // The header was read and weighed before: the picture is made first, and the reader checks that the
    // header it reads says the same.
    ForwardInput input(device, kInputBytes);
    const unsigned char* head = input.Peek(8 + 8 + 13);
    if (!head) return {};
    const png_uint_32 width = Be32(head + 16), height = Be32(head + 20);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (image.isNull()) return {};
    Progress progress{image.bits(), image.bytesPerLine(), height};

    ReadStructs read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!read.png) return {};
    read.info = png_create_info_struct(read.png);
    if (!read.info) return {};
    // Everything but the header, palette, transparency, pixels and end is skipped unread (the loop below
    // never hands an ancillary chunk to the reader; this keeps the reader to it all the same).
    png_set_keep_unknown_chunks(read.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(read.png, kChunkMallocMax);
    png_set_user_limits(read.png, kMaxSide, kMaxSide);
    png_set_progressive_read_fn(read.png, &progress, OnInfo, OnRow, nullptr);

    // The signature, then chunk after chunk, until the last row has come: whatever follows it (more of the
    // pixel stream, later chunks) is never read, let alone inflated.
    unsigned char signature[8];
    std::memcpy(signature, head, 8);
    input.Skip(8);
    if (!Feed(read.png, read.info, signature, 8)) return {};
    for (;;) {
        unsigned char chunkHead[8];
        const unsigned char* next = input.Peek(8);
        if (!next) return {};
        std::memcpy(chunkHead, next, 8);
        input.Skip(8);
        const std::uint32_t length = Be32(chunkHead);
        if (length > PNG_UINT_31_MAX) return {};
        const bool needed = IsCritical(chunkHead + 4) || std::memcmp(chunkHead + 4, "tRNS", 4) == 0;
        if (!needed) {  // text, profiles and the like: passed over, neither read nor checked
            input.Skip(qint64{length} + 4);
            continue;
        }
        if (!Feed(read.png, read.info, chunkHead, 8)) return {};
        for (qint64 left = qint64{length} + 4; left > 0;) {  // the data, then the checksum
            const std::span<unsigned char> buffered = input.Buffered();
            if (buffered.empty()) return {};
            const qint64 piece = std::min({left, qint64(buffered.size()), qint64(kPieceBytes)});
            if (!Feed(read.png, read.info, buffered.data(), static_cast<std::size_t>(piece))) return {};
            input.Skip(piece);
            if (RowsDone(read.png, progress)) return image;
            left -= piece;
        }
        if (std::memcmp(chunkHead + 4, "IEND", 4) == 0) return {};  // the end, before the last row
    }
}

}  // namespace framework
