/*
 * Produces image files as bytes for the tests: plain PNG, JPEG and BMP through Qt's writers, plus
 * altered variants of them. PNG variants are assembled or patched chunk by chunk, with Chunk
 * framing each one and Crc32 recomputing its checksum. JPEG variants are edited by walking
 * segments from just after the start marker, using each segment's length field to find the next.
 * Forms that need direct control of the encoder, such as CMYK, YCCK, arithmetic coding, restart
 * markers or Adam7 interlacing, go through libjpeg or libpng, whose errors jump back to a cleanup
 * path that returns an empty array.
 */
#include "support/PictureSamples.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace testing_support {

namespace {

// Writes into memory through QImageWriter; the progressive flag matters only to a format that uses
// it, here JPEG.
QByteArray Encode(const QImage& image, const char* format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Starts from all ones and inverts at the end, the CRC form PNG chunks carry.
quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only on a set bit, with no branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Big-endian: the most significant byte goes to at, the least to at + 3.
void PutBe32(QByteArray& bytes, int at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// The JPEG's segments from its start to its first scan (marker and all), each as it stands in the file.
QList<QByteArray> SegmentsBeforeScan(const QByteArray& jpeg) {
    QList<QByteArray> segments;
    // Starts just after the two-byte start marker. A segment's length field counts itself and its
    // payload but not the marker, so a length of 0x0011 (17) means a 19-byte segment. The walk
    // stops at the first scan or when fewer than four bytes remain.
    for (int at = 2; at + 4 <= jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xDA) break;
        const int length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        segments << jpeg.mid(at, 2 + length);
        at += 2 + length;
    }
    return segments;
}

// Byte 1 is the marker code that follows the 0xFF.
bool IsMarker(const QByteArray& segment, unsigned char marker) {
    return static_cast<unsigned char>(segment[1]) == marker;
}

QByteArray Be32Bytes(quint32 value) {
    QByteArray bytes(4, '\0');
    PutBe32(bytes, 0, value);
    return bytes;
}

// A PNG chunk: a four-byte big-endian data length, the type, the data, then the checksum over type
// and data but not the length.
QByteArray Chunk(const QByteArray& type, const QByteArray& data) {
    return Be32Bytes(static_cast<quint32>(data.size())) + type + data + Be32Bytes(Crc32(type + data));
}

// A zlib stream (qCompress puts the length in front of it).
QByteArray Zlib(const QByteArray& bytes) {
    // qCompress puts a four-byte length in front, so mid(4) leaves a plain zlib stream.
    return qCompress(bytes, 9).mid(4);
}

}  // namespace

QByteArray PngBytes(const QImage& image) {
    return Encode(image, "png");
}

QByteArray JpegBytes(const QImage& image, bool progressive) {
    return Encode(image, "jpeg", progressive);
}

QByteArray BmpBytes(const QImage& image) {
    return Encode(image, "bmp");
}

QByteArray GifBytes() {
    static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                              ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    // sizeof counts the literal's terminating NUL, which is dropped.
    return QByteArray(gif, sizeof gif - 1);
}

// The fixture's directory comes from the GLIMBARD_FIXTURES macro; a file that cannot be opened
// gives an empty array.
QByteArray IcnsFixture() {
    QFile file(QStringLiteral(GLIMBARD_FIXTURES "/icns-4gib-header.bin"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The header chunk comes first: its length is at 8, its type at 12, its data at 16, so width is at
// 16, height at 20, and its checksum at 16 + 13 = 29.
QByteArray WithPngSize(QByteArray png, quint32 width, quint32 height) {
    PutBe32(png, 16, width);
    PutBe32(png, 20, height);
    // 17 bytes is the four type bytes plus the 13 data bytes.
    PutBe32(png, 29, Crc32(png.mid(12, 17)));  // over the chunk's type and data
    return png;
}

QByteArray WithJpegSize(QByteArray jpeg, quint16 width, quint16 height) {
    // The bound keeps at + 8 inside the data. Only the first baseline, extended or progressive
    // frame header is patched; if none turns up, the result is empty.
    for (int at = 2; at + 9 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        const int length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // After the marker and length, a frame header has the precision byte at at + 4, then
            // height and width, two big-endian bytes each.
            jpeg[at + 5] = static_cast<char>(height >> 8);
            jpeg[at + 6] = static_cast<char>(height & 0xFF);
            jpeg[at + 7] = static_cast<char>(width >> 8);
            jpeg[at + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
        at += 2 + length;
    }
    return {};
}

QByteArray WithExifOrientation(QByteArray jpeg, int orientation, ExifByteOrder order, ExifType type) {
    // "Exif", a TIFF header and one directory holding only the orientation, then no next directory.
    const bool little = order == ExifByteOrder::LittleEndian;
    // Byte i of the value goes to position i for little-endian and to bytes - 1 - i for
    // big-endian.
    const auto number = [little](quint32 value, int bytes) {
        QByteArray field(bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            field[little ? i : bytes - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return field;
    };
    // A Short fills the first two bytes of the four-byte value field, in either byte order, and
    // zeros pad the rest; a Long fills all four.
    QByteArray value = type == ExifType::Short ? number(quint32(orientation), 2) + QByteArray(2, '\0')
                                               : number(quint32(orientation), 4);
    // Offsets count from the TIFF header, so the directory starts at 8, right after it. It has one
    // entry: tag 0x0112, type 3 for Short or 4 for Long, a count of 1 and the value, followed by a
    // zero next-directory offset.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + (little ? "II" : "MM") + number(42, 2) + number(8, 4) +
                            number(1, 2) + number(0x0112, 2) + number(type == ExifType::Short ? 3 : 4, 2) +
                            number(1, 4) + value + number(0, 4);
    QByteArray segment("\xff\xe1\0\0", 4);
    // Only the length's low byte is set: the Exif block is 6 + 8 + 2 + 12 + 4 = 32 bytes, so the
    // length, which counts its own two bytes, is 34 and the high byte stays zero.
    segment[3] = static_cast<char>(exif.size() + 2);
    // Goes right after the start marker, ahead of every existing segment.
    return jpeg.insert(2, segment + exif);
}

// Moves every Huffman table segment ahead of the other segments before the first scan, keeping the
// order within each group; everything from the first scan on is left as it was.
QByteArray WithTablesBeforeFrame(const QByteArray& jpeg) {
    const QList<QByteArray> segments = SegmentsBeforeScan(jpeg);
    QByteArray tables, others;
    // Starts at 2 for the start marker, so after the loop it is the offset of the first scan.
    int length = 2;
    for (const QByteArray& segment : segments) {
        (IsMarker(segment, 0xC4) ? tables : others) += segment;
        length += segment.size();
    }
    return jpeg.left(2) + tables + others + jpeg.mid(length);
}

QByteArray ManyScansJpeg(quint16 width, quint16 height, int scans, bool secondFrame, QSize secondSize) {
    QImage grey(16, 16, QImage::Format_Grayscale8);
    grey.fill(128);
    // A 16 by 16 grey progressive JPEG whose frame header is rewritten to claim width by height;
    // its real data stays 16 by 16.
    const QByteArray small = WithJpegSize(JpegBytes(grey, true), width, height);
    QByteArray frame, header = small.left(2);
    for (const QByteArray& segment : SegmentsBeforeScan(small)) {
        // Keeps a copy of the progressive frame header while gathering every segment before the
        // first scan.
        if (IsMarker(segment, 0xC2)) frame = segment;
        header += segment;
    }
    // A first DC scan of the one component (its id is in the frame header), with no data after it.
    QByteArray scan("\xff\xda\0\x08\x01\0\0\0\0\0", 10);
    // Byte 10 of a frame segment is its first component's id: marker (2), length (2), precision,
    // height (2), width (2), then the component count at 9.
    scan[5] = frame[10];
    QByteArray bytes = header;
    for (int i = 0; i < scans; ++i) bytes += scan;
    // The scan headers are repeated with no data between them. The optional second frame header is
    // a copy of the first, resized only when secondSize is valid, and goes after all the scans,
    // just before the end marker.
    if (secondFrame && secondSize.isValid()) {
        frame[5] = static_cast<char>(secondSize.height() >> 8);
        frame[6] = static_cast<char>(secondSize.height() & 0xFF);
        frame[7] = static_cast<char>(secondSize.width() >> 8);
        frame[8] = static_cast<char>(secondSize.width() & 0xFF);
    }
    if (secondFrame) bytes += frame;
    return bytes + QByteArray("\xff\xd9", 2);
}

// Inserts count copies of one chunk; reserve sizes the buffer for them up front.
QByteArray WithPngChunks(QByteArray png, const QByteArray& type, const QByteArray& data, int count) {
    const QByteArray chunk = Chunk(type, data);
    QByteArray chunks;
    chunks.reserve(chunk.size() * count);
    for (int i = 0; i < count; ++i) chunks += chunk;
    // 25 is the header chunk's 4 + 4 + 13 + 4 bytes.
    return png.insert(8 + 25, chunks);  // after the signature and the header chunk
}

// Keyword, NUL separator, compression method byte 0, then a zlib stream that inflates to
// inflatedBytes copies of 'a'.
QByteArray CompressedTextChunk(int inflatedBytes) {
    return QByteArray("Comment\0\0", 9) + Zlib(QByteArray(inflatedBytes, 'a'));
}

QByteArray CompressedInternationalTextChunk(int inflatedBytes) {
    // Keyword, compressed, zlib, no language tag, no translated keyword.
    return QByteArray("Comment\0\x01\0\0\0", 12) + Zlib(QByteArray(inflatedBytes, 'a'));
}

// The rows, each a filter byte of 0 plus its RGBA samples, are deflated, and then extraBytes zeros
// are deflated into the same stream, so the data inflates to more than the header's size needs.
QByteArray PngRunningPastRows(const QImage& image, qint64 extraBytes, bool inLaterChunks) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray rows;
    for (int y = 0; y < rgba.height(); ++y)
        rows += '\0' + QByteArray(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    z_stream stream{};
    deflateInit(&stream, 9);
    QByteArray compressed;
    // Feeds the whole input and repeats while the 64 KiB output buffer comes back full, since
    // deflate may hold more output than one buffer takes.
    const auto deflateAll = [&](const QByteArray& input, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = static_cast<uInt>(input.size());
        char out[1 << 16];
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            compressed.append(out, qsizetype(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    // A full flush ends the rows on a byte boundary, so rowsEnd can split the stream there;
    // without it, rowsEnd only measures what has been emitted so far.
    deflateAll(rows, inLaterChunks ? Z_FULL_FLUSH : Z_NO_FLUSH);
    const qsizetype rowsEnd = compressed.size();
    const QByteArray zeros(1 << 20, '\0');
    // Zeros go in 1 MiB at a time, the last piece cut to what is left: 2.5 MiB goes in as 1, 1 and
    // 0.5 MiB.
    for (qint64 left = extraBytes; left > 0; left -= zeros.size())
        deflateAll(left >= zeros.size() ? zeros : zeros.left(left), Z_NO_FLUSH);
    deflateAll({}, Z_FINISH);
    deflateEnd(&stream);

    QByteArray header(13, '\0');
    PutBe32(header, 0, static_cast<quint32>(rgba.width()));
    PutBe32(header, 4, static_cast<quint32>(rgba.height()));
    header[8] = 8;
    // Colour type 6; bytes 10 to 12 stay zero for deflate, filter method 0 and no interlace.
    header[9] = 6;  // RGBA
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header);
    qsizetype at = 0;
    // When set, the first data chunk holds exactly the rows and the surplus follows in later
    // chunks; otherwise the whole stream is cut into 256 KiB chunks from the start.
    if (inLaterChunks) {
        png += Chunk("IDAT", compressed.left(rowsEnd));
        at = rowsEnd;
    }
    constexpr qsizetype kChunk = 256 * 1024;
    for (; at < compressed.size(); at += kChunk) png += Chunk("IDAT", compressed.mid(at, kChunk));
    return png + Chunk("IEND", {});
}

namespace {

// library comes first, so the err pointer that libjpeg passes back can be cast to the whole struct
// to reach jump.
struct JpegWriteError {
    jpeg_error_mgr library;
    std::jmp_buf jump;
};

}  // namespace

namespace {

// Samples of `components` bytes a pixel, row after row, as a JPEG in that form.
QByteArray WriteJpeg(const std::vector<unsigned char>& pixels, int width, int height, JpegForm form, int quality) {
    // pixels must hold components bytes for each of width * height pixels, row after row.
    const bool ink = form == JpegForm::Cmyk || form == JpegForm::Ycck;
    const bool grey = form == JpegForm::Grey;
    const int components = grey ? 1 : ink ? 4 : 3;
    jpeg_compress_struct info{};
    JpegWriteError errors{};
    info.err = jpeg_std_error(&errors.library);
    // Jumps back to the setjmp below instead of running libjpeg's default handler, which ends the
    // process.
    errors.library.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegWriteError*>(common->err)->jump, 1);
    };
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Any libjpeg error lands here after the jump: the compressor and any output buffer are
    // released, and the result is empty.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    // libjpeg allocates and grows buffer and reports its size; the caller frees it with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = grey ? JCS_GRAYSCALE : ink ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults resets the compressor's settings, so quality and every form-specific
    // change must come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (form == JpegForm::Ycck) jpeg_set_colorspace(&info, JCS_YCCK);
    // Full-resolution first component, so no component is subsampled.
    if (form == JpegForm::Sampled444) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (form == JpegForm::Arithmetic) info.arith_code = TRUE;
    // A restart interval of one MCU row.
    if (form == JpegForm::RestartMarkers) info.restart_in_rows = 1;
    if (form == JpegForm::ProgressiveCmyk) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // Bytes per row; rows go to libjpeg one at a time, at the offset of the next scanline.
    const std::size_t stride = std::size_t(components) * std::size_t(width);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels.data()) + stride * info.next_scanline;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out before the buffer is freed.
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

}  // namespace

// Grey images become single-byte samples and all others RGB888; for the ink forms, the three RGB
// bytes are used directly as the first three inks.
QByteArray JpegInForm(const QImage& image, JpegForm form) {
    const bool ink = form == JpegForm::Cmyk || form == JpegForm::Ycck || form == JpegForm::ProgressiveCmyk;
    const bool grey = form == JpegForm::Grey;
    const QImage rgb = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    // Adobe's inverted CMYK: each ink with the value its colour has, and black varying across the picture.
    std::vector<unsigned char> pixels;
    const int components = grey ? 1 : ink ? 4 : 3;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            // Black is 255 - (x + y) % 97: 255 at the origin, 250 at (3, 2), and back to 255 where
            // x + y reaches 97.
            if (ink) pixels.insert(pixels.end(), {row[3 * x], row[3 * x + 1], row[3 * x + 2], uchar(255 - (x + y) % 97)});
            else pixels.insert(pixels.end(), row + components * x, row + components * (x + 1));
        }
    }
    // Quality 90 for every form.
    return WriteJpeg(pixels, rgb.width(), rgb.height(), form, 90);
}

// A 16 by 16 picture with the same four ink bytes in every pixel, written at quality 100.
QByteArray UniformInkJpeg(uchar c, uchar m, uchar y, uchar k, JpegForm form) {
    constexpr int kSide = 16;
    std::vector<unsigned char> pixels;
    for (int i = 0; i < kSide * kSide; ++i) pixels.insert(pixels.end(), {c, m, y, k});
    return WriteJpeg(pixels, kSide, kSide, form, 100);
}

// Each segment's length field is length, so the segment takes 2 + length bytes. The fixed header
// is 16 bytes and two counters follow it: the segment's 1-based number and the total count.
QByteArray WithAppSegments(QByteArray jpeg, int count, int length) {
    // An ICC profile's chunks, as cameras write them; their bytes include markers that must not be read.
    QByteArray segments;
    for (int i = 0; i < count; ++i) {
        QByteArray segment("\xff\xe2\0\0ICC_PROFILE\0", 16);
        segment[2] = static_cast<char>(length >> 8);
        segment[3] = static_cast<char>(length & 0xFF);
        segment += char(i + 1);
        segment += char(count);
        // sizeof counts the embedded NUL and the terminator, so the fill cycles through all nine
        // pattern bytes.
        static const char kPattern[] = "\xff\xd9\xff\xda\0\x0c\xff\xc4\xff";
        while (segment.size() < 2 + length) segment += kPattern[segment.size() % (sizeof kPattern - 1)];
        segments += segment;
    }
    // The segments go right after the start marker, ahead of everything already in the file.
    return jpeg.insert(2, segments);
}

QByteArray InterlacedPngBytes(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    // If either create call fails, info is null, the write is skipped, and the result is empty.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows(static_cast<std::size_t>(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y) rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(rgba.constScanLine(y));
    // A libpng error jumps back to this setjmp with a nonzero value and takes the else branch,
    // which discards any partial output.
    if (info && !setjmp(png_jmpbuf(png))) {
        // Each block libpng writes is appended to bytes, reached through the io pointer.
        png_set_write_fn(
            png, &bytes,
            [](png_structp p, png_bytep data, size_t length) {
                static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), qsizetype(length));
            },
            nullptr);
        png_set_IHDR(png, info, static_cast<png_uint_32>(rgba.width()), static_cast<png_uint_32>(rgba.height()), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    } else {
        bytes.clear();
    }
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// A greyscale PNG with every sample zero, assembled by hand without an encoder.
QByteArray ZeroGreyPng(int width, int height) {
    QByteArray header(13, '\0');
    PutBe32(header, 0, static_cast<quint32>(width));
    PutBe32(header, 4, static_cast<quint32>(height));
    header[8] = 8;  // bit depth; colour type 0 (grey), deflate, no filter, no interlace
    // Each row is its filter byte (none) and its samples, all zero.
    const QByteArray pixels = Zlib(QByteArray(qsizetype(width + 1) * height, '\0'));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", pixels) + Chunk("IEND", {});
}

QImage NoiseImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on every run; the alpha byte is forced to 0xFF.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, 0xFF000000u | (random.generate() & 0xFFFFFFu));
    return image;
}

}  // namespace testing_support
