// Regenerates the bitmaps bundled with the poster editor: the arrow and
// text-size buttons, the Glimba logo and the five built-in poster templates.
//
//   image_generator <output-dir>
//
// Runs headless: the offscreen platform is selected unless the caller chose
// another, because text rendering needs a QGuiApplication but no display.

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <cstdio>
#include <functional>

namespace {

// Button palette shared by the arrow and plus/minus symbols.
const QColor kButtonFill(0x5B, 0x7F, 0xA6);
const QColor kButtonEdge(0x46, 0x66, 0x8A);
const QColor kGlyph(Qt::white);
constexpr int kButtonSize = 25;

// Encodes both ways Qt offers maximum compression and keeps the smaller
// result: on Qt 6.4 setCompression(9) leaves the data almost raw while
// quality 0 deflates fully, and other Qt versions may differ. The templates
// are bundled and decoded at start-up, so every byte counts.
bool savePng(const QImage &image, const QString &path)
{
    QByteArray viaCompression;
    {
        QBuffer buffer(&viaCompression);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(9);
        if (!writer.write(image))
            return false;
    }
    QByteArray viaQuality;
    {
        QBuffer buffer(&viaQuality);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG", 0))
            return false;
    }
    const QByteArray &best =
        viaQuality.size() < viaCompression.size() ? viaQuality : viaCompression;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(best) == best.size();
}

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The flat rounded square every small button starts from.
void paintButtonBase(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kButtonEdge, 1.0));
    p.setBrush(kButtonFill);
    p.drawRoundedRect(QRectF(0.5, 0.5, kButtonSize - 1, kButtonSize - 1), 5, 5);
}

// Draws an upward arrow and rotates it, so all four directions share one shape.
QImage arrowButton(qreal degrees)
{
    QImage image = transparentImage(kButtonSize, kButtonSize);
    QPainter p(&image);
    paintButtonBase(p);

    const QPolygonF up{{12.5, 5.0},  {19.5, 12.5}, {15.0, 12.5}, {15.0, 20.0},
                       {10.0, 20.0}, {10.0, 12.5}, {5.5, 12.5}};
    QTransform turn;
    turn.translate(12.5, 12.5);
    turn.rotate(degrees);
    turn.translate(-12.5, -12.5);

    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawPolygon(turn.map(up));
    return image;
}

QImage signButton(bool withVerticalBar)
{
    QImage image = transparentImage(kButtonSize, kButtonSize);
    QPainter p(&image);
    paintButtonBase(p);

    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawRoundedRect(QRectF(6.0, 11.0, 13.0, 3.0), 1.0, 1.0);
    if (withVerticalBar)
        p.drawRoundedRect(QRectF(11.0, 6.0, 3.0, 13.0), 1.0, 1.0);
    return image;
}

// Maker's logo: three overlapping discs as the mark, then the name.
QImage logo()
{
    QImage image = transparentImage(193, 55);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setPen(Qt::NoPen);
    const struct { QPointF centre; QColor colour; } discs[] = {
        {{19.0, 21.0}, QColor(0x2A, 0x9D, 0x8F, 225)},
        {{33.0, 21.0}, QColor(0xE7, 0x6F, 0x51, 225)},
        {{26.0, 34.0}, QColor(0xE9, 0xC4, 0x6A, 225)},
    };
    for (const auto &disc : discs) {
        p.setBrush(disc.colour);
        p.drawEllipse(disc.centre, 11.0, 11.0);
    }

    QFont font;
    font.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    font.setPixelSize(40);
    font.setBold(true);
    const QFontInfo info(font);
    if (!info.family().contains(QLatin1String("Nimbus"), Qt::CaseInsensitive)
        && !info.family().contains(QLatin1String("Helvetica"), Qt::CaseInsensitive))
        std::fprintf(stderr, "warning: logo font resolved to %s\n",
                     qPrintable(info.family()));

    // Centre the word on its ink, not on the font's line box, so the
    // descender of "g" does not push it off balance.
    const QString word = QStringLiteral("glimba");
    const QFontMetricsF metrics(font);
    const QRectF ink = metrics.tightBoundingRect(word);
    const qreal left = 52.0;
    const qreal baseline = (55.0 - ink.height()) / 2.0 - ink.top();
    p.setFont(font);
    p.setPen(QColor(0x2F, 0x3E, 0x4E));
    p.drawText(QPointF(left - ink.left(), baseline), word);
    return image;
}

// Templates are painted on an opaque surface so the PNG carries no alpha.
QImage posterCanvas(int width, int height, const std::function<void(QPainter &)> &paint)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return image;
}

// w0: warm paper with a double terracotta frame; exactly the canvas size.
QImage templateFrame()
{
    return posterCanvas(495, 700, [](QPainter &p) {
        QLinearGradient paper(0, 0, 0, 700);
        paper.setColorAt(0.0, QColor(0xFB, 0xF6, 0xEC));
        paper.setColorAt(1.0, QColor(0xF2, 0xE4, 0xD0));
        p.fillRect(0, 0, 495, 700, paper);

        const QColor terracotta(0xC8, 0x71, 0x4E);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(terracotta, 6));
        p.drawRect(QRectF(20, 20, 455, 660));
        p.setPen(QPen(terracotta, 1.5));
        p.drawRect(QRectF(32, 32, 431, 636));

        // Small diamonds pinning the inner frame's corners.
        p.setPen(Qt::NoPen);
        p.setBrush(terracotta);
        for (const QPointF c : {QPointF(32, 32), QPointF(463, 32),
                                QPointF(32, 668), QPointF(463, 668)}) {
            p.drawPolygon(QPolygonF{{c.x(), c.y() - 7}, {c.x() + 7, c.y()},
                                    {c.x(), c.y() + 7}, {c.x() - 7, c.y()}});
        }

        // A thin rule above and below leaves the middle free for a headline.
        p.setBrush(QColor(0xC8, 0x71, 0x4E, 140));
        p.drawRect(QRectF(140, 110, 215, 3));
        p.drawRect(QRectF(140, 587, 215, 3));
    });
}

// w1: landscape with a teal band and an amber stripe down the left side.
QImage templateStripeBand()
{
    return posterCanvas(1000, 500, [](QPainter &p) {
        p.fillRect(0, 0, 1000, 500, QColor(0xEE, 0xF6, 0xF3));

        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1F, 0x6F, 0x6B));
        p.drawPolygon(QPolygonF{{0, 0}, {230, 0}, {170, 500}, {0, 500}});
        p.setBrush(QColor(0xF2, 0xB1, 0x34));
        p.drawPolygon(QPolygonF{{245, 0}, {265, 0}, {205, 500}, {185, 500}});
        p.setBrush(QColor(0x1F, 0x6F, 0x6B, 90));
        p.drawPolygon(QPolygonF{{280, 0}, {288, 0}, {228, 500}, {220, 500}});

        // Echo of the band along the bottom-right edge.
        p.setBrush(QColor(0xCF, 0xE6, 0xDF));
        p.drawRect(QRectF(300, 450, 700, 50));
        p.setBrush(QColor(0xF2, 0xB1, 0x34));
        p.drawRect(QRectF(300, 444, 700, 6));
    });
}

// w2: square with overlapping pastel discs gathered at the corners.
QImage templateCircles()
{
    return posterCanvas(800, 800, [](QPainter &p) {
        p.fillRect(0, 0, 800, 800, QColor(0xF6, 0xF2, 0xFB));

        p.setPen(Qt::NoPen);
        const struct { QPointF c; qreal r; QColor colour; } discs[] = {
            {{40, 60}, 230, QColor(0xC9, 0xB6, 0xE4, 150)},
            {{210, -30}, 150, QColor(0xF4, 0xAC, 0xB7, 140)},
            {{-40, 260}, 120, QColor(0x9F, 0xD8, 0xE8, 150)},
            {{780, 760}, 250, QColor(0x9F, 0xD8, 0xE8, 150)},
            {{580, 850}, 160, QColor(0xC9, 0xB6, 0xE4, 150)},
            {{860, 530}, 130, QColor(0xF4, 0xAC, 0xB7, 140)},
            {{700, 110}, 55, QColor(0xF4, 0xAC, 0xB7, 120)},
            {{110, 700}, 40, QColor(0xC9, 0xB6, 0xE4, 120)},
        };
        for (const auto &d : discs) {
            p.setBrush(d.colour);
            p.drawEllipse(d.c, d.r, d.r);
        }

        // Outline rings add depth without filling the text area.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x8E, 0x7C, 0xC3, 160), 3));
        p.drawEllipse(QPointF(700, 110), 80, 80);
        p.drawEllipse(QPointF(110, 700), 62, 62);
    });
}

// w3: tall poster with navy, coral and yellow triangles at top and bottom.
QImage templateGeometric()
{
    return posterCanvas(768, 1024, [](QPainter &p) {
        p.fillRect(0, 0, 768, 1024, QColor(0xEE, 0xF4, 0xFB));

        const QColor navy(0x23, 0x39, 0x5B);
        const QColor coral(0xE8, 0x68, 0x5A);
        const QColor yellow(0xF4, 0xC9, 0x5D);
        const QColor sky(0xA9, 0xC8, 0xE8);

        p.setPen(Qt::NoPen);
        auto tri = [&p](const QColor &c, QPointF a, QPointF b, QPointF d) {
            p.setBrush(c);
            p.drawPolygon(QPolygonF{a, b, d});
        };
        tri(sky, {0, 0}, {520, 0}, {0, 300});
        tri(navy, {0, 0}, {330, 0}, {0, 230});
        tri(yellow, {768, 0}, {768, 260}, {560, 0});
        tri(coral, {390, 0}, {560, 0}, {475, 110});

        tri(sky, {768, 1024}, {248, 1024}, {768, 724});
        tri(navy, {768, 1024}, {438, 1024}, {768, 794});
        tri(coral, {0, 1024}, {0, 780}, {230, 1024});
        tri(yellow, {260, 1024}, {380, 1024}, {320, 930});

        // Small dot grid as a quiet accent at the side.
        p.setBrush(QColor(0x23, 0x39, 0x5B, 110));
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 4; ++col)
                p.drawEllipse(QPointF(640 + col * 24, 420 + row * 24), 4, 4);
    });
}

// w4: sunset gradient with a sun at the top and stripes near the bottom.
QImage templateSunset()
{
    return posterCanvas(600, 900, [](QPainter &p) {
        QLinearGradient sky(0, 0, 0, 900);
        sky.setColorAt(0.00, QColor(0xF7, 0x9E, 0x86));
        sky.setColorAt(0.28, QColor(0xFF, 0xF1, 0xE6));
        sky.setColorAt(0.72, QColor(0xFF, 0xF1, 0xE6));
        sky.setColorAt(1.00, QColor(0xB5, 0xD6, 0xD6));
        p.fillRect(0, 0, 600, 900, sky);

        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xD1, 0x66, 200));
        p.drawEllipse(QPointF(300, 95), 62, 62);
        p.setBrush(QColor(0xFF, 0xD1, 0x66, 90));
        p.drawEllipse(QPointF(300, 95), 86, 86);

        const QColor stripes[] = {QColor(0x3D, 0x5A, 0x80), QColor(0x98, 0xC1, 0xD9),
                                  QColor(0xEE, 0x6C, 0x4D)};
        qreal y = 760;
        for (const QColor &c : stripes) {
            p.fillRect(QRectF(0, y, 600, 14), c);
            y += 22;
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output-dir>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    const struct { const char *name; std::function<QImage()> make; } outputs[] = {
        {"s_gora.png", [] { return arrowButton(0); }},
        {"s_prawo.png", [] { return arrowButton(90); }},
        {"s_dol.png", [] { return arrowButton(180); }},
        {"s_lewo.png", [] { return arrowButton(270); }},
        {"t_plus.png", [] { return signButton(true); }},
        {"t_minus.png", [] { return signButton(false); }},
        {"male250x50.png", logo},
        {"w0.png", templateFrame},
        {"w1.png", templateStripeBand},
        {"w2.png", templateCircles},
        {"w3.png", templateGeometric},
        {"w4.png", templateSunset},
    };

    int failures = 0;
    for (const auto &o : outputs) {
        const QString path = out.filePath(QString::fromLatin1(o.name));
        if (!savePng(o.make(), path)) {
            std::fprintf(stderr, "failed to write %s\n", qPrintable(path));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
