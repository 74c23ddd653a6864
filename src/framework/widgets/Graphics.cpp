#include "framework/widgets/Graphics.h"

#include "framework/pictures/ScaledImageCache.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace framework {

namespace {

// Far beyond anything that can be seen on a 495 x 700 poster; past these, text is not drawn at all. They
// keep the text engine's fixed-point layout arithmetic well inside its range.
constexpr double kMaxEm = 16384;
constexpr double kMaxTextCoordinate = 16.0 * 1024 * 1024;
// Above this many device pixels a scaled picture is drawn piecewise (only its visible part) instead of
// being resampled whole into the cache.
constexpr double kMaxCachedPixels = 64.0 * 1024 * 1024;

// The part of the surface that can be seen, in the painter's logical coordinates. Only used to skip what
// cannot show, so erring on the large side is harmless (a picture with a pixel ratio reports its size in
// pixels, a widget in logical units).
QRectF VisibleRect(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    QRectF rect = painter.worldTransform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping()) rect = rect.intersected(painter.clipBoundingRect());
    return rect;
}

QStringList SplitLines(const QString& text) {
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QChar('\r'), QChar('\n'));
    normalized.replace(QChar::LineSeparator, QChar('\n'));
    normalized.replace(QChar::ParagraphSeparator, QChar('\n'));
    return normalized.split(QChar('\n'));
}

bool Finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

Graphics::Graphics(QPainter& painter) : painter_(painter) {}

Graphics::Graphics(Picture& picture)
    : ownPainter_(std::make_unique<QPainter>(&picture.MutableImage())), painter_(*ownPainter_) {}

Graphics::~Graphics() = default;

void Graphics::SetDrawingColor(int red, int green, int blue) {
    red_ = red;
    green_ = green;
    blue_ = blue;
}

void Graphics::WillDraw() {
    if (beforeFirstDraw_) {
        auto action = std::move(beforeFirstDraw_);
        beforeFirstDraw_ = nullptr;
        action();
    }
}

void Graphics::FinishDrawing() {
    WillDraw();
}

void Graphics::DrawText(const std::string& text, double x, double y, double /*wrapWidth*/, bool /*condense*/) {
    WillDraw();
    const double em = fontSize_;
    if (!(em >= 1) || em > kMaxEm || !Finite({x, y}) || text.empty()) return;
    if (std::abs(x) > kMaxTextCoordinate || std::abs(y) > kMaxTextCoordinate) return;

    QFont font(QString::fromStdString(fontName_));
    font.setPixelSize(static_cast<int>(std::lround(em)));
    font.setBold(bold_);
    // Grey-scale antialiasing only, unhinted: the same glyphs on screen, on a high-density screen and in
    // an exported picture.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font);
    const double lineSpacing = metrics.lineSpacing();

    painter_.save();
    painter_.setFont(font);
    painter_.setPen(QColor(red_, green_, blue_));
    const QRectF visible = VisibleRect(painter_);
    const QStringList lines = SplitLines(QString::fromStdString(text));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const double baseline = y + static_cast<double>(i) * lineSpacing;
        if (line.isEmpty()) continue;
        if (baseline - 2 * em > visible.bottom()) break;  // this line and all after it lie below
        if (baseline + 2 * em < visible.top()) continue;
        // Ink strays less than two ems beyond the pen's path; the path's length is the line's own advance,
        // tabs included (measured only for lines that start left of the visible part).
        if (x - 2 * em > visible.right()) continue;
        if (x < visible.left() && x + metrics.horizontalAdvance(line) + 2 * em < visible.left()) continue;
        painter_.drawText(QPointF(x, baseline), line);
    }
    painter_.restore();
}

void Graphics::DrawPicture(const Picture& picture, double x, double y, double width, double height, double sourceX,
                           double sourceY, double sourceWidth, double sourceHeight) {
    WillDraw();
    const QImage& image = picture.Image();
    if (sourceWidth == kNotGiven) sourceWidth = static_cast<double>(image.width());
    if (sourceHeight == kNotGiven) sourceHeight = static_cast<double>(image.height());
    if (width == kNotGiven) width = sourceWidth;
    if (height == kNotGiven) height = sourceHeight;
    if (!Finite({x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight})) return;
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;

    const QRectF source = QRectF(sourceX, sourceY, sourceWidth, sourceHeight).intersected(QRectF(image.rect()));
    if (source.isEmpty()) return;
    // Destination of the part of the source that exists.
    const double scaleX = width / sourceWidth;
    const double scaleY = height / sourceHeight;
    const QRectF target(x + (source.x() - sourceX) * scaleX, y + (source.y() - sourceY) * scaleY,
                        source.width() * scaleX, source.height() * scaleY);
    const QRectF visible = VisibleRect(painter_);
    if (!target.intersects(visible)) return;

    const double ratio = painter_.device()->devicePixelRatioF();
    const QSizeF targetPixels = target.size() * ratio;
    const bool unscaled = std::abs(targetPixels.width() - source.width()) < 1e-9 &&
                          std::abs(targetPixels.height() - source.height()) < 1e-9;
    const QRect wholeSource = source.toAlignedRect();
    if (unscaled && QRectF(wholeSource) == source) {
        // Bounded: the picture is at most the decoder's limit and it meets the visible part.
        QImage part = wholeSource == image.rect() ? image : image.copy(wholeSource);
        part.setDevicePixelRatio(ratio);
        painter_.drawImage(target.topLeft(), part);
        return;
    }
    if (targetPixels.width() * targetPixels.height() <= kMaxCachedPixels && QRectF(wholeSource) == source) {
        const QSize size(std::max(1, static_cast<int>(std::lround(targetPixels.width()))),
                         std::max(1, static_cast<int>(std::lround(targetPixels.height()))));
        painter_.drawImage(target.topLeft(), ScaledImageCache::Scaled(image, wholeSource, size, ratio));
        return;
    }
    // Enormous or fractional: draw just the visible part, mapped back onto the source.
    const QRectF shown = target.intersected(visible);
    const QRectF shownSource(source.x() + (shown.x() - target.x()) / scaleX,
                             source.y() + (shown.y() - target.y()) / scaleY, shown.width() / scaleX,
                             shown.height() / scaleY);
    painter_.save();
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_.drawImage(shown, image, shownSource);
    painter_.restore();
}

void Graphics::DrawPicture(const ReducedPicture& picture, double x, double y, double width, double height,
                           double sourceX, double sourceY, double sourceWidth, double sourceHeight) {
    if (picture.WholePicture()) {
        DrawPicture(*picture.WholePicture(), x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight);
        return;
    }
    const auto pw = static_cast<double>(picture.Width());
    const auto ph = static_cast<double>(picture.Height());
    if (sourceWidth == kNotGiven) sourceWidth = pw;
    if (sourceHeight == kNotGiven) sourceHeight = ph;
    if (width == kNotGiven) width = sourceWidth;
    if (height == kNotGiven) height = sourceHeight;
    if (!Finite({x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight})) return;
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;

    const double ratio = painter_.device()->devicePixelRatioF();
    if (sourceX == 0 && sourceY == 0 && sourceWidth == pw && sourceHeight == ph) {
        const QImage reduction = picture.Reduction(DrawnPixelSize(pw, ph, width, height, ratio), ratio);
        if (!reduction.isNull()) {
            WillDraw();
            if (QRectF(x, y, width, height).intersects(VisibleRect(painter_))) painter_.drawImage(QPointF(x, y), reduction);
            return;
        }
    }
    // Another pixel ratio (the window moved to another screen) or a part of the picture: the nearest
    // larger reduction stands in, its coordinates scaled from the original's.
    const auto pixels = [ratio](double units, double part, double whole) {
        return static_cast<int>(std::clamp(std::ceil(units * whole / part * ratio), 1.0, 1e9));  // the whole picture's
    };
    const PicturePtr standIn =
        picture.StandIn(QSize(pixels(width, sourceWidth, pw), pixels(height, sourceHeight, ph)));
    if (!standIn) {
        WillDraw();
        return;
    }
    const double fx = static_cast<double>(standIn->Width()) / pw;
    const double fy = static_cast<double>(standIn->Height()) / ph;
    DrawPicture(*standIn, x, y, width, height, sourceX * fx, sourceY * fy, sourceWidth * fx, sourceHeight * fy);
}

}  // namespace framework
