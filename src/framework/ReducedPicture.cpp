/*
 * Holds a picture either whole or as area-averaged reductions made for the sizes and pixel ratios
 * it is drawn at. Reduce and the lookups Reduction and Covers all size a reduction with
 * DrawnPixelSize, so a reduction made in advance is found again by exact match.
 */
#include "framework/ReducedPicture.h"

#include "framework/ScaledImageCache.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace framework {

QSize DrawnPixelSize(double sourceWidth, double sourceHeight, double width, double height, double pixelRatio) {
    const double pixelsWide = sourceWidth * (width / sourceWidth) * pixelRatio;
    const double pixelsHigh = sourceHeight * (height / sourceHeight) * pixelRatio;
    // Rounded to nearest and at least 1 each way: 300.4 units at ratio 2 give 600.8, so 601
    // pixels.
    return {std::max(1, static_cast<int>(std::lround(pixelsWide))), std::max(1, static_cast<int>(std::lround(pixelsHigh)))};
}

double ScreenPixelRatio() {
    // primaryScreen needs a GUI application; a plain core application counts as having no screen.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->devicePixelRatio() : 1.0;
}

// whole_ copies the pointer before standIn_ moves it, because the members are declared in that
// order.
ReducedPicture::ReducedPicture(PicturePtr whole)
    : width_(whole->Width()), height_(whole->Height()), whole_(whole), standIn_(std::move(whole)) {}

ReducedPicture::ReducedPicture(std::int64_t width, std::int64_t height, std::vector<QImage> reductions)
    : width_(width), height_(height), reductions_(std::move(reductions)) {
    const QImage* largest = nullptr;
    for (const QImage& image : reductions_)
        if (!largest || image.width() * image.height() > largest->width() * largest->height()) largest = &image;
    if (largest) standIn_ = std::make_shared<Picture>(*largest);
}

ReducedPicturePtr ReducedPicture::Whole(PicturePtr picture) {
    if (!picture) return nullptr;
    // Plain new, since make_shared cannot reach the private constructor.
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
        // A 4000 x 3000 image drawn at 500 x 375 units: ratio 2 gives 1000 x 750, which is kept;
        // ratio 10 gives 5000 wide, so the picture stays whole.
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
    return std::make_shared<const ReducedPicture>(picture.Width(), picture.Height(), std::move(reductions));
}

const QImage* ReducedPicture::Reduction(QSize pixels, double pixelRatio) const {
    for (const QImage& image : reductions_)
        if (image.size() == pixels && image.devicePixelRatio() == pixelRatio) return &image;
    return nullptr;
}

bool ReducedPicture::Covers(double width, double height, const std::vector<double>& pixelRatios) const {
    if (whole_) return true;
    for (const double ratio : pixelRatios)
        if (!Reduction(DrawnPixelSize(double(width_), double(height_), width, height, ratio), ratio)) return false;
    return true;
}

}  // namespace framework
