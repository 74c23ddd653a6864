#pragma once

#include <QImage>

class QIODevice;

namespace framework {

// Decodes the PNG at the device's start straight into ARGB32 (not premultiplied), with nothing kept beside
// the pixels: every chunk that does not change them (text, compressed text, colour profiles, unknown
// chunks) is skipped unread, never inflated. A null image for a damaged PNG or one that cannot be held.
// The caller has checked the header's estimate first (width x height x 4, the row table and two rows).
QImage DecodePng(QIODevice& device);

}  // namespace framework
