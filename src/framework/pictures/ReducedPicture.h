#pragma once

#include "framework/pictures/Picture.h"

#include <QByteArray>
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
//
// The reductions are held packed (rows delta-coded, then deflated: lossless) and unpacked when drawn; the
// last few unpacked ones are kept, so the template on show costs nothing to redraw and twenty templates
// cost little more memory than one.
class ReducedPicture {
public:
    struct Packed {
        QSize size;
        double pixelRatio = 1;
        QByteArray bytes;
    };

    // Keeps the picture itself (small or bundled pictures); none gives none.
    static ReducedPicturePtr Whole(PicturePtr picture);
    // The picture reduced to width x height drawing units at each pixel ratio, by area averaging. When a
    // reduction would not be smaller than the picture, the picture is kept whole instead.
    static ReducedPicturePtr Reduce(const Picture& picture, double width, double height,
                                    const std::vector<double>& pixelRatios);
    // Reductions of a picture of width x height pixels, each with its pixel ratio set.
    ReducedPicture(std::int64_t width, std::int64_t height, const std::vector<QImage>& reductions);
    // As packed before (by the reduction cache); a damaged one draws as nothing.
    ReducedPicture(std::int64_t width, std::int64_t height, std::vector<Packed> packed);

    std::int64_t Width() const { return width_; }
    std::int64_t Height() const { return height_; }

    // The whole picture, or none when only reductions are kept.
    const PicturePtr& WholePicture() const { return whole_; }
    const std::vector<Packed>& PackedReductions() const { return packed_; }
    // The reduction of exactly that many device pixels at that ratio, unpacked; null when there is none.
    QImage Reduction(QSize pixels, double pixelRatio) const;
    QImage Reduction(std::size_t index) const;
    // Whether drawing it at width x height units on each of these ratios needs nothing it lacks.
    bool Covers(double width, double height, const std::vector<double>& pixelRatios) const;
    // A plain picture to stand in for it (a backdrop, an unforeseen pixel ratio): the whole picture, else
    // the largest reduction; none when there is neither.
    PicturePtr StandIn() const;
    // The same for drawing it at that many device pixels: the smallest reduction at least that large in
    // both directions (the least resampling that loses no detail), else the largest.
    PicturePtr StandIn(QSize pixels) const;

private:
    explicit ReducedPicture(PicturePtr whole);

    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    PicturePtr whole_;
    std::vector<Packed> packed_;
    std::uint64_t serial_ = 0;  // names it among the unpacked reductions kept
};

// How many device pixels a source of sourceWidth x sourceHeight pixels covers when drawn scaled to width x
// height units at that pixel ratio (at least 1 x 1). Drawing and reducing both use it, so a reduction
// made in advance has exactly the size a drawing call asks for.
QSize DrawnPixelSize(double sourceWidth, double sourceHeight, double width, double height, double pixelRatio);

// The device pixels per drawing unit of the main screen (1 without a screen): a window opens there.
double ScreenPixelRatio();

}  // namespace framework
