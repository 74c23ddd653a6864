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

// An opaque picture of coloured noise (compresses badly, so a truncated file really lacks data).
QImage NoiseImage(int width, int height);

}  // namespace testing_support
