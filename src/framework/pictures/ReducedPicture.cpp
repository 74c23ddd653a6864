/*
 * Keeps a picture either whole or as a few losslessly packed reductions, one per distinct pixel
 * ratio it is drawn at, so that only small deflated copies stay in memory. Reduce scales the
 * picture to each drawn size and packs each result. Reduction inflates one on demand, and a
 * process-wide list of the last few unpacked images, keyed by each object's serial and the
 * reduction's index, spares inflating the same one again. StandIn turns the whole picture or a
 * fitting reduction back into a Picture, and Covers tells whether the kept reductions match a
 * requested drawing.
 */
#include "framework/pictures/ReducedPicture.h"

#include "framework/pictures/ScaledImageCache.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutex>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

#include <zlib.h>

namespace framework {

namespace {

// Each byte of a row less the same byte of the pixel to its left: photographs and soft backgrounds
// become runs of small numbers, which deflate well. Fast deflating keeps packing cheap; it is lossless.
constexpr int kDeflateLevel = 1;

// Writes the first pixel of each row as it is and every later byte as its difference, then
// deflates all rows in one call; returns an empty array when zlib fails. For example, the row
// bytes 10 20 30 40 12 22 31 40 become 10 20 30 40 2 2 1 0.
QByteArray Pack(const QImage& image) {
    const int rowBytes = image.width() * 4;
    std::vector<uchar> rows(std::size_t(rowBytes) * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const uchar* in = image.constScanLine(y);
        uchar* out = rows.data() + std::size_t(y) * std::size_t(rowBytes);
        std::memcpy(out, in, 4);
        // The difference wraps modulo 256: 5 - 250 stores 11, and Unpack's addition wraps back,
        // 250 + 11 = 261, which stores 5.
        for (int x = 4; x < rowBytes; ++x) out[x] = static_cast<uchar>(in[x] - in[x - 4]);
    }
    // compressBound gives the largest size deflating can produce. The array is then cut to what
    // was written and its spare capacity released.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    QByteArray packed(static_cast<qsizetype>(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, rows.data(), static_cast<uLong>(rows.size()),
                  kDeflateLevel) != Z_OK)
        return {};
    packed.truncate(static_cast<qsizetype>(packedSize));
    packed.squeeze();
    return packed;
}

// Inflated straight into the picture's rows and undone there: no second buffer to fault in.
QImage Unpack(const ReducedPicture::Packed& packed) {
    if (packed.size.isEmpty() || packed.bytes.isEmpty()) return {};
    QImage image(packed.size, QImage::Format_ARGB32_Premultiplied);
    const int rowBytes = packed.size.width() * 4;
    // Inflating into bits() as one block needs rows without padding, laid out exactly as the
    // packed rows.
    if (image.isNull() || image.bytesPerLine() != rowBytes) return {};
    uLongf size = static_cast<uLongf>(image.sizeInBytes());
    // A stream that fails or fills less than the whole image gives a null image rather than partly
    // filled rows.
    if (uncompress(image.bits(), &size, reinterpret_cast<const Bytef*>(packed.bytes.constData()),
                   static_cast<uLong>(packed.bytes.size())) != Z_OK ||
        size != static_cast<uLongf>(image.sizeInBytes()))
        return {};
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        // Going left to right, row[x - 4] is already restored when it is added.
        for (int x = 4; x < rowBytes; ++x) row[x] = static_cast<uchar>(row[x] + row[x - 4]);
    }
    image.setDevicePixelRatio(packed.pixelRatio);
    return image;
}

// The unpacked reductions drawn last: the template on show at the screen's ratio and the export's.
struct Unpacked {
    // Taken from a global counter, so each ReducedPicture's entries are told apart from every
    // other's.
    std::uint64_t serial;
    std::size_t index;
    QImage image;
};
constexpr std::size_t kUnpackedKept = 4;
QMutex unpackedMutex;
// The most recently used entry is at the front; once there are more than kUnpackedKept entries,
// the back one is dropped.
std::deque<Unpacked> unpacked;
std::atomic<std::uint64_t> serials{0};

}  // namespace

QSize DrawnPixelSize(double sourceWidth, double sourceHeight, double width, double height, double pixelRatio) {
    const double pixelsWide = sourceWidth * (width / sourceWidth) * pixelRatio;
    const double pixelsHigh = sourceHeight * (height / sourceHeight) * pixelRatio;
    // Rounded and held to at least one pixel: drawn at 300 by 150 at ratio 2, the result is 600 by
    // 300; drawn at 0.2 by 0.2 at ratio 1, it is 1 by 1.
    return {std::max(1, static_cast<int>(std::lround(pixelsWide))), std::max(1, static_cast<int>(std::lround(pixelsHigh)))};
}

double ScreenPixelRatio() {
    // Only a QGuiApplication has screens; under a plain core application, or none, the ratio is 1.
    const QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->devicePixelRatio() : 1.0;
}

ReducedPicture::ReducedPicture(PicturePtr whole)
    : width_(whole->Width()), height_(whole->Height()), whole_(std::move(whole)), serial_(++serials) {}

ReducedPicture::ReducedPicture(std::int64_t width, std::int64_t height, const std::vector<QImage>& reductions)
    : width_(width), height_(height), serial_(++serials) {
    for (const QImage& image : reductions) {
        // Packing needs four bytes per pixel in one format; the ratio is read from the image as it
        // was given.
        const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        packed_.push_back({pixels.size(), image.devicePixelRatio(), Pack(pixels)});
    }
}

ReducedPicture::ReducedPicture(std::int64_t width, std::int64_t height, std::vector<Packed> packed)
    : width_(width), height_(height), packed_(std::move(packed)), serial_(++serials) {}

ReducedPicturePtr ReducedPicture::Whole(PicturePtr picture) {
    if (!picture) return nullptr;
    return ReducedPicturePtr(new ReducedPicture(std::move(picture)));
}

ReducedPicturePtr ReducedPicture::Reduce(const Picture& picture, double width, double height,
                                         const std::vector<double>& pixelRatios) {
    const QImage& image = picture.Image();
    std::vector<double> ratios;
    for (const double ratio : pixelRatios)
        if (std::find(ratios.begin(), ratios.end(), ratio) == ratios.end()) ratios.push_back(ratio);
    std::vector<QSize> sizes;
    for (const double ratio : ratios) {
        const QSize size = DrawnPixelSize(double(image.width()), double(image.height()), width, height, ratio);
        // Enlarging keeps no memory and loses detail: such a picture is small enough to keep whole.
        if (size.width() >= image.width() || size.height() >= image.height())
            return Whole(std::make_shared<Picture>(image));
        sizes.push_back(size);
    }
    std::vector<QImage> reductions;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        QImage reduced = ScaleImage(image, sizes[i]);
        if (reduced.isNull()) return nullptr;  // out of memory: as if it had not decoded
        reduced.setDevicePixelRatio(ratios[i]);
        reductions.push_back(std::move(reduced));
    }
    return std::make_shared<const ReducedPicture>(picture.Width(), picture.Height(), reductions);
}

QImage ReducedPicture::Reduction(std::size_t index) const {
    if (index >= packed_.size()) return {};
    {
        QMutexLocker lock(&unpackedMutex);
        for (auto it = unpacked.begin(); it != unpacked.end(); ++it) {
            if (it->serial == serial_ && it->index == index) {
                // The entry is copied before erase, which ends the iterator.
                Unpacked hit = *it;
                unpacked.erase(it);
                unpacked.push_front(hit);
                return hit.image;
            }
        }
    }
    // Inflating happens outside the lock, so other threads can use the list meanwhile.
    QImage image = Unpack(packed_[index]);
    if (image.isNull()) return {};
    QMutexLocker lock(&unpackedMutex);
    unpacked.push_front({serial_, index, image});
    if (unpacked.size() > kUnpackedKept) unpacked.pop_back();
    return image;
}

QImage ReducedPicture::Reduction(QSize pixels, double pixelRatio) const {
    for (std::size_t i = 0; i < packed_.size(); ++i)
        if (packed_[i].size == pixels && packed_[i].pixelRatio == pixelRatio) return Reduction(i);
    return {};
}

bool ReducedPicture::Covers(double width, double height, const std::vector<double>& pixelRatios) const {
    if (whole_) return true;
    for (const double ratio : pixelRatios) {
        // The drawn size is worked out with DrawnPixelSize, as Reduce does, and a reduction must
        // match it exactly at exactly that ratio.
        const QSize pixels = DrawnPixelSize(double(width_), double(height_), width, height, ratio);
        const bool kept = std::any_of(packed_.begin(), packed_.end(), [&](const Packed& packed) {
            return packed.size == pixels && packed.pixelRatio == ratio;
        });
        if (!kept) return false;
    }
    return true;
}

PicturePtr ReducedPicture::StandIn() const {
    // No reduction can reach this size, so the largest one is chosen.
    return StandIn(QSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));
}

PicturePtr ReducedPicture::StandIn(QSize pixels) const {
    if (whole_) return whole_;
    const auto area = [](QSize size) { return std::int64_t(size.width()) * size.height(); };
    // packed_.size() marks that no reduction has been chosen yet.
    std::size_t largest = packed_.size(), nearest = packed_.size();
    for (std::size_t i = 0; i < packed_.size(); ++i) {
        const QSize size = packed_[i].size;
        if (largest == packed_.size() || area(size) > area(packed_[largest].size)) largest = i;
        // nearest is the smallest reduction at least as large as pixels on both sides: with 400 by
        // 300 and 800 by 600 kept, asking for 500 by 300 picks 800 by 600.
        if (size.width() >= pixels.width() && size.height() >= pixels.height() &&
            (nearest == packed_.size() || area(size) < area(packed_[nearest].size)))
            nearest = i;
    }
    // With nothing packed, the index stays past the end, Reduction returns a null image and the
    // result is nullptr.
    const QImage image = Reduction(nearest < packed_.size() ? nearest : largest);
    return image.isNull() ? nullptr : std::make_shared<Picture>(image);
}

}  // namespace framework
