/*
 * Keeps recent area-averaged reductions of images in one small list, shared by all threads behind
 * a single mutex and ordered most recently used first. Scaled looks an entry up by the source
 * image's cache key, the source rectangle, the target size and the pixel ratio. A hit moves to the
 * front and is returned. A miss is scaled outside the lock, then put at the front, and the oldest
 * entry is dropped once there are more than four.
 */
#include "framework/pictures/ScaledImageCache.h"

#include <QMutex>

#include <deque>

namespace framework {

namespace {

struct Entry {
    qint64 key;
    QRect sourceRect;
    QSize targetSize;
    qreal pixelRatio;
    QImage image;
};

constexpr std::size_t kEntries = 4;  // screen and export, at one or two pixel densities
QMutex cacheMutex;
std::deque<Entry> entries;

}  // namespace

QImage ScaleImage(const QImage& source, const QSize& targetSize) {
    // Qt's smooth scaling averages over the covered area when shrinking (unlike drawImage's bilinear
    // sampling, which aliases fine detail into moiré).
    return source.scaled(targetSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ScaledImageCache::Scaled(const QImage& source, const QRect& sourceRect, const QSize& targetSize,
                                qreal pixelRatio) {
    // QImage copies share their cache key, so a copy of the same pixels finds the same entry.
    const qint64 key = source.cacheKey();
    {
        QMutexLocker lock(&cacheMutex);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->key == key && it->sourceRect == sourceRect && it->targetSize == targetSize &&
                it->pixelRatio == pixelRatio) {
                Entry hit = *it;
                entries.erase(it);
                entries.push_front(hit);
                return hit.image;
            }
        }
    }
    // Only a part of the source is copied; the common whole-image draw scales the source as it is.
    const QImage part = sourceRect == source.rect() ? source : source.copy(sourceRect);
    QImage scaled = ScaleImage(part, targetSize);
    // The ratio is set on the new image before it is shared, so later paints never have to set it
    // and copy the pixels.
    scaled.setDevicePixelRatio(pixelRatio);
    QMutexLocker lock(&cacheMutex);
    entries.push_front({key, sourceRect, targetSize, pixelRatio, scaled});
    if (entries.size() > kEntries) entries.pop_back();
    return scaled;
}

void ScaledImageCache::Clear() {
    QMutexLocker lock(&cacheMutex);
    entries.clear();
}

}  // namespace framework
