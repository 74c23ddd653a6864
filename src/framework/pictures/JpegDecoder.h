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
// A file cut short shows what it holds, wherever the cut falls once the header of its first scan is whole:
// every scan that came whole, and of a scan cut in its data the blocks that came (the rest grey, or as the
// scans before left it); a segment the cut falls in (a table, a scan header) counts as not there. A file cut
// before its first scan header ends is refused. A null image for a damaged JPEG or one that cannot be held.
// The caller has checked the header's estimate (its size and number of scans) first.
QImage DecodeJpeg(QIODevice& device, int orientation);

}  // namespace framework
