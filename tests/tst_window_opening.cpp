// Opening the window (the folder, the template set, template 0 and its layout) and the template arrows.
#include "main_window/PictureResources.h"
#include "main_window/okienko.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <QDir>
#include <QImageReader>

#include <sys/resource.h>

using namespace testing_support;

namespace {

const std::string kPlaceholder = "Popraw tekst....";

// A template arrow pressed, and the layout it loads shown once it has been read.
void Press(okienko& window, framework::Canvas& arrow) {
    // QVERIFY inside a void helper only returns from the helper, so a failure is recorded but the
    // calling test goes on to its next line.
    arrow.RaiseMouseDown(0, 0);
    QVERIFY(SettleOwnPicture(window));
}

// Copies the recorded dialog texts into a QStringList so that QCOMPARE can print both sides when
// they differ.
QStringList Messages(const RecordingDialogs& dialogs) {
    QStringList list;
    for (const std::string& message : dialogs.messages) list << QString::fromStdString(message);
    return list;
}

// A PNG of width x height, 1 bit per pixel, every pixel black: fully valid, and tiny however large, since
// its pixel data is a run of zero bytes packed by hand (fixed-Huffman deflate, matches of 258 at distance 1).
QByteArray BlackPng(quint32 width, quint32 height) {
    // PNG stores every length, size and CRC big-endian, most significant byte first; for example
    // 8200 becomes the bytes 00 00 20 08.
    auto big32 = [](quint32 v) {
        const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                               static_cast<char>(v)};
        return QByteArray(bytes, 4);
    };
    // A chunk is the data length, then the type and data, then a CRC-32 taken over the type and
    // data only. The CRC is the reflected form with polynomial 0xedb88320, started at all ones and
    // complemented at the end.
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type, 4) + data;
        quint32 crc = 0xffffffffu;
        for (const char c : typed) {
            crc ^= static_cast<unsigned char>(c);
            // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is XORed in without a branch.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return big32(static_cast<quint32>(data.size())) + typed + big32(~crc);
    };

    // The zlib header is CMF 0x78 (deflate, 32K window) and FLG 0x01, chosen so that 0x7801 =
    // 30721 = 31 × 991 is a multiple of 31, as zlib requires.
    QByteArray deflated("\x78\x01", 2);
    // acc collects output bits from its lowest bit upward; used counts how many it holds, from 0
    // to 7, before a full byte is appended.
    quint32 acc = 0;
    int used = 0;
    // Each code bit lands at position used, so the first bit of a code takes the lowest free bit,
    // the packing deflate requires.
    auto code = [&](quint32 bits, int length) {  // Huffman codes go out most significant bit first
        for (int i = length - 1; i >= 0; --i) {
            acc |= ((bits >> i) & 1u) << used;
            if (++used == 8) {
                deflated.append(static_cast<char>(acc));
                acc = 0;
                used = 0;
            }
        }
    };
    // Each scanline is a filter-type byte followed by ceil(width / 8) bytes at 1 bit per pixel.
    // For 8200 × 8200 that is 1 + 1025 = 1026 bytes per row and 8,413,200 bytes in all.
    const quint64 total = quint64(height) * (1 + (width + 7) / 8);  // filter byte 0 + row, all zero
    code(0b110, 3);                                                  // last block (1), fixed codes (01, lsb first)
    // In the fixed code, literals 0 to 143 are 8-bit codes starting at 0x30. This one zero byte
    // must come first so the distance-1 matches have a byte to copy.
    code(0x30, 8);                                                   // literal 0
    quint64 left = total - 1;
    // A match is taken while at least 261 bytes remain, or exactly 258, so what is left after the
    // loop is below 261 and goes out as literals. For 8200 × 8200, 8,413,199 bytes give 32,609
    // matches and 77 literals.
    while (left >= 258 + 3 || left == 258) {
        // Length 258 is symbol 285, the fixed 8-bit code 0xc0 + (285 − 280) = 0xc5, and it takes
        // no extra bits.
        code(0xc5, 8);  // length 258
        // Distance code 0 is five zero bits meaning distance 1, with no extra bits, so each match
        // repeats the previous zero byte 258 times.
        code(0, 5);     // distance 1
        left -= 258;
    }
    for (; left > 0; --left) code(0x30, 8);
    // End of block is symbol 256, whose fixed code is seven zero bits.
    code(0, 7);  // end of block
    // Flushes a final partial byte; its unused high bits stay zero as padding.
    if (used) deflated.append(static_cast<char>(acc));
    // For n zero bytes, Adler-32 keeps A at 1 and adds A to B once per byte. That makes B = n mod
    // 65521, the high half, with A = 1 as the low half.
    deflated += big32(static_cast<quint32>((total % 65521) << 16 | 1));  // Adler-32 of zeros

    // IHDR holds width and height, then bit depth 1, colour type 0 (grey), and compression, filter
    // and interlace methods all 0.
    QByteArray header = big32(width) + big32(height);
    header.append("\x01\x00\x00\x00\x00", 5);  // 1 bit grey, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflated) + chunk("IEND", {});
}

// Fixture files by kind: "#rrggbb" a 4x4 PNG of that colour, "dir" a folder under that name, "garbage"
// bytes no decoder takes, "huge" a valid PNG whose picture exceeds the reader's allocation limit.
void MakeFixture(const QString& folder, const QString& row) {
    // A row reads "name=kind". name is the part before the first '=' and kind is everything after
    // it.
    const QString name = row.section('=', 0, 0);
    const QString kind = row.section('=', 1);
    const QString path = folder + "/" + name;
    // Any kind other than the three words is passed to QColor as a colour name.
    if (kind == "dir") QVERIFY(QDir().mkpath(path));
    else if (kind == "garbage") QVERIFY(WriteBytes(path, QByteArray("to nie jest obraz\x01\x02\x03", 20)));
    else if (kind == "huge") QVERIFY(WriteBytes(path, BlackPng(8200, 8200)));
    else QVERIFY(WritePng(path, SolidImage(4, 4, QColor(kind))));
}

// What an entry shows as the canvas's backdrop; none for an entry without a picture.
framework::PicturePtr Shown(const framework::PendingPicture& entry) {
    // An entry without a picture gives a null Get(); StandIn() is the picture compared against the
    // canvas backdrop below.
    const framework::ReducedPicturePtr picture = entry.Get();
    return picture ? picture->StandIn() : nullptr;
}

// Whether the window shows that entry as its backdrop once the entry's decoding (if any) has ended and
// the window has been told; only what workers handed to the window's thread runs meanwhile (a paint would
// take the backdrop away).
bool BackdropBecomes(okienko& window, const framework::PendingPicture& entry) {
    // Polls for up to 10 seconds, then gives up and reports false.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        // Only queued slot calls (MetaCall events) are delivered, the way results from worker
        // threads reach this thread, so no paint or input event is processed.
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
        // Compares pointers: the backdrop must be the very picture the entry hands out.
        if (entry.IsMade() && window.wzor().Backdrop() == Shown(entry)) return true;
        QThread::msleep(2);
    }
    return false;
}

// Gives each template number its own colour while n stays at 11 or below, e.g. n = 1 gives (30,
// 225, 67) and n = 2 gives (50, 210, 134).
QRgb TemplateColour(int n) {
    return qRgb(10 + n * 20, 240 - n * 15, (n * 67) % 256);
}

// In "#rrggbb" form, the kind MakeFixture turns into a solid PNG.
QString ColourEntry(int n) {
    return QColor(TemplateColour(n)).name();
}

}  // namespace

class WindowOpeningTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartWithEmptyHome() {
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(!QDir(home.Documents()).exists());
        auto window = MakeWindow();

        QVERIFY(QDir(home.SettingsFolder()).exists());
        QVERIFY(FolderSnapshot(home.SettingsFolder()).isEmpty());  // opening writes no file
        const std::vector<PictureGetter> builtIn = {w0, w1, w2, w3, w4};
        QCOMPARE(window->zestaw.size(), builtIn.size());
        for (std::size_t i = 0; i < builtIn.size(); ++i) {
            QVERIFY(builtIn[i]() != nullptr);
            // Identity check: each entry holds exactly the picture its built-in getter returns.
            QVERIFY(window->zestaw[i].Get()->WholePicture() == builtIn[i]());
        }
        QCOMPARE(window->AktualnyWzor(), std::int64_t(0));
        QVERIFY(window->wzor().Backdrop() == window->zestaw[0].Get()->StandIn());
        for (int line = 1; line <= 4; ++line) {
            QCOMPARE(window->TextLine(line).Text(), kPlaceholder);
            QCOMPARE(window->TextX(line), std::int64_t(80 + 20 * line));
            QCOMPARE(window->TextY(line), std::int64_t(250 + 50 * line));
            QCOMPARE(window->TextSize(line), std::int64_t(30));
        }
        QCOMPARE(window->naklejka_x, std::int64_t(100));
        QCOMPARE(window->naklejka_y, std::int64_t(100));
        // Waits for the own-picture load to finish before checking that none is set.
        QVERIFY(SettleOwnPicture(*window));
        QVERIFY(!window->wlasny_obrazek);
        QCOMPARE(Messages(*dialogs), QStringList());
    }

    // The scan probes w0.png, w1.png, ... up to the first missing number; entry colours 0 mean "none".
    void scanOfTemplateFiles_data() {
        // Each files row is "name=kind" for MakeFixture. entries gives the colour expected at each
        // entry's pixel (0, 0), 0 meaning no picture. settingsLoaded tells whether the lines got
        // the placeholder rather than the designer texts. messages counts dialogs.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<uint>>("entries");
        QTest::addColumn<bool>("builtIn");
        QTest::addColumn<bool>("settingsLoaded");
        QTest::addColumn<int>("messages");

        // w2 is missing, so only w0 and w1 enter the set; w3 is a folder, which would fail if it
        // were opened.
        QTest::newRow("w0 w1 w3: stops at the gap, w3 never opened")
            << QStringList{"w0.png=" + ColourEntry(0), "w1.png=" + ColourEntry(1), "w3.png=dir"}
            << QList<uint>{TemplateColour(0), TemplateColour(1)} << false << true << 0;
        // Without w0 no numbered file is taken, and the built-in set is used.
        QTest::newRow("only w1: the built-in set") << QStringList{"w1.png=" + ColourEntry(1)} << QList<uint>{} << true
                                                   << true << 0;
        // The white w01.png would show up as a white entry if the scan took it.
        QStringList twelve{"w01.png=#ffffff"};
        QList<uint> twelveColours;
        for (int n = 0; n < 12; ++n) {
            twelve << QString("w%1.png=%2").arg(n).arg(ColourEntry(n));
            twelveColours << TemplateColour(n);
        }
        QTest::newRow("w0 to w11, w01 ignored") << twelve << twelveColours << false << true << 0;
        // Undecodable bytes and an over-limit picture still give an entry, one holding no picture,
        // and no dialog.
        QTest::newRow("undecodable w0") << QStringList{"w0.png=garbage"} << QList<uint>{0} << false << true << 0;
        QTest::newRow("w0 beyond the allocation limit") << QStringList{"w0.png=huge"} << QList<uint>{0} << false << true
                                                        << 0;
        // A folder as w0 gives one dialog and an empty set, and the lines keep the designer texts.
        QTest::newRow("unreadable w0: opening stops") << QStringList{"w0.png=dir", "w1.png=" + ColourEntry(1)}
                                                      << QList<uint>{} << false << false << 1;
    }

    void scanOfTemplateFiles() {
        QFETCH(QStringList, files);
        QFETCH(QList<uint>, entries);
        QFETCH(bool, builtIn);
        QFETCH(bool, settingsLoaded);
        QFETCH(int, messages);

        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        for (const QString& file : files) MakeFixture(home.SettingsFolder(), file);
        auto window = MakeWindow();

        if (builtIn) {
            QCOMPARE(window->zestaw.size(), std::size_t(5));
            const std::vector<PictureGetter> pictures = {w0, w1, w2, w3, w4};
            for (std::size_t i = 0; i < pictures.size(); ++i) QVERIFY(window->zestaw[i].Get()->WholePicture() == pictures[i]());
        } else {
            QCOMPARE(window->zestaw.size(), std::size_t(entries.size()));
            for (qsizetype i = 0; i < entries.size(); ++i) {
                const framework::PicturePtr picture = Shown(window->zestaw[std::size_t(i)]);
                if (entries[i] == 0) {
                    QVERIFY2(!picture, qPrintable(QString("entry %1").arg(i)));
                } else {
                    QVERIFY2(picture, qPrintable(QString("entry %1").arg(i)));
                    // The fixture is a solid colour, so pixel (0, 0) stands for the whole picture.
                    QCOMPARE(picture->Image().pixel(0, 0), QRgb(entries[i]));
                }
            }
        }
        QCOMPARE(dialogs->messages.size(), std::size_t(messages));

        for (int line = 1; line <= 4; ++line) {
            static const char* const designerTexts[] = {"Glimbard", "przygotuj", "szybko", "glimba"};
            QCOMPARE(window->TextLine(line).Text(), settingsLoaded ? kPlaceholder : std::string(designerTexts[line - 1]));
            QCOMPARE(window->TextX(line), std::int64_t(80 + 20 * line));
        }
        QVERIFY(SettleOwnPicture(*window));
        QVERIFY(!window->wlasny_obrazek);
        // When opening stopped early there is no template 0 to check.
        if (window->zestaw.empty()) return;

        // Template 0 is shown: its picture fills the poster, or nothing is drawn when it holds none.
        QVERIFY(window->wzor().Backdrop() == Shown(window->zestaw[0]));
        const QImage poster = RenderPoster(*window);
        // The built-in pictures' contents are not checked further.
        if (builtIn) return;
        // With no backdrop, the rendered poster must match an all-transparent image of the same
        // size and format.
        if (entries[0] == 0) {
            QImage blank(poster.size(), poster.format());
            blank.fill(Qt::transparent);
            QCOMPARE(poster, blank);
        } else {
            // A single sample point, where the solid template colour is expected.
            QCOMPARE(poster.pixel(480, 650), QRgb(entries[0]));
        }
    }

    // The fixture above must be a picture the reader does decode once the limit is lifted; otherwise the
    // "beyond the allocation limit" row would only show that broken bytes give none.
    void oversizedFixtureIsAValidPicture() {
        const QByteArray png = BlackPng(8200, 8200);
        // Under 100 KiB, although the decoded image is 8200 × 8200 pixels.
        QVERIFY(png.size() < 100 * 1024);
        const int limit = QImageReader::allocationLimit();
        // 0 lifts the reader's limit; the former value is restored right after decoding so later
        // tests see it again.
        QImageReader::setAllocationLimit(0);
        QImage image = QImage::fromData(png);
        QImageReader::setAllocationLimit(limit);
        QCOMPARE(image.size(), QSize(8200, 8200));
        // The last pixel is black, so the whole run of zero data decoded.
        QCOMPARE(image.pixel(8199, 8199), qRgb(0, 0, 0));
    }

    // Reading a template of a few bytes must not reserve memory for the largest template allowed: with
    // the address space a little tight, a tiny w0.png still opens.
    void smallTemplateOpensInTightAddressSpace() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer reserves address space of its own");
#else
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        QVERIFY(WritePng(home.SettingsFolder() + "/w0.png", SolidImage(4, 4, Qt::green)));
        // On Linux, VmSize in /proc/self/status is the process's current virtual size in kB.
        QFile status("/proc/self/status");
        QVERIFY(status.open(QIODevice::ReadOnly));
        QByteArray vmSize;  // "VmSize:   123456 kB"
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:")) vmSize = line;
        // Drops "VmSize:" (7 characters), trims spaces and chops the trailing "kB".
        QByteArray kilobytes = vmSize.mid(7).trimmed();
        kilobytes.chop(3);
        bool ok = false;
        const rlim_t used = rlim_t(kilobytes.toULongLong(&ok)) * 1024;
        QVERIFY2(ok, vmSize.constData());

        rlimit former{};
        QCOMPARE(getrlimit(RLIMIT_AS, &former), 0);
        rlimit tight = former;
        // The cap is current use plus 512 MiB, but never above the former soft limit.
        tight.rlim_cur = std::min<rlim_t>(former.rlim_cur, used + rlim_t(512) * 1024 * 1024);
        QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
        auto window = MakeWindow();
        // The cap is lifted straight after opening, so the checks and later tests run without it;
        // the call's result is not checked.
        setrlimit(RLIMIT_AS, &former);

        // The first dialog text, if any, becomes the failure message.
        QVERIFY2(dialogs->messages.empty(), dialogs->messages.empty() ? "" : dialogs->messages[0].c_str());
        QCOMPARE(window->zestaw.size(), std::size_t(1));
        QVERIFY(window->zestaw[0].Get());
#endif
    }

    void arrowsStepThroughTheSetWithoutWrapping() {
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        for (int n = 0; n < 5; ++n) QVERIFY(WritePng(QString("%1/w%2.png").arg(home.SettingsFolder()).arg(n), SolidImage(4, 4, TemplateColour(n))));
        auto window = MakeWindow();
        QCOMPARE(window->zestaw.size(), std::size_t(5));

        // Remember templates 0 and 4, then type over what they show.
        window->tekst1().SetText("zero");
        window->zapamietaj().Push();
        // AktualnyWzor() returns an assignable reference, so the current template is set directly
        // without an arrow.
        window->AktualnyWzor() = 4;
        window->tekst1().SetText("cztery");
        window->zapamietaj().Push();
        window->AktualnyWzor() = 0;
        QCOMPARE(Messages(*dialogs), (QStringList{"Zapamiętane!", "Zapamiętane!"}));
        dialogs->messages.clear();
        // The snapshot lets the test show that switching templates writes no file.
        const auto before = FolderSnapshot(home.SettingsFolder());

        window->tekst1().SetText("wpisane");
        // At template 0 the left arrow does not wrap: it stays at 0 and reloads the remembered
        // text, dropping what was typed.
        Press(*window, window->lewo_wzor());
        QCOMPARE(window->AktualnyWzor(), std::int64_t(0));
        QCOMPARE(window->tekst1().Text(), std::string("zero"));

        for (int expected = 1; expected <= 4; ++expected) {
            // Raised directly rather than through Press, so BackdropBecomes can check each step
            // before anything is painted.
            window->prawo_wzor().RaiseMouseDown(0, 0);
            QCOMPARE(window->AktualnyWzor(), std::int64_t(expected));
            QVERIFY(BackdropBecomes(*window, window->zestaw[std::size_t(expected)]));
        }
        QVERIFY(SettleOwnPicture(*window));
        QCOMPARE(window->tekst1().Text(), std::string("cztery"));
        window->tekst1().SetText("wpisane");
        // At the last template the right arrow stays at 4 and reloads its remembered state.
        Press(*window, window->prawo_wzor());
        QCOMPARE(window->AktualnyWzor(), std::int64_t(4));
        QCOMPARE(window->tekst1().Text(), std::string("cztery"));
        QCOMPARE(RenderPoster(*window).pixel(480, 650), TemplateColour(4));

        // Template 3 was never remembered, so its lines fall back to the placeholder.
        Press(*window, window->lewo_wzor());
        QCOMPARE(window->AktualnyWzor(), std::int64_t(3));
        QCOMPARE(window->tekst1().Text(), kPlaceholder);

        QCOMPARE(FolderSnapshot(home.SettingsFolder()), before);  // switching writes nothing
        QCOMPARE(Messages(*dialogs), QStringList());
    }

    void neverRememberedTemplateKeepsThePositionsShownBefore() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        window->prawo1().RaiseMouseDown(0, 0);  // line 1 moved on template 0, not remembered
        const std::int64_t movedX = window->TextX(1);
        QVERIFY(movedX != 100);
        window->TextSize(3) = 44;
        window->naklejka_x = 7;
        window->tekst1().SetText("wpisane");

        // Template 1 has no remembered state: texts reset to the placeholder, while positions,
        // sizes and sticker coordinates carry over from what was shown.
        Press(*window, window->prawo_wzor());
        QCOMPARE(window->AktualnyWzor(), std::int64_t(1));
        for (int line = 1; line <= 4; ++line) QCOMPARE(window->TextLine(line).Text(), kPlaceholder);
        QCOMPARE(window->TextX(1), movedX);
        QCOMPARE(window->TextY(1), std::int64_t(300));
        QCOMPARE(window->TextSize(3), std::int64_t(44));
        QCOMPARE(window->naklejka_x, std::int64_t(7));
        QCOMPARE(window->naklejka_y, std::int64_t(100));
        QVERIFY(FolderSnapshot(home.SettingsFolder()).isEmpty());
        QCOMPARE(Messages(*dialogs), QStringList());
    }

    void ownPictureComesBackOnlyFromItsTemplate() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        // A 6 × 3 own picture is set before template 0 is remembered, so it belongs to that
        // template's state.
        window->wlasny_obrazek = std::make_shared<framework::Picture>(SolidImage(6, 3, QColor(200, 30, 90)));
        window->zapamietaj().Push();  // template 0 remembered with its own picture

        Press(*window, window->prawo_wzor());
        QVERIFY(SettleOwnPicture(*window));
        QVERIFY(!window->wlasny_obrazek);
        // Set on template 1 without being remembered, so leaving the template does not keep it.
        window->wlasny_obrazek = std::make_shared<framework::Picture>(SolidImage(2, 2, Qt::blue));  // not remembered

        Press(*window, window->lewo_wzor());
        QVERIFY(SettleOwnPicture(*window));
        QVERIFY(window->wlasny_obrazek);
        // Checked by size and corner pixel, not by pointer, since the restored picture need not be
        // the same object.
        QCOMPARE(window->wlasny_obrazek->Image().size(), QSize(6, 3));
        QCOMPARE(window->wlasny_obrazek->Image().pixel(5, 2), qRgb(200, 30, 90));

        Press(*window, window->prawo_wzor());
        QVERIFY(SettleOwnPicture(*window));
        // Template 1 has no remembered picture, so returning to it clears the own picture again.
        QVERIFY(!window->wlasny_obrazek);
    }

    void singleTemplateBothArrowsReloadIt() {
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        QVERIFY(WritePng(home.SettingsFolder() + "/w0.png", SolidImage(4, 4, Qt::green)));
        auto window = MakeWindow();
        QCOMPARE(window->zestaw.size(), std::size_t(1));
        window->tekst2().SetText("jeden");
        window->TextX(2) = 55;
        window->zapamietaj().Push();

        // With a single template, each arrow stays at 0 and reloads its remembered text and
        // position after they were overwritten.
        for (framework::Canvas* arrow : {&window->prawo_wzor(), &window->lewo_wzor()}) {
            window->tekst2().SetText("wpisane");
            window->TextX(2) = 1;
            Press(*window, *arrow);
            QCOMPARE(window->AktualnyWzor(), std::int64_t(0));
            QCOMPARE(window->tekst2().Text(), std::string("jeden"));
            QCOMPARE(window->TextX(2), std::int64_t(55));
        }
        // Only the one dialog from Push; the arrows add none.
        QCOMPARE(Messages(*dialogs), QStringList{"Zapamiętane!"});
    }
};

// QTEST_MAIN creates the application object and runs every private slot; the .moc include is
// needed because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(WindowOpeningTest)
#include "tst_window_opening.moc"
