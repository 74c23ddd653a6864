/*
 * Two fixed layouts of template 0, written into a window or compared with it. Of holds each
 * layout's four texts, a base number and a picture size; every position and size is derived from
 * the base, so A and B differ in each field. ApplyLayout writes a layout in and LayoutDifference
 * names the first field that does not match, both letting the window's pending picture work finish
 * first. Picture builds its pixels from the coordinates alone, so the same layout always yields an
 * equal image.
 */
#include "support/TwoLayouts.h"

#include "main_window/okienko.h"
#include "support/TestSupport.h"

#include <QImage>

namespace testing_support {

namespace {

// The four line texts, the base all 14 numbers derive from, and the size of the own picture.
struct Values {
    const char* texts[4];
    std::int64_t base;
    QSize picture;
};

const Values& Of(Layout layout) {
    static const Values a{{"stary\r\npierwszy", "stary\u00a0drugi", "stary\ttrzeci", "stary czwarty"}, 10, {3, 3}};
    static const Values b{{"nowy pierwszy", "nowy drugi\n", "Zażółć gęślą jaźń", "nowy\rczwarty"}, 500, {4, 2}};
    return layout == Layout::A ? a : b;
}

QImage Picture(Layout layout) {
    const QSize size = Of(layout).picture;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Every channel stays within 0 to 255 (A reaches 120, B's red 150, its blue 250 or 160), so no
    // value is clipped and each pixel is distinct and opaque.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, layout == Layout::A ? qRgb(200, x * 60, y * 60) : qRgb(x * 50, 30, 250 - y * 90));
    return image;
}

}  // namespace

void ApplyLayout(okienko& window, Layout layout) {
    // A remembered picture still being loaded would come after ours and take its place (and a click would
    // wait for it): the window settles first, as it has long before a person's next click.
    SettleOwnPicture(window);
    const Values& values = Of(layout);
    for (int line = 1; line <= 4; ++line) {
        window.TextLine(line).SetText(values.texts[line - 1]);
        window.TextX(line) = values.base + line;
        window.TextY(line) = values.base + 10 + line;
        window.TextSize(line) = values.base + 20 + line;
    }
    // The own picture sits at base + 31 and base + 32, i.e. 41, 42 in A and 531, 532 in B.
    window.naklejka_x = values.base + 31;
    window.naklejka_y = values.base + 32;
    window.wlasny_obrazek = std::make_shared<framework::Picture>(Picture(layout));
}

QString LayoutDifference(okienko& window, Layout layout) {
    // A timed-out settle is reported as a difference rather than compared, since a late decode
    // could still replace the picture.
    if (!SettleOwnPicture(window)) return "obrazek still being decoded";
    const Values& values = Of(layout);
    for (int line = 1; line <= 4; ++line) {
        if (window.TextLine(line).Text() != values.texts[line - 1]) return QString("tekst%1").arg(line);
        if (window.TextX(line) != values.base + line) return QString("tekst%1_x").arg(line);
        if (window.TextY(line) != values.base + 10 + line) return QString("tekst%1_y").arg(line);
        if (window.TextSize(line) != values.base + 20 + line) return QString("tekst%1_w").arg(line);
    }
    if (window.naklejka_x != values.base + 31) return "naklejka_x";
    if (window.naklejka_y != values.base + 32) return "naklejka_y";
    // The stored picture is converted to Picture()'s format first, so one read back in another
    // format is compared by its pixels; no picture at all also reports "obrazek".
    if (!window.wlasny_obrazek ||
        window.wlasny_obrazek->Image().convertToFormat(QImage::Format_ARGB32_Premultiplied) != Picture(layout))
        return "obrazek";
    return {};
}

}  // namespace testing_support
