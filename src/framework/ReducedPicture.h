#pragma once

#include "framework/Picture.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

namespace framework {

class ReducedPicture;
using ReducedPicturePtr = std::shared_ptr<const ReducedPicture>;  // "no picture" is a null pointer

// A picture kept at the sizes it is drawn at rather than whole: a large template is only ever drawn fitted
// to the poster, on the screen and in the export. Width() and Height() stay those of the original, so the
// arithmetic that places it is unchanged; drawing picks the reduction made for the surface.
class ReducedPicture {
public:
    // Keeps the picture itself (small or bundled pictures); none gives none.
    static ReducedPicturePtr Whole(PicturePtr picture);
    // The picture reduced to width x height drawing units at each pixel ratio, by area averaging. When a
    // reduction would not be smaller than the picture, the picture is kept whole instead.
    static ReducedPicturePtr Reduce(const Picture& picture, double width, double height,
                                    const std::vector<double>& pixelRatios);
    // Already made reductions (each with its pixel ratio set) of a picture of width x height pixels.
    ReducedPicture(std::int64_t width, std::int64_t height, std::vector<QImage> reductions);

    std::int64_t Width() const { return width_; }
    std::int64_t Height() const { return height_; }

    // The whole picture, or none when only reductions are kept.
    const PicturePtr& WholePicture() const { return whole_; }
    const std::vector<QImage>& Reductions() const { return reductions_; }
    // The reduction of exactly that many device pixels at that ratio, or null.
    const QImage* Reduction(QSize pixels, double pixelRatio) const;
    // Whether drawing it at width x height units on each of these ratios needs nothing it lacks.
    bool Covers(double width, double height, const std::vector<double>& pixelRatios) const;
    // The picture to stand in for it where a plain picture is wanted (a backdrop, an unforeseen pixel
    // ratio): the whole picture, else the largest reduction, as a picture of that reduction's pixels.
    const PicturePtr& StandIn() const { return standIn_; }

private:
    explicit ReducedPicture(PicturePtr whole);

    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    PicturePtr whole_;
    std::vector<QImage> reductions_;
    PicturePtr standIn_;
};

// How many device pixels a source of sourceWidth x sourceHeight pixels covers when drawn scaled to width x
// height units at that pixel ratio (at least 1 x 1). Drawing and reducing both use it, so a reduction
// made in advance has exactly the size a drawing call asks for.
QSize DrawnPixelSize(double sourceWidth, double sourceHeight, double width, double height, double pixelRatio);

// The device pixels per drawing unit of the main screen (1 without a screen): a window opens there.
double ScreenPixelRatio();

}  // namespace framework
