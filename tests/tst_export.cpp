/*
 * Tests the poster export that pushing gotowe starts. A good export leaves exactly one file on the
 * Desktop, with a five-digit random number in its name, and leaves the window state and the
 * settings folder unchanged. When no free name turns up, drawing fails or the Desktop cannot hold
 * a file, the only result is the support message. ScriptedRandom replaces the random source so
 * that names can be predicted, and cleanup removes it after every test. One test reruns this
 * executable as a child under strace, where ChildMain does the export and prints its dialog
 * messages.
 */
#include "main_window/okienko.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include "framework/Exceptions.h"
#include "framework/files/Random.h"
#include "framework/pictures/PendingPicture.h"
#include "framework/pictures/Picture.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QtTest>

#include <cstdio>
#include <deque>
#include <limits>
#include <set>
#include <map>

using namespace testing_support;

namespace {

// The whole and only dialog every failed export must show; tests compare it exactly, so any change
// of wording has to be made here too.
const std::string kSupportMessage = "Jeżeli błąd będzie się powtarzał wyślij wiadomość na adres pomoc@example.org";

// Numbers the export draws come from this list; past its end the last one repeats. Remembers the bounds.
struct ScriptedRandom {
    // Must hold at least one number before the first draw, because the source reads front()
    // without checking.
    std::deque<std::int64_t> numbers;
    // Counts every call, so a test can see how many retries were made: one taken name with {12345,
    // 12345, 23456} gives 3.
    int draws = 0;
    // The bounds of the latest call only; earlier calls are overwritten.
    std::int64_t low = 0, high = 0;
    // The installed lambda captures this, so the object has to outlive every draw; cleanup unsets
    // the source before the next test.
    void Install() {
        framework::SetRandomSource([this](std::int64_t l, std::int64_t h) {
            ++draws;
            low = l;
            high = h;
            const std::int64_t n = numbers.front();
            // Keeping the last element makes it repeat forever: {12345} answers 12345 to every
            // draw, which is how noFreeNameWritesNothing uses up every try.
            if (numbers.size() > 1) numbers.pop_front();
            return n;
        });
    }
};

// All the window state an export could touch.
struct WindowState {
    std::vector<std::int64_t> numbers;
    std::vector<std::string> texts;
    // Compared by address, so replacing the picture, even with one of equal pixels, counts as a
    // change.
    const void* ownPicture;
    // Only the count of zestaw is compared, not the templates themselves.
    std::size_t templates;

    explicit WindowState(okienko& w) : ownPicture(w.wlasny_obrazek.get()), templates(w.zestaw.size()) {
        for (int line = 1; line <= 4; ++line) {
            numbers.insert(numbers.end(), {w.TextX(line), w.TextY(line), w.TextSize(line)});
            texts.push_back(w.TextLine(line).Text());
        }
        numbers.insert(numbers.end(), {w.naklejka_x, w.naklejka_y, w.AktualnyWzor()});
    }
    // The defaulted equality compares every member in turn, so one before/after check covers all
    // the state above.
    bool operator==(const WindowState&) const = default;
};

// A poster with something in every layer, and with transparent parts.
void Decorate(okienko& window) {
    // A translucent page (alpha 160) placed first and selected by AktualnyWzor, so the exported
    // file must keep partial transparency.
    QImage page(600, 900, QImage::Format_ARGB32_Premultiplied);
    page.fill(QColor(30, 120, 200, 160));
    window.zestaw.insert(window.zestaw.begin(),
                         framework::PendingPicture::Ready(std::make_shared<framework::Picture>(page)));
    window.AktualnyWzor() = 0;
    window.TextLine(1).SetText("Zażółć gęślą jaźń");
    window.TextLine(2).SetText("Festyn\nw sobotę");
    window.wlasny_obrazek = std::make_shared<framework::Picture>(SolidImage(50, 40, QColor(250, 20, 20)));
    window.naklejka_x = 400;
    window.naklejka_y = 20;
}

// A child that exports one poster into the Desktop of its HOME and prints what it said.
int ChildMain(const QString& scenario, int argc, char** argv) {
    // Any other scenario ends with 3, so a wrong child setup shows up as a nonzero exit code in
    // the parent.
    if (scenario != "export") return 3;
    QApplication app(argc, argv);
    DialogsScope dialogs;
    auto window = MakeWindow();
    window->gotowe().Push();
    // Each message gets one newline more; the parent expects exactly the message, which has its
    // own inner newline, then "\n".
    for (const std::string& message : dialogs->messages) std::printf("%s\n", message.c_str());
    return 0;
}

}  // namespace

class ExportTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, failing ones included, so no later test can draw through a
    // ScriptedRandom that is already gone.
    void cleanup() { framework::SetRandomSource(nullptr); }

    void writesPosterOnCreatedDesktop() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        Decorate(*window);
        // The Desktop does not exist yet, so the export must create it.
        QVERIFY(!QFileInfo::exists(home.Desktop()));
        const auto settingsBefore = FolderSnapshot(home.SettingsFolder());
        const WindowState stateBefore(*window);

        window->gotowe().Push();

        // Hidden entries are listed too, so a leftover temporary file would make the count 2 and
        // fail.
        const QStringList files = QDir(home.Desktop()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(files.size(), 1);
        const QString name = files.first();
        // Five digits match the 10000 to 99999 bounds checked in numberIsDrawnFromFullRange.
        QVERIFY2(QRegularExpression("^Glimbard-\\d{5}\\.png$").match(name).hasMatch(), qPrintable(name));
        QCOMPARE(dialogs->messages, std::vector<std::string>{"Zapisano na pulpicie...\n" + name.toStdString()});

        const QImage file(home.Desktop() + "/" + name);
        // 495 by 700 is the size of the wzor canvas, not the 600 by 900 of the template page.
        QCOMPARE(file.size(), QSize(495, 700));
        QVERIFY(file.hasAlphaChannel());
        const QImage poster = RenderPoster(*window);
        // Both sides are converted to one format so that pixels are compared, not storage formats.
        QCOMPARE(file.convertToFormat(QImage::Format_ARGB32), poster.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(qAlpha(file.pixel(5, 690)), 0);  // beside the template nothing is drawn

        QVERIFY(WindowState(*window) == stateBefore);
        QVERIFY(FolderSnapshot(home.SettingsFolder()) == settingsBefore);
    }

    // Checks the bounds given to the source and shows that both end values give a name.
    void numberIsDrawnFromFullRange() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        ScriptedRandom random;
        // The second push on the same window draws 99999, and the sorted listing must hold both
        // extremes.
        random.numbers = {10000};
        random.Install();
        window->gotowe().Push();
        QCOMPARE(random.low, std::int64_t(10000));
        QCOMPARE(random.high, std::int64_t(99999));
        random.numbers = {99999};
        window->gotowe().Push();
        QCOMPARE(QDir(home.Desktop()).entryList(QDir::Files, QDir::Name),
                 QStringList({"Glimbard-10000.png", "Glimbard-99999.png"}));
    }

    void takenNameIsNeverReplaced_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("earlier poster") << "poster";
        QTest::newRow("folder of that name") << "folder";
        // Looks free to the check (it leads nowhere), as a name taken just after the check would: only
        // the write itself can tell.
        QTest::newRow("link to nowhere") << "link";
    }
    // The first two draws collide with the taken name and the third is free; exactly three draws
    // means each collision costs one draw and nothing is drawn after success.
    void takenNameIsNeverReplaced() {
        QFETCH(QString, kind);
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        QVERIFY(QDir().mkpath(home.Desktop()));
        const QString taken = home.Desktop() + "/Glimbard-12345.png";
        if (kind == "folder") QVERIFY(QDir().mkpath(taken + "/inside"));
        else if (kind == "link") QVERIFY(QFile::link(home.Path() + "/nowhere", taken));
        else QVERIFY(WritePng(taken, SolidImage(10, 10, Qt::red)));
        // After the new poster is removed, this must match again, so the taken entry is neither
        // replaced nor altered.
        const auto before = FolderSnapshot(home.Desktop());

        ScriptedRandom random;
        random.numbers = {12345, 12345, 23456};
        random.Install();
        window->gotowe().Push();

        QCOMPARE(random.draws, 3);
        QCOMPARE(dialogs->messages, std::vector<std::string>{"Zapisano na pulpicie...\nGlimbard-23456.png"});
        auto after = FolderSnapshot(home.Desktop());
        // remove returns how many entries went; 1 means the new poster is a single entry with the
        // expected name.
        QVERIFY(after.remove("Glimbard-23456.png") == 1);
        QVERIFY(after == before);
    }

    // With 12345 repeated, every try collides; the test only asks for more than one draw, not for
    // a given retry limit.
    void noFreeNameWritesNothing() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        QVERIFY(QDir().mkpath(home.Desktop()));
        QVERIFY(WritePng(home.Desktop() + "/Glimbard-12345.png", SolidImage(10, 10, Qt::red)));
        const auto before = FolderSnapshot(home.Desktop());
        ScriptedRandom random;
        random.numbers = {12345};
        random.Install();

        window->gotowe().Push();

        QVERIFY(random.draws > 1);
        QCOMPARE(dialogs->messages, std::vector<std::string>{kSupportMessage});
        QVERIFY(FolderSnapshot(home.Desktop()) == before);
    }

    void failureWhileDrawingWritesNothing() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        Decorate(*window);
        QVERIFY(QDir().mkpath(home.Desktop()));
        const auto before = FolderSnapshot(home.Desktop());
        // The original Paint is kept and wrapped, so the throw comes after most of the poster is
        // drawn and nothing partial may reach the Desktop.
        const auto paint = window->wzor().Paint;
        window->wzor().Paint = [paint](framework::Canvas& canvas, framework::Graphics& g) {
            paint(canvas, g);  // most of the poster is there already
            throw framework::IOException("przerwane rysowanie");
        };

        window->gotowe().Push();

        QCOMPARE(dialogs->messages, std::vector<std::string>{kSupportMessage});
        QVERIFY(FolderSnapshot(home.Desktop()) == before);
    }

    // The whole Int64 range, in either order, with no overflow on the way (the sanitizer build aborts on one).
    void randomNumbersCoverTheWholeRange() {
        using L = std::numeric_limits<std::int64_t>;
        // A normal range, a single value, the top two values, the bottom two, the full range and a
        // reversed pair; the check accepts any order of the bounds.
        const std::pair<std::int64_t, std::int64_t> ranges[] = {
            {10000, 99999}, {5, 5}, {L::max() - 1, L::max()}, {L::min(), L::min() + 1}, {L::min(), L::max()}, {7, -7}};
        for (const auto& [low, high] : ranges)
            for (int draw = 0; draw < 50; ++draw) {
                const std::int64_t n = framework::RandomInRange(low, high);
                QVERIFY(n >= std::min(low, high) && n <= std::max(low, high));
            }
        std::set<std::int64_t> top;
        // With two possible values, 64 uniform draws miss one of them with chance 2^-63, so a
        // missing end points to a biased draw.
        for (int draw = 0; draw < 64; ++draw) top.insert(framework::RandomInRange(L::max() - 1, L::max()));
        QCOMPARE(top.size(), std::size_t(2));  // both ends come up
    }

    // Permission bits do not stop root, so the Desktop is made a regular file: nothing can go in it.
    void unwritableDesktopShowsSupportMessage() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        // With a regular file in its place, neither creating the folder nor writing into it can
        // work. The snapshot of the whole home checks that nothing was left anywhere else.
        QVERIFY(WriteBytes(home.Desktop(), "not a folder"));
        const auto homeBefore = FolderSnapshot(home.Path());
        const WindowState stateBefore(*window);
        ScriptedRandom random;
        random.numbers = {12345};
        random.Install();

        window->gotowe().Push();

        QCOMPARE(dialogs->messages, std::vector<std::string>{kSupportMessage});
        QVERIFY(FolderSnapshot(home.Path()) == homeBefore);
        QVERIFY(WindowState(*window) == stateBefore);
    }

    // A file system that cannot rename without replacing (strace makes renameat2 say so): the poster is
    // put in place by a hard link, and the file it was written to goes; nothing hidden stays behind.
    void hardLinkedPosterLeavesNoTemporaryFile() {
        // Without strace, renameat2 failures cannot be injected, so the test is skipped.
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed");
        TempHome home;
        const QString trace = home.Path() + "/trace";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GLIMBARD_TEST_CHILD", "export");
        child.setProcessEnvironment(environment);
        // -f follows child processes, -qq hides attach messages, -o writes the trace file. Only
        // renameat2 and link are traced, and every renameat2 is made to fail with EINVAL.
        child.start(strace, {"-f", "-qq", "-o", trace, "-e", "trace=renameat2,link", "-e",
                             "inject=renameat2:error=EINVAL", QCoreApplication::applicationFilePath()});
        // Waits up to 120 seconds; the exit code and output are read only after the child is done.
        QVERIFY(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        QCOMPARE(child.exitCode(), 0);

        const QStringList files = QDir(home.Desktop()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(files.size(), 1);
        const QString name = files.first();
        QVERIFY2(QRegularExpression("^Glimbard-\\d{5}\\.png$").match(name).hasMatch(), qPrintable(name));
        QCOMPARE(output, "Zapisano na pulpicie...\n" + name + "\n");
        // The file must decode to a full-size image, not just exist.
        QCOMPARE(QImage(home.Desktop() + "/" + name).size(), QSize(495, 700));
        // The way taken was the link's.
        const QString calls = QString::fromUtf8(ReadBytes(trace));
        // strace prints paths in quotes; this matches a link from a .tmp path to the final name
        // that returned 0.
        QVERIFY2(QRegularExpression("link\\(\"[^\"]*\\.tmp\", \"[^\"]*/" + QRegularExpression::escape(name) + "\"\\) = 0")
                     .match(calls).hasMatch(),
                 qPrintable(calls));
    }
};

GLIMBARD_TEST_MAIN_WITH_CHILDREN(ExportTest, ChildMain)
#include "tst_export.moc"
