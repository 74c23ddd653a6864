/*
 * Checks how the poster is drawn and exported: how a template is fitted onto the 495 × 700 poster,
 * where and how text lines are placed, that the own picture sits unscaled on top, that the screen
 * matches the exported file, that large templates shrink without moiré, and that extreme positions
 * and sizes still give a whole poster. The helpers in the anonymous namespace turn a window into a
 * single-template state (UseTemplate) and render one text line over a transparent template
 * (RenderLine), so that a pixel's alpha measures ink. Each slot builds its own TempHome,
 * DialogsScope and window, and cleanup resets the random source after every slot.
 */
#include "main_window/okienko.h"
#include "poster_editor/TemplateFit.h"
#include "support/TestSupport.h"

#include "framework/files/Random.h"
#include "framework/pictures/PendingPicture.h"
#include "framework/pictures/Picture.h"
#include "framework/widgets/Graphics.h"

#include <QPainter>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>

using namespace testing_support;

namespace {

// Every render and export is checked against this poster size; kW is also the last argument passed
// to FitTemplate.
constexpr int kW = 495;
constexpr int kH = 700;
// Every fully opaque text pixel must have exactly this colour.
const QColor kInk(48, 48, 48);
// What the window shows beneath transparent poster areas; Composited lays the export over it to
// predict the screen grab.
const QColor kWindowBackground(219, 219, 224);

// A null image becomes an entry that is ready but holds no picture, which is how a test gets a
// template slot without a picture.
framework::PendingPicture Entry(const QImage& image) {
    if (image.isNull()) return framework::PendingPicture::Ready(nullptr);
    return framework::PendingPicture::Ready(std::make_shared<framework::Picture>(image));
}

// One template, shown; no texts and no own picture unless a test adds them.
void UseTemplate(okienko& window, const QImage& image) {
    // Clearing the set first leaves the given template as entry 0; the own picture and all four
    // texts are reset too, so nothing from an earlier render on the same window shows up in the
    // next one.
    window.zestaw.clear();
    window.zestaw.push_back(Entry(image));
    window.AktualnyWzor() = 0;
    window.wlasny_obrazek = nullptr;
    for (int line = 1; line <= 4; ++line) window.TextLine(line).SetText("");
}

// The one text line shown, over a transparent template, so ink is the alpha channel.
QImage RenderLine(okienko& window, int line, const QString& text, std::int64_t x, std::int64_t y,
                  std::int64_t size) {
    // Every call resets the whole window state, so two RenderLine calls with the same arguments on
    // different line numbers differ only in how that line is styled.
    UseTemplate(window, SolidImage(kW, kH, Qt::transparent));
    window.TextLine(line).SetText(text.toStdString());
    window.TextX(line) = x;
    window.TextY(line) = y;
    window.TextSize(line) = size;
    return RenderPoster(window);
}

// A default QRect is null, so the whole image is summed; top/bottom and left/right are inclusive.
// A fully opaque 60 × 50 area sums to 60 × 50 × 255 = 765000.
std::int64_t Ink(const QImage& image, QRect area = {}) {
    if (area.isNull()) area = image.rect();
    std::int64_t sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum;
}

// Stops at the first pixel whose alpha is non-zero.
bool AllTransparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// Rows [first, last] that hold any ink, as separate bands.
QList<QPair<int, int>> InkBands(const QImage& image) {
    // A row continues the last band only if it directly follows that band's last row: inked rows
    // 10, 11, 12 and 20 give [10, 12] and [20, 20].
    QList<QPair<int, int>> bands;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) ink = qAlpha(image.pixel(x, y)) > 0;
        if (!ink) continue;
        if (!bands.isEmpty() && bands.last().second == y - 1) bands.last().second = y;
        else bands.append({y, y});
    }
    return bands;
}

// All four channels count, so a difference in transparency alone also fails the 1- or 2-level
// tolerances used below.
int MaxChannelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// Mean absolute difference per channel over equally sized areas.
double MeanError(const QImage& a, QPoint aOrigin, const QImage& b, QPoint bOrigin, QSize size) {
    // Only red, green and blue are summed, hence the divisor of three channels times the pixel
    // count; alpha differences are ignored.
    double total = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = a.pixel(aOrigin + QPoint(x, y));
            const QRgb q = b.pixel(bOrigin + QPoint(x, y));
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return total / (3.0 * size.width() * size.height());
}

// Caps the address space at what the process uses now plus a margin, so that drawing which allocates without
// bound fails (and crashes the test) instead of succeeding on a large machine. The sanitizer's shadow memory
// needs the whole address space, so there the cap is left off.
class AddressSpaceCap {
public:
    // The first field of /proc/self/statm is the process's total virtual size in pages, so the cap
    // is the current size plus margin. If the file or getrlimit cannot be read, nothing is changed
    // and active_ stays false.
    explicit AddressSpaceCap(rlim_t margin) {
#if !defined(__SANITIZE_ADDRESS__)
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        if (!(statm >> pages) || getrlimit(RLIMIT_AS, &old_) != 0) return;
        rlimit capped = old_;
        // For example, 200000 pages of 4096 bytes plus a 1 GiB margin comes to about 1.9 GB.
        capped.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + margin;
        // A finite existing limit is never raised; the cap is applied only if it tightens the
        // limit.
        if (old_.rlim_cur != RLIM_INFINITY && capped.rlim_cur > old_.rlim_cur) return;
        active_ = setrlimit(RLIMIT_AS, &capped) == 0;
#else
        (void)margin;
#endif
    }
    // Only a limit this object actually set is restored.
    ~AddressSpaceCap() {
        if (active_) setrlimit(RLIMIT_AS, &old_);
    }
    // Copying is deleted so that exactly one object holds and restores the saved limit.
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
    // The limit in force at construction, put back by the destructor.
    rlimit old_{};
    bool active_ = false;
};

// The background is filled first and the poster is then drawn over it with normal blending, which
// is what an opaque widget behind the poster would show.
QImage Composited(const QImage& poster, QColor background) {
    QImage result(poster.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(background);
    QPainter painter(&result);
    painter.drawImage(0, 0, poster);
    return result;
}

// A template with transparent and translucent parts and detail, for screen/export comparisons.
QImage DetailedTemplate() {
    // The top 600 rows hold a gradient from opaque yellow to blue at alpha 120; the bottom 200
    // rows are 1-pixel black lines every 3 pixels over transparency, detail that any resampling
    // difference would reveal.
    QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 800, 800);
    gradient.setColorAt(0, QColor(250, 220, 10));
    gradient.setColorAt(1, QColor(20, 60, 200, 120));
    painter.fillRect(QRect(0, 0, 800, 600), gradient);
    for (int x = 0; x < 800; x += 3) painter.fillRect(QRect(x, 600, 1, 200), Qt::black);
    return image;
}

}  // namespace

// QTest runs every private slot as a test, and a slot named X_data supplies the rows for slot X.
class RendererTest : public QObject {
    Q_OBJECT
private slots:
    // Two slots fix the random source so that the export file name is known; resetting it here
    // keeps that from reaching later slots.
    void cleanup() { framework::SetRandomSource(nullptr); }

    // In every row x is (495 − width) / 2, so the template is centred horizontally. For 1000 × 500
    // the width fills 495, giving a height of 247.5, truncated to 247. For 800 × 800 the height
    // fills 700 and the width of 700 overflows, giving x = −102.5.
    void templateFit_data() {
        QTest::addColumn<int>("pw");
        QTest::addColumn<int>("ph");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1000x500 wide, 247.5 truncated") << 1000 << 500 << 0.0 << 495 << 247;
        QTest::newRow("800x800 square overflows") << 800 << 800 << -102.5 << 700 << 700;
        QTest::newRow("2480x3508 A4 page") << 2480 << 3508 << 0.5 << 494 << 700;
        QTest::newRow("768x1024") << 768 << 1024 << -15.0 << 525 << 700;
        QTest::newRow("3x100 sliver") << 3 << 100 << 237.0 << 21 << 700;
        QTest::newRow("79x79 one short") << 79 << 79 << -102.5 << 700 << 699;
        QTest::newRow("50x79 one short") << 50 << 79 << 26.0 << 443 << 699;
        QTest::newRow("115x23 one short") << 115 << 23 << 0.0 << 495 << 98;
    }

    void templateFit() {
        QFETCH(int, pw);
        QFETCH(int, ph);
        QFETCH(double, x);
        QFETCH(int, width);
        QFETCH(int, height);
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QColor colour(200, 30, 60);
        UseTemplate(*window, SolidImage(pw, ph, colour));
        // With the random value fixed, the export is written as Glimbard-12345.png on the
        // temporary desktop.
        framework::SetRandomSource([](std::int64_t, std::int64_t) { return std::int64_t(12345); });
        window->gotowe().Push();
        const QImage poster = QImage(home.Desktop() + "/Glimbard-12345.png").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(poster.size(), QSize(kW, kH));

        // Every pixel wholly inside the drawn rectangle is the template, every one wholly outside is empty;
        // a column the fractional edge only half covers may be either.
        int inside = 0, outside = 0;
        for (int col = 0; col < kW; ++col) {
            // A column counts as inside only if it lies wholly in [x, x + width) and as outside
            // only if wholly beyond it. With x = 0.5 and width 494, columns 0 and 494 are neither
            // and are skipped.
            const bool colIn = col >= x && col + 1 <= x + width;
            const bool colOut = col + 1 <= x || col >= x + width;
            if (!colIn && !colOut) continue;
            for (int row = 0; row < kH; ++row) {
                const QRgb pixel = poster.pixel(col, row);
                // The template starts at row 0, so rows from height downwards are empty even in
                // inside columns.
                if (colIn && row < height) {
                    ++inside;
                    if (MaxChannelDifference(pixel, colour.rgba()) > 1)
                        QFAIL(qPrintable(QString("(%1, %2) should be the template").arg(col).arg(row)));
                } else {
                    ++outside;
                    if (qAlpha(pixel) != 0)
                        QFAIL(qPrintable(QString("(%1, %2) should be empty").arg(col).arg(row)));
                }
            }
        }
        QVERIFY(inside > 0);
        // At most the two fractional edge columns may go unchecked.
        QVERIFY(inside + outside >= (kW - 2) * kH);
    }

    // Uses the same table to check FitTemplate's numbers directly; each expected x, such as −102.5
    // or 0.5, is exactly representable as a double.
    void fitTemplateArithmetic_data() { templateFit_data(); }
    void fitTemplateArithmetic() {
        QFETCH(int, pw);
        QFETCH(int, ph);
        QFETCH(double, x);
        QFETCH(int, width);
        QFETCH(int, height);
        const TemplateFit fit = FitTemplate(pw, ph, kW, kH, kW);
        QCOMPARE(fit.x, x);
        QCOMPARE(fit.width, std::int64_t(width));
        QCOMPARE(fit.height, std::int64_t(height));
    }

    void noTemplateDrawsNothingAtAll_data() {
        QTest::addColumn<bool>("emptySet");
        QTest::newRow("entry is none") << false;
        QTest::newRow("empty set") << true;
    }
    void noTemplateDrawsNothingAtAll() {
        QFETCH(bool, emptySet);
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        UseTemplate(*window, QImage());
        if (emptySet) window->zestaw.clear();
        // Texts and an own picture are set, yet the poster must stay fully transparent: with no
        // template nothing at all is drawn.
        for (int line = 1; line <= 4; ++line) window->TextLine(line).SetText("Popraw tekst");
        window->wlasny_obrazek = std::make_shared<framework::Picture>(SolidImage(40, 40, Qt::blue));
        window->naklejka_x = 10;
        window->naklejka_y = 10;
        QVERIFY(AllTransparent(RenderPoster(*window)));
        // Lets anything reported through queued events reach the dialogs scope before checking
        // that nothing was shown.
        QCoreApplication::processEvents();
        QVERIFY(dialogs->messages.empty());
    }

    // Line 2 alone is bold; line 4 keeps the state line 3 left.
    void onlySecondLineIsBold() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QString text = "Hamburgefonstiv";
        // Same text, position and size on every line, so any difference comes from how each line
        // is styled.
        const QImage line1 = RenderLine(*window, 1, text, 20, 300, 40);
        const QImage line2 = RenderLine(*window, 2, text, 20, 300, 40);
        const QImage line3 = RenderLine(*window, 3, text, 20, 300, 40);
        const QImage line4 = RenderLine(*window, 4, text, 20, 300, 40);
        QVERIFY(Ink(line1) > 0);
        QVERIFY2(Ink(line2) > Ink(line1) * 1.15, "line 2 should carry clearly more ink than line 1");
        QCOMPARE(line3, line1);
        QCOMPARE(line4, line1);
    }

    void polishLettersAreGlyphs() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QImage polish = RenderLine(*window, 1, QString::fromUtf8("Zażółć gęślą jaźń"), 10, 300, 40);
        const QImage plain = RenderLine(*window, 1, "Zazolc gesla jazn", 10, 300, 40);
        // If the accented letters fell back to their plain forms, both renders would be identical.
        QVERIFY(polish != plain);

        // A character no font has shows as the replacement box, if anything.
        const QImage missing = RenderLine(*window, 1, QString(QChar(0xE000)), 100, 300, 80);
        // The letters come in pairs, accented then plain: i = 0 compares ż with z, i = 2 compares
        // ó with o.
        const QString letters = QString::fromUtf8("żzóołlćcęeśsąaźzńn");
        for (int i = 0; i < letters.size(); i += 2) {
            const QImage marked = RenderLine(*window, 1, letters.mid(i, 1), 100, 300, 80);
            const QImage base = RenderLine(*window, 1, letters.mid(i + 1, 1), 100, 300, 80);
            const QByteArray name = letters.mid(i, 1).toUtf8();
            QVERIFY2(Ink(marked) > 0, name);
            QVERIFY2(marked != base, name);
            QVERIFY2(marked != missing, name);
        }
        // The dot of ż sits above the top of z.
        const QImage zDot = RenderLine(*window, 1, QString::fromUtf8("ż"), 100, 300, 80);
        const QImage z = RenderLine(*window, 1, "z", 100, 300, 80);
        // The top row of the first band must be at least four rows higher for ż than for z.
        QVERIFY(InkBands(zDot).first().first < InkBands(z).first().first - 3);
    }

    void lineBreakStartsNewLine() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        // The break must add a second band without moving the first line.
        const auto one = InkBands(RenderLine(*window, 1, "AB", 50, 200, 40));
        QCOMPARE(one.size(), 1);
        const auto two = InkBands(RenderLine(*window, 1, "A\nB", 50, 200, 40));
        QCOMPARE(two.size(), 2);
        QCOMPARE(two[0], one[0]);
        // Both letters sit on their baselines, so the bottoms are one line spacing of the font apart.
        QFont font("Helvetica");
        font.setPixelSize(40);
        const double lineSpacing = QFontMetricsF(font).lineSpacing();
        const int spacing = two[1].second - two[0].second;
        QVERIFY2(std::abs(spacing - lineSpacing) <= 1.5 && spacing >= 40,
                 qPrintable(QString("%1 for a line spacing of %2").arg(spacing).arg(lineSpacing)));
    }

    void textStartsAtXOnBaselineYInGrey48() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QImage h = RenderLine(*window, 1, "H", 100, 300, 120);
        const auto bands = InkBands(h);
        QCOMPARE(bands.size(), 1);
        // Baseline y = 300: the last inked row of H is 299 or 300, depending on how antialiasing
        // covers the baseline.
        QVERIFY2(bands[0].second == 299 || bands[0].second == 300, qPrintable(QString::number(bands[0].second)));
        int left = kW, solid = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const QRgb pixel = h.pixel(x, y);
                if (qAlpha(pixel) > 0) left = std::min(left, x);
                if (qAlpha(pixel) == 255) {
                    ++solid;
                    QCOMPARE(QColor::fromRgba(pixel), kInk);
                }
            }
        QVERIFY(solid > 100);
        // Ink must start at x = 100 or at most 24 pixels (0.2 × 120) to the right of it, leaving
        // room for the glyph's side bearing.
        QVERIFY2(left >= 100 && left < 100 + 0.2 * 120, qPrintable(QString::number(left)));
    }

    // Tabs advance far more than any glyph: a line that starts well left of the poster still reaches it.
    void tabbedLineFromTheLeftStillShows() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        // The line starts 250 pixels left of the poster with a size of 10; after four tabs, the X
        // must start between columns 69 and 72 and end by column 78.
        const QImage image = RenderLine(*window, 1, "\t\t\t\tX", -250, 300, 10);
        int left = kW, right = -1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (qAlpha(image.pixel(x, y)) > 0) left = std::min(left, x), right = std::max(right, x);
        QVERIFY2(left >= 69 && left <= 72 && right <= 78, qPrintable(QString("ink from %1 to %2").arg(left).arg(right)));
    }

    void sizeZeroOrBelowDrawsNothing() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        // The sizes include the smallest int64, the case where negating or scaling the size
        // overflows.
        for (std::int64_t size : {std::int64_t(0), std::int64_t(-1), std::int64_t(-30),
                                  std::numeric_limits<std::int64_t>::min()}) {
            for (int line = 1; line <= 4; ++line)
                QVERIFY2(AllTransparent(RenderLine(*window, line, "Hello", 100, 300, size)),
                         qPrintable(QString("line %1 size %2").arg(line).arg(size)));
        }
    }

    void ownPictureUnscaledAboveTexts() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QImage text = RenderLine(*window, 4, "HHHH", 50, 200, 100);
        const QRect logo(60, 140, 60, 50);
        QVERIFY2(Ink(text, logo) > 60 * 50 * 255 / 10, "the text should run under the own picture");

        window->wlasny_obrazek = std::make_shared<framework::Picture>(SolidImage(60, 50, QColor(0, 0, 255)));
        window->naklejka_x = logo.x();
        window->naklejka_y = logo.y();
        const QImage poster = RenderPoster(*window);
        // A one-pixel ring around the rectangle is checked too: exactly the rectangle must be pure
        // blue, proving the picture is neither scaled nor blended.
        for (int y = logo.top() - 1; y <= logo.bottom() + 1; ++y)
            for (int x = logo.left() - 1; x <= logo.right() + 1; ++x) {
                const bool blue = poster.pixel(x, y) == qRgb(0, 0, 255);
                if (blue != logo.contains(x, y)) QFAIL(qPrintable(QString("(%1, %2)").arg(x).arg(y)));
            }
    }

    // The screen shows exactly what the export writes, over the window's background.
    void screenShowsTheExportedPoster() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        UseTemplate(*window, DetailedTemplate());
        window->TextLine(1).SetText("Zażółć gęślą jaźń");
        window->TextLine(2).SetText("Pogrubiony\ndwa wiersze");
        window->TextLine(4).SetText("Ostatni");
        QImage logo(30, 30, QImage::Format_ARGB32);
        logo.fill(QColor(0, 160, 0, 128));
        window->wlasny_obrazek = std::make_shared<framework::Picture>(logo);
        window->naklejka_x = 300;
        window->naklejka_y = 500;
        // Fixes the export name to Glimbard-54321.png.
        framework::SetRandomSource([](std::int64_t, std::int64_t) { return std::int64_t(54321); });
        window->gotowe().Push();
        const QImage exported(home.Desktop() + "/Glimbard-54321.png");
        QCOMPARE(exported.size(), QSize(kW, kH));

        QVERIFY(window->wzor().Widget()->isVisible());
        // The widget grab must match the export composited over the window background, within 2
        // levels per channel.
        const QImage screen = window->wzor().Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(screen.size(), QSize(kW, kH));
        const QImage expected = Composited(exported, kWindowBackground).convertToFormat(QImage::Format_ARGB32);
        int worst = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) worst = std::max(worst, MaxChannelDifference(screen.pixel(x, y), expected.pixel(x, y)));
        QVERIFY2(worst <= 2, qPrintable(QString("largest difference %1").arg(worst)));

        // At twice the pixel density the same poster comes out, only finer.
        QImage dense(2 * kW, 2 * kH, QImage::Format_ARGB32_Premultiplied);
        dense.setDevicePixelRatio(2);
        dense.fill(Qt::transparent);
        {
            QPainter painter(&dense);
            framework::Graphics g(painter);
            window->wzor().DrawInto(g, 0, 0);
        }
        dense.setDevicePixelRatio(1);
        const QImage reduced = dense.scaled(kW, kH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage single = RenderPoster(*window);
        const double error = MeanError(reduced, {}, single, {}, {kW, kH});
        QVERIFY2(error < 2.0, qPrintable(QString::number(error)));
    }

    // The show step parks the raw template as the backdrop; the screen must show the fitted one only.
    void backdropNeverShows() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QColor colour(200, 30, 60);
        UseTemplate(*window, SolidImage(1000, 500, colour));
        window->pokaz_wzor();
        // The grab below paints the widget, after which the backdrop must have been cleared.
        QVERIFY(window->wzor().Backdrop() != nullptr);

        int paints = 0;
        auto paint = window->wzor().Paint;
        // Wraps the existing paint function to count how often the canvas is painted.
        window->wzor().Paint = [&](framework::Canvas& canvas, framework::Graphics& g) {
            ++paints;
            paint(canvas, g);
        };
        const QImage screen = window->wzor().Widget()->grab().toImage();
        QVERIFY(window->wzor().Backdrop() == nullptr);
        // A 1000 × 500 template fits to 495 × 247, so row 246 is still template and row 247
        // onwards is background.
        QCOMPARE(QColor(screen.pixel(10, 100)), colour);
        QCOMPARE(QColor(screen.pixel(10, 246)), colour);
        // The raw 1000 x 500 picture would reach down to row 499.
        for (int y : {247, 300, 499})
            for (int x : {0, 10, 494}) QCOMPARE(QColor(screen.pixel(x, y)), kWindowBackground);

        // Painting settles: it does not keep asking for more paints.
        QTest::qWait(100);
        // Any paint that keeps scheduling another would raise the count during the further 300 ms.
        const int settled = paints;
        QTest::qWait(300);
        QCOMPARE(paints, settled);
        QVERIFY(paints <= 4);
    }

    // Shrinking averages the covered pixels; plain bilinear sampling turns fine detail into moiré.
    void largeTemplateShrinksWithoutMoire() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        // A page of 2480 × 3508 with 1-pixel black lines every 2 pixels in the top 2000 rows and
        // small text below, detail that plain bilinear sampling aliases.
        QImage page(2480, 3508, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            for (int x = 0; x < page.width(); x += 2) painter.fillRect(QRect(x, 0, 1, 2000), Qt::black);
            QFont font("Helvetica");
            font.setPixelSize(28);
            painter.setFont(font);
            painter.setPen(Qt::black);
            for (int y = 2040; y < page.height(); y += 34)
                painter.drawText(20, y, "Zaproszenie na festyn w sobotę o 15:00, wstęp wolny. Serdecznie zapraszamy!");
        }
        UseTemplate(*window, page);
        const QImage poster = RenderPoster(*window);
        // 494 × 700 is the fitted size for this page in the templateFit table.
        const QImage reference = page.scaled(494, 700, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

        QImage naive(kW, kH, QImage::Format_ARGB32_Premultiplied);
        naive.fill(Qt::transparent);
        {
            QPainter painter(&naive);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Drawn at x 0.5 like the fitted template, but with plain smooth sampling.
            painter.drawImage(QRectF(0.5, 0, 494, 700), page);
        }
        // Drawn at x 0.5: the first whole column is template column 0 or 1, depending on how the half
        // point is placed.
        const QSize compared(492, 700);
        auto best = [&](const QImage& drawn) {
            return std::min(MeanError(drawn, {1, 0}, reference, {0, 0}, compared),
                            MeanError(drawn, {1, 0}, reference, {1, 0}, compared));
        };
        const double error = best(poster);
        const double naiveError = best(naive);
        QVERIFY2(error < 3.0, qPrintable(QString::number(error)));
        // The naive draw must be over ten times worse, and never under 10 even when the fitted
        // error is near zero.
        QVERIFY2(naiveError > 10 * std::max(error, 1.0), qPrintable(QString::number(naiveError)));
    }

    void extremeValuesDraw_data() {
        using L = std::numeric_limits<qint64>;
        QTest::addColumn<qint64>("textX");
        QTest::addColumn<qint64>("textY");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("ownX");
        QTest::addColumn<qint64>("ownY");
        // Each of the five fields is swept over these values while the others keep the normal
        // values; the extra rows combine extremes.
        const qint64 values[] = {L::min(), L::min() + 1, -(qint64(1) << 31), -10000, -1, 0, 1, 494, 10000,
                                 qint64(1) << 31, L::max() - 1, L::max()};
        const qint64 normal[] = {100, 300, 30, 100, 100};
        const char* fields[] = {"text x", "text y", "size", "own x", "own y"};
        for (int field = 0; field < 5; ++field)
            for (qint64 value : values) {
                qint64 v[5];
                std::copy(std::begin(normal), std::end(normal), v);
                v[field] = value;
                // Rows are named after the field and the value, for example "size -1".
                QTest::addRow("%s %lld", fields[field], static_cast<long long>(value)) << v[0] << v[1] << v[2] << v[3] << v[4];
            }
        QTest::newRow("all min") << L::min() << L::min() << L::min() << L::min() << L::min();
        QTest::newRow("all max") << L::max() << L::max() << L::max() << L::max() << L::max();
        QTest::newRow("mixed far") << L::max() << L::min() << (qint64(1) << 31) << L::min() + 1 << L::max() - 1;
        QTest::newRow("huge text at origin") << qint64(0) << qint64(494) << qint64(10000) << qint64(-1) << qint64(494);
        QTest::newRow("2^31 everywhere") << (qint64(1) << 31) << -(qint64(1) << 31) << (qint64(1) << 31)
                                         << (qint64(1) << 31) << -(qint64(1) << 31);
    }

    void extremeValuesDraw() {
        QFETCH(qint64, textX);
        QFETCH(qint64, textY);
        QFETCH(qint64, size);
        QFETCH(qint64, ownX);
        QFETCH(qint64, ownY);
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        UseTemplate(*window, SolidImage(kW, kH, QColor(250, 250, 250)));
        for (int line = 1; line <= 4; ++line) {
            window->TextLine(line).SetText("Zażółć\ngęślą jaźń");
            window->TextX(line) = textX;
            window->TextY(line) = textY;
            window->TextSize(line) = size;
        }
        const QRgb green = qRgb(0, 200, 0);
        window->wlasny_obrazek = std::make_shared<framework::Picture>(SolidImage(40, 40, QColor(green)));
        window->naklejka_x = ownX;
        window->naklejka_y = ownY;

        QImage poster;
        {
            // Only the render runs under the cap of the current size plus 1 GiB; it is lifted
            // again before the results are checked.
            const AddressSpaceCap cap(rlim_t(1) << 30);
            poster = RenderPoster(*window);
        }
        QCoreApplication::processEvents();
        QCOMPARE(poster.size(), QSize(kW, kH));
        QVERIFY(dialogs->messages.empty());

        // What of the own picture lies on the canvas is drawn there, and nothing of it elsewhere.
        const bool visible = ownX > -40 && ownX < kW && ownY > -40 && ownY < kH;
        if (visible) {
            // The first visible pixel is the corner clamped to the poster: ownX = −1 and ownY =
            // 494 give (0, 494).
            const QPoint corner(static_cast<int>(std::max<qint64>(ownX, 0)), static_cast<int>(std::max<qint64>(ownY, 0)));
            QCOMPARE(poster.pixel(corner), green);
        } else {
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (poster.pixel(x, y) == green) QFAIL(qPrintable(QString("(%1, %2)").arg(x).arg(y)));
        }
    }
};

// QTEST_MAIN creates the application and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(RendererTest)
#include "tst_renderer.moc"
