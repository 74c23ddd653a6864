#pragma once

#include <QByteArray>
#include <QImage>

namespace testing_support {

// Picture files made on the spot, and headers patched to announce other sizes.
QByteArray PngBytes(const QImage& image);
QByteArray JpegBytes(const QImage& image, bool progressive = false);
QByteArray BmpBytes(const QImage& image);
QByteArray GifBytes();  // a 1 x 1 GIF
// A 204-byte ICNS file whose table of contents announces a 4 GiB element.
QByteArray IcnsFixture();

// The same PNG with its header announcing another size (its checksum made right again).
QByteArray WithPngSize(QByteArray png, quint32 width, quint32 height);
// The same JPEG with its frame header announcing another size.
QByteArray WithJpegSize(QByteArray jpeg, quint16 width, quint16 height);

// The same JPEG with an Exif segment saying that it is stored in this orientation (1 to 8): by default
// big-endian ("MM") as a SHORT, or little-endian ("II"), or as a LONG.
enum class ExifByteOrder { BigEndian, LittleEndian };
enum class ExifType { Short, Long };
QByteArray WithExifOrientation(QByteArray jpeg, int orientation, ExifByteOrder order = ExifByteOrder::BigEndian,
                               ExifType type = ExifType::Short);
// The same JPEG with its Huffman tables moved before its frame header (where encoders may put them).
QByteArray WithTablesBeforeFrame(const QByteArray& jpeg);
// A progressive grey JPEG of that size whose header is followed by that many scans with no data (each one a
// pass over every block for the reader), then optionally a second frame header (of the same size, or of
// secondSize when that is valid), then the end.
QByteArray ManyScansJpeg(quint16 width, quint16 height, int scans, bool secondFrame, QSize secondSize = {});

// JPEGs written by the JPEG library itself, in the forms Qt's writer cannot make.
enum class JpegForm { Grey, Sampled444, Arithmetic, RestartMarkers, Cmyk, Ycck, ProgressiveCmyk };
QByteArray JpegInForm(const QImage& image, JpegForm form);
// A 16 x 16 CMYK or YCCK JPEG (Adobe's inverted inks) whose every pixel is stored as these inks, losslessly.
QByteArray UniformInkJpeg(uchar c, uchar m, uchar y, uchar k, JpegForm form);
// The same JPEG with `count` APP2 segments (ICC profile chunks) of that length field before its frame.
QByteArray WithAppSegments(QByteArray jpeg, int count, int length);

// The same PNG with count copies of a chunk inserted after its header.
QByteArray WithPngChunks(QByteArray png, const QByteArray& type, const QByteArray& data, int count);
// Chunk data of a zTXt chunk, and of a compressed iTXt chunk, whose text inflates to that many bytes.
QByteArray CompressedTextChunk(int inflatedBytes);
QByteArray CompressedInternationalTextChunk(int inflatedBytes);
// The picture as a PNG whose compressed pixel stream goes on past its last row with `extraBytes` more of
// zeros (about a thousandth of that in the file); in the IDAT chunk of the rows, or in later ones.
QByteArray PngRunningPastRows(const QImage& image, qint64 extraBytes, bool inLaterChunks);
// The picture as an interlaced (Adam7) 8-bit RGBA PNG.
QByteArray InterlacedPngBytes(const QImage& image);
// An 8-bit grey PNG of that size whose pixels are all zero (a few hundred kilobytes for 64 million pixels).
QByteArray ZeroGreyPng(int width, int height);

// An opaque picture of coloured noise (compresses badly, so a truncated file really lacks data).
QImage NoiseImage(int width, int height);

}  // namespace testing_support
