/*
 * Tests the main window's editing controls: the arrow canvases each nudge one number, typing
 * redraws the preview, the own-picture button chooses, replaces and removes a logo, the quit
 * button asks to end, and the labels show centred text and open the site. Each test creates
 * TempHome and DialogsScope before its window, so settings, files and dialogs are its own; file
 * dialogs answer from queued paths and every message is collected. Fields flattens the 14 numbers
 * the arrows move into one array, so a test compares them all and sees that only the intended one
 * changed. Folder snapshots taken before and after prove that editing writes nothing.
 */
#include "main_window/okienko.h"
#include "support/PictureSamples.h"
#include "support/TestSupport.h"

#include "framework/widgets/Application.h"

#include <QDirIterator>
#include <QMainWindow>
#include <QtTest>

#include <array>
#include <limits>
#include <map>

using namespace testing_support;

namespace {

// The 14 numbers the arrows move: x, y, size of lines 1..4, then the own picture's x and y.
constexpr int kOwnX = 12;
// Indices 12 and 13 follow the twelve slots of the four text lines.
constexpr int kOwnY = 13;
int TextField(int line, char what) {
    return (line - 1) * 3 + (what == 'x' ? 0 : what == 'y' ? 1 : 2);
}

std::array<std::int64_t, 14> Fields(okienko& w) {
    std::array<std::int64_t, 14> fields{};
    for (int line = 1; line <= 4; ++line) {
        fields[TextField(line, 'x')] = w.TextX(line);
        fields[TextField(line, 'y')] = w.TextY(line);
        fields[TextField(line, 's')] = w.TextSize(line);
    }
    fields[kOwnX] = w.naklejka_x;
    fields[kOwnY] = w.naklejka_y;
    return fields;
}

framework::Canvas& Arrow(okienko& w, const char* name) {
    // Arrows are looked up by their control names, such as "gora1" or "prawo5".
    return w.ControlAs<framework::Canvas>(name);
}

// Runs the event loop until a round delivers no paint: whatever start-up asked to draw has been drawn.
void SettlePaints(PaintCounter& counter) {
    // Processing, delivering posted events, then processing again lets paints posted in the first
    // pass land in the same round; after 100 busy rounds it returns anyway.
    for (int round = 0; round < 100; ++round) {
        const int before = counter.paints;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (counter.paints == before) return;
    }
}

// The window on the (offscreen) screen, as the user sees it.
std::shared_ptr<okienko> ShownWindow() {
    auto window = MakeWindow();
    window->Frame()->show();
    // A window that is never exposed gives nullptr, which each caller checks with QVERIFY.
    if (!QTest::qWaitForWindowExposed(window->Frame())) return nullptr;
    return window;
}

// Where the label's text has ink: its leftmost and rightmost columns.
QPair<int, int> InkColumns(QWidget* label) {
    const QImage image = label->grab().toImage();
    // The top-left pixel is taken as the background; a label with no ink gives {width, width}, and
    // ink in columns 40 to 159 of a 200-wide image gives {40, 40}.
    const QRgb background = image.pixel(0, 0);
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) left = std::min(left, x), right = std::max(right, x);
    return {left, image.width() - 1 - right};
}

QImage OwnPictureFile(const QString& path, int width, int height, QColor colour) {
    const QImage image = SolidImage(width, height, colour);
    // A failed write yields a null image, which the test checks before using it.
    return WritePng(path, image) ? image : QImage();
}

}  // namespace

class EditingTest : public QObject {
    Q_OBJECT
private slots:
    void arrowMovesItsFieldOneStep_data() {
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("step");
        for (int line = 1; line <= 4; ++line) {
            const QString n = QString::number(line);
            // Up and left subtract 5, down and right add 5, and the size arrows move by 1; the
            // arrows numbered 5 move the own picture.
            QTest::addRow("gora%d", line) << "gora" + n << TextField(line, 'y') << -5;
            QTest::addRow("dol%d", line) << "dol" + n << TextField(line, 'y') << +5;
            QTest::addRow("lewo%d", line) << "lewo" + n << TextField(line, 'x') << -5;
            QTest::addRow("prawo%d", line) << "prawo" + n << TextField(line, 'x') << +5;
            QTest::addRow("powieksz%d", line) << "powieksz" + n << TextField(line, 's') << +1;
            QTest::addRow("pomniejsz%d", line) << "pomniejsz" + n << TextField(line, 's') << -1;
        }
        QTest::newRow("gora5") << "gora5" << kOwnY << -5;
        QTest::newRow("dol5") << "dol5" << kOwnY << +5;
        QTest::newRow("lewo5") << "lewo5" << kOwnX << -5;
        QTest::newRow("prawo5") << "prawo5" << kOwnX << +5;
    }

    void arrowMovesItsFieldOneStep() {
        QFETCH(QString, arrow);
        QFETCH(int, field);
        QFETCH(int, step);
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const auto settings = FolderSnapshot(home.SettingsFolder());
        auto expected = Fields(*window);
        framework::Canvas& canvas = Arrow(*window, arrow.toUtf8().constData());

        // The first press goes through the event, the second calls the handler directly; each must
        // add the step exactly once.
        canvas.RaiseMouseDown(3, 4);
        expected[field] += step;
        QCOMPARE(Fields(*window), expected);

        // The handler reports a completed step.
        QVERIFY(canvas.MouseDown(canvas, 0, 0));
        expected[field] += step;
        QCOMPARE(Fields(*window), expected);

        QVERIFY(dialogs->messages.empty());
        // Nudging alone never saves: the settings folder must match its earlier snapshot.
        QVERIFY(FolderSnapshot(home.SettingsFolder()) == settings);
    }

    void sizeShrinksPastZero() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        QCOMPARE(window->TextSize(1), std::int64_t(30));
        // The size starts at 30; 30 presses reach 0 and one more gives -1, so shrinking is not
        // clamped and a negative size must still render.
        for (int press = 0; press < 30; ++press) window->pomniejsz1().RaiseMouseDown(0, 0);
        QCOMPARE(window->TextSize(1), std::int64_t(0));
        window->pomniejsz1().RaiseMouseDown(0, 0);
        QCOMPARE(window->TextSize(1), std::int64_t(-1));
        RenderPoster(*window);
        window->powieksz1().RaiseMouseDown(0, 0);
        QCOMPARE(window->TextSize(1), std::int64_t(0));
    }

    // Plain 64-bit arithmetic: the far ends wrap (the sanitizer build aborts on signed overflow).
    void nudgeAtTheLimitsWraps() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        using L = std::numeric_limits<std::int64_t>;
        window->TextX(1) = L::max();
        window->prawo1().RaiseMouseDown(0, 0);
        // max + 5 wraps: max + 1 is min, so the result is min + 4; likewise min + 1 - 5 becomes
        // max - 3 and max + 1 becomes min.
        QCOMPARE(window->TextX(1), L::min() + 4);
        window->naklejka_y = L::min() + 1;
        window->gora5().RaiseMouseDown(0, 0);
        QCOMPARE(window->naklejka_y, L::max() - 3);
        window->TextSize(2) = L::max();
        window->powieksz2().RaiseMouseDown(0, 0);
        QCOMPARE(window->TextSize(2), L::min());
        // Drawing with these extreme values must neither fail nor show a message.
        RenderPoster(*window);
        QCoreApplication::processEvents();
        QVERIFY(dialogs->messages.empty());
    }

    // Seen from the canvas itself: the event loop really repaints it after a press and after typing.
    void nudgeAndTypingRepaintThePreview() {
        TempHome home;
        DialogsScope dialogs;
        const auto window = ShownWindow();
        QVERIFY(window);
        PaintCounter counter(window->wzor().Widget());
        // Start-up paints are drained first, so only paints caused by the click are counted.
        SettlePaints(counter);

        counter.paints = 0;
        QTest::mouseClick(window->dol2().Widget(), Qt::LeftButton);
        QCOMPARE(window->TextY(2), std::int64_t(355));
        QTRY_VERIFY(counter.paints > 0);

        SettlePaints(counter);
        counter.paints = 0;
        QTest::keyClick(window->tekst3().Widget(), Qt::Key_A);
        QVERIFY(QString::fromStdString(window->tekst3().Text()).contains('a'));
        QTRY_VERIFY(counter.paints > 0);
    }

    // A quick second click comes as a double-click; it is still a press, so it moves the line again.
    void doubleClickOnAnArrowNudgesTwice() {
        TempHome home;
        DialogsScope dialogs;
        const auto window = ShownWindow();
        QVERIFY(window);
        QWindow* screenWindow = window->Frame()->windowHandle();
        // The point is mapped into the frame because the events are sent to its screen window, not
        // to the arrow widget.
        const QPoint arrow = window->lewo1().Widget()->mapTo(window->Frame(), QPoint(12, 12));
        QTest::mouseDClick(screenWindow, Qt::LeftButton, {}, arrow);
        QTest::mouseRelease(screenWindow, Qt::LeftButton, {}, arrow);
        QCOMPARE(window->TextX(1), std::int64_t(100 - 2 * 5));
    }

    void textChangeRedrawsOnly() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const auto fields = Fields(*window);
        const auto settings = FolderSnapshot(home.SettingsFolder());
        // The poster must change while all 14 numbers and the settings folder stay the same.
        const QImage before = RenderPoster(*window);
        window->tekst3().SetText("Nowy tekst w trzecim wierszu");
        window->tekst_TextChange(window->tekst3());
        QCOMPARE(Fields(*window), fields);
        QVERIFY(RenderPoster(*window) != before);
        QVERIFY(FolderSnapshot(home.SettingsFolder()) == settings);
        QVERIFY(dialogs->messages.empty());
    }

    void ownPictureChosenReplacedRemoved() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        // An unusual position shows that choosing, replacing and removing the picture never moves
        // it.
        window->naklejka_x = 210;
        window->naklejka_y = -7;

        // Cancelled: nothing changes.
        window->wlasny().Push();
        QCOMPARE(dialogs->fileDialogs.size(), std::size_t(1));
        const std::vector<framework::FileType>& types = dialogs->fileDialogs[0];
        QCOMPARE(types.size(), std::size_t(2));
        QCOMPARE(types[0].name, std::string("image/jpeg"));
        QCOMPARE(types[0].extensions, std::string("jpg;jpeg"));
        QCOMPARE(types[1].name, std::string("image/png"));
        QCOMPARE(types[1].extensions, std::string("png"));
        QVERIFY(window->wlasny_obrazek == nullptr);

        // Different sizes and colours let the test tell the first picture from its replacement.
        const QImage first = OwnPictureFile(home.Path() + "/logo.png", 37, 21, QColor(10, 200, 30));
        const QImage second = OwnPictureFile(home.Path() + "/drugie.png", 64, 80, QColor(200, 10, 30));
        QVERIFY(!first.isNull() && !second.isNull());
        dialogs->fileAnswers.push_back((home.Path() + "/logo.png").toStdString());
        window->wlasny().Push();
        QVERIFY(SettleOwnPicture(*window));
        QVERIFY(window->wlasny_obrazek != nullptr);
        QCOMPARE(window->wlasny_obrazek->Image().convertToFormat(QImage::Format_ARGB32),
                 first.convertToFormat(QImage::Format_ARGB32));

        // A cancelled dialog starts no decode, so the window is not busy and keeps the very same
        // picture object.
        const framework::PicturePtr chosen = window->wlasny_obrazek;
        window->wlasny().Push();  // cancelled again
        QVERIFY(!window->OwnPictureBusy());
        QVERIFY(window->wlasny_obrazek == chosen);

        dialogs->fileAnswers.push_back((home.Path() + "/drugie.png").toStdString());
        window->wlasny().Push();
        QVERIFY(SettleOwnPicture(*window));
        QCOMPARE(window->wlasny_obrazek->Width(), std::int64_t(64));
        QCOMPARE(window->wlasny_obrazek->Height(), std::int64_t(80));
        QCOMPARE(window->naklejka_x, std::int64_t(210));
        QCOMPARE(window->naklejka_y, std::int64_t(-7));

        window->usun_logo().Push();
        QVERIFY(window->wlasny_obrazek == nullptr);
        QCOMPARE(window->naklejka_x, std::int64_t(210));
        QCOMPARE(window->naklejka_y, std::int64_t(-7));
        // Removing when there is no picture changes nothing and shows no message.
        window->usun_logo().Push();
        QVERIFY(window->wlasny_obrazek == nullptr);
        QVERIFY(dialogs->messages.empty());
    }

    // Chosen as a JPEG, remembered with the template, and back after a restart at its place.
    void jpegOwnPictureRoundTrips() {
        TempHome home;
        DialogsScope dialogs;
        const QColor green(20, 160, 60);
        QImage logo = SolidImage(40, 30, green);
        // The top 10 rows turn yellow, so the poster shows whether the picture came back the right
        // way up.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x) logo.setPixel(x, y, qRgb(230, 230, 30));  // a yellow top band
        const QString path = home.Path() + "/logo.jpg";
        QVERIFY(WriteBytes(path, JpegBytes(logo)));
        {
            auto window = MakeWindow();
            dialogs->fileAnswers.push_back(path.toStdString());
            window->wlasny().Push();
            QVERIFY(SettleOwnPicture(*window));
            QVERIFY(window->wlasny_obrazek);
            window->naklejka_x = 300;
            window->naklejka_y = 500;
            window->zapamietaj().Push();
            QVERIFY(SettleOwnPicture(*window));  // its PNG data may still be in the making
            QCOMPARE(dialogs->messages, std::vector<std::string>{"Zapamiętane!"});
        }
        // A new window in the same home reads back what the first one saved.
        auto window = MakeWindow();
        QVERIFY(SettleOwnPicture(*window));
        QVERIFY(window->wlasny_obrazek);
        QCOMPARE(window->wlasny_obrazek->Width(), std::int64_t(40));
        QCOMPARE(window->wlasny_obrazek->Height(), std::int64_t(30));
        QCOMPARE(window->naklejka_x, std::int64_t(300));
        QCOMPARE(window->naklejka_y, std::int64_t(500));

        const QImage poster = RenderPoster(*window);
        const auto near = [&](QPoint at, QColor want) {
            const QColor got = poster.pixelColor(at);
            // JPEG is lossy, so each channel may be off by up to 12; alpha must stay fully opaque.
            return std::abs(got.red() - want.red()) <= 12 && std::abs(got.green() - want.green()) <= 12 &&
                   std::abs(got.blue() - want.blue()) <= 12 && got.alpha() == 255;
        };
        // The 40 x 30 logo spans x 300 to 339 and y 500 to 529: (302, 502) lies in the yellow
        // band, the next two points in green, and x 297, x 343 and y 533 lie outside it.
        QVERIFY(near({302, 502}, QColor(230, 230, 30)));
        QVERIFY(near({337, 527}, green));
        QVERIFY(near({320, 515}, green));
        QVERIFY(!near({297, 515}, green) && !near({343, 515}, green) && !near({320, 533}, green));
    }

    void unreadableOwnPictureKeepsEarlierOne_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("plain");  // the plain message, not the one for the unexpected
        QTest::newRow("text, not a picture") << QByteArray("to nie jest obraz") << true << true;
        QTest::newRow("empty file") << QByteArray() << true << true;
        QTest::newRow("truncated PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << true << true;
        QTest::newRow("GIF") << GifBytes() << true << true;
        // The vanished file is never written, so opening it fails and a different message is
        // shown.
        QTest::newRow("file vanished") << QByteArray() << false << false;
    }
    void unreadableOwnPictureKeepsEarlierOne() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        QFETCH(bool, plain);
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const framework::PicturePtr earlier = std::make_shared<framework::Picture>(SolidImage(5, 5, Qt::blue));
        window->wlasny_obrazek = earlier;
        const QString path = home.Path() + "/zdjęcie-logo.png";
        if (exists) QVERIFY(WriteBytes(path, bytes));
        dialogs->fileAnswers.push_back(path.toStdString());

        window->wlasny().Push();
        QVERIFY(SettleOwnPicture(*window));

        // A failed load keeps the earlier picture and shows exactly one message naming the file.
        QVERIFY(window->wlasny_obrazek == earlier);
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(dialogs->messages[0]).contains(QString::fromUtf8("zdjęcie-logo.png")),
                 dialogs->messages[0].c_str());
        if (plain) QCOMPARE(dialogs->messages[0], std::string("Plik „zdjęcie-logo.png” nie jest obrazem JPEG ani PNG."));
    }

    void quitButtonEndsAtOnceWritingNothing() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        // An unsaved nudge and picture must not be written on quitting; the whole home is
        // snapshotted.
        window->lewo1().RaiseMouseDown(0, 0);
        window->wlasny_obrazek = std::make_shared<framework::Picture>(SolidImage(5, 5, Qt::blue));
        const auto files = FolderSnapshot(home.Path());
        framework::ResetRequestedQuit();

        window->koniec().Push();

        const std::optional<int> quit = framework::RequestedQuit();
        // The request is reset before and after, so no other test sees it.
        framework::ResetRequestedQuit();
        QCOMPARE(quit, std::optional<int>(0));
        QVERIFY(FolderSnapshot(home.Path()) == files);
        QVERIFY(dialogs->messages.empty());
    }

    void labels() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        QCOMPARE(window->Label1().Text(), std::string("Glimbard v.1.8"));
        QCOMPARE(window->adres_strony().Text(), std::string("www.example.org/glimbard"));
        // Both texts are centred: as much room left of the ink as right of it.
        for (framework::Label* label : {&window->Label1(), &window->adres_strony()}) {
            const auto [left, right] = InkColumns(label->Widget());
            QVERIFY2(left > 20 && std::abs(left - right) <= 3,
                     qPrintable(QString("%1: %2 left, %3 right").arg(label->Name().c_str()).arg(left).arg(right)));
        }
        window->adres_strony().RaiseMouseDown(1, 2);
        window->adres_strony().RaiseMouseDown(100, 5);
        QCOMPARE(dialogs->urls, std::vector<std::string>(2, "https://www.example.org/glimbard"));
        QVERIFY(!window->adres_strony().MouseDown(window->adres_strony(), 0, 0));
        QVERIFY(dialogs->messages.empty());

        // The desktop cannot open it: the user is told, naming the address, and the program goes on.
        dialogs->urlsOpen = false;
        // With the desktop refusing, exactly one message naming the address is shown.
        window->adres_strony().RaiseMouseDown(1, 2);
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        QVERIFY2(dialogs->messages[0].find("https://www.example.org/glimbard") != std::string::npos,
                 dialogs->messages[0].c_str());
    }
};

QTEST_MAIN(EditingTest)
#include "tst_editing.moc"
