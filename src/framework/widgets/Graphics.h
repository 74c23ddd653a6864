#pragma once

#include "framework/pictures/Picture.h"
#include "framework/pictures/ReducedPicture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QPainter;

namespace framework {

// A drawing surface: the screen while a canvas paints, or a picture. Coordinates are logical units; a font
// size of N is an em of N units on every surface (pixel sizes, never a DPI conversion).
class Graphics {
public:
    static constexpr double kNotGiven = -10000.0;  // DrawPicture: use the picture's own size

    explicit Graphics(QPainter& painter);
    // The surface of a picture: drawing goes straight into its pixels.
    explicit Graphics(Picture& picture);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    void SetDrawingColor(int red, int green, int blue);
    void SetFontName(const std::string& name) { fontName_ = name; }
    void SetFontUnit(int unit) { fontUnit_ = unit; }
    void SetFontSize(float size) { fontSize_ = size; }
    void SetBold(bool bold) { bold_ = bold; }
    bool Bold() const { return bold_; }
    float FontSize() const { return fontSize_; }

    // Starts at x on the baseline y; line breaks start a new line one line spacing lower. A wrap width of
    // 0 means no wrapping. A size of 0 or below draws nothing.
    void DrawText(const std::string& text, double x, double y, double wrapWidth = 0, bool condense = false);

    // Draws the source rectangle of the picture scaled into the destination rectangle. kNotGiven for a
    // size means the picture's own size. Shrinking averages the covered source pixels.
    void DrawPicture(const Picture& picture, double x, double y, double width = kNotGiven,
                     double height = kNotGiven, double sourceX = 0, double sourceY = 0,
                     double sourceWidth = kNotGiven, double sourceHeight = kNotGiven);
    // The same for a picture kept as reductions: source coordinates are those of the original picture.
    // A reduction made for this drawing is drawn as it is; otherwise the largest one stands in.
    void DrawPicture(const ReducedPicture& picture, double x, double y, double width, double height,
                     double sourceX, double sourceY, double sourceWidth, double sourceHeight);

    // Runs once, just before the first thing is drawn (a canvas lays its backdrop this way, so a Paint
    // handler that removes the backdrop before drawing never shows it).
    void SetBeforeFirstDraw(std::function<void()> action) { beforeFirstDraw_ = std::move(action); }
    void FinishDrawing();

    QPainter& Painter() { return painter_; }

private:
    void WillDraw();

    std::unique_ptr<QPainter> ownPainter_;
    QPainter& painter_;
    int red_ = 0, green_ = 0, blue_ = 0;
    std::string fontName_ = "System";
    int fontUnit_ = 0;
    float fontSize_ = 0;
    bool bold_ = false;
    std::function<void()> beforeFirstDraw_;
};

}  // namespace framework
