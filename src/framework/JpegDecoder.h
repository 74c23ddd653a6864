#pragma once

#include <QImage>

class QIODevice;

namespace framework {

// How many rows of the stored picture are decoded at a time when they cannot go straight into the picture
// (a quarter turn, or CMYK to convert): a strip this high, four bytes a pixel, is all that is kept beside it.
inline constexpr int kJpegStripRows = 32;

// Decodes the JPEG at the device's start into RGB32, turned upright as the EXIF orientation (1 to 8) says
// while it is decoded: each row goes straight to its place in the turned picture, so a turn or a mirror
// costs no copy of the picture. Grey, colour, CMYK and YCCK; baseline, progressive and arithmetic-coded.
// A file cut short is decoded as far as it goes (the rest grey). A null image for a damaged JPEG or one
// that cannot be held. The caller has checked the header's estimate first.
QImage DecodeJpeg(QIODevice& device, int orientation);

}  // namespace framework
