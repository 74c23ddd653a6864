#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

namespace framework {

// Keeps the last few area-averaged reductions, so that redrawing a large template at the same size
// (every nudge, every export) does not resample it again.
class ScaledImageCache {
public:
    // The reduction carries the surface's pixel ratio already: setting it on a shared image would copy
    // every pixel at every paint.
    static QImage Scaled(const QImage& source, const QRect& sourceRect, const QSize& targetSize, qreal pixelRatio);
    static void Clear();
};

// Shrinks by averaging the source pixels each target pixel covers; enlarges bilinearly.
QImage ScaleImage(const QImage& source, const QSize& targetSize);

}  // namespace framework
