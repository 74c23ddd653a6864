#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

namespace framework {

// Keeps the last few area-averaged reductions, so that redrawing a large template at the same size
// (every nudge, every export) does not resample it again.
class ScaledImageCache {
public:
    static QImage Scaled(const QImage& source, const QRect& sourceRect, const QSize& targetSize);
    static void Clear();
};

// Shrinks by averaging the source pixels each target pixel covers; enlarges bilinearly.
QImage ScaleImage(const QImage& source, const QSize& targetSize);

}  // namespace framework
