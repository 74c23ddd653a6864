// Loading a template's remembered layout: the round trip, the three independent blocks and what each
// failure leaves, the strict reading of integer files, and the folder's lock: nothing is shown that a save
// has half written, the window never waits for the folder or its recovery, and nothing the user does is
// lost to a layout on its way.
#include "framework/files/FileTransaction.h"
#include "framework/files/FolderLock.h"
#include "framework/widgets/Text.h"
#include "main_window/okienko.h"
#include "poster_editor/SettingsStore.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "support/TwoLayouts.h"

#include <QtTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>
#include <QProcess>
#include <QStandardPaths>

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using namespace testing_support;

namespace {

const std::string kPlaceholder = "Popraw tekst....";

// The twelve line numbers in file order: x1..x4, y1..y4, sizes 1..4.
std::int64_t& LineNumber(okienko& window, int index) {
    const int line = index % 4 + 1;
    if (index < 4) return window.TextX(line);
    if (index < 8) return window.TextY(line);
    return window.TextSize(line);
}

const std::string kSavedTexts[4] = {"Raz", "Dwa", "Trzy", "Cztery"};
const std::string kFormerTexts[4] = {"a", "b", "c", "d"};
std::int64_t SavedNumber(int index) { return 11 + index; }
std::int64_t FormerNumber(int index) { return -1 - index; }
constexpr std::int64_t kSavedSticker[2] = {41, 42};
constexpr std::int64_t kFormerSticker[2] = {-13, -14};
const QColor kSavedPictureColour(10, 160, 70);

// Template 0 remembered with known values, then every field changed in the window, so a reload shows
// exactly which values came from the files and which stayed.
struct RememberedTemplate {
    TempHome home;
    DialogsScope dialogs;
    std::shared_ptr<okienko> window = MakeWindow();

    RememberedTemplate() {
        for (int line = 1; line <= 4; ++line) window->TextLine(line).SetText(kSavedTexts[line - 1]);
        for (int i = 0; i < 12; ++i) LineNumber(*window, i) = SavedNumber(i);
        window->naklejka_x = kSavedSticker[0];
        window->naklejka_y = kSavedSticker[1];
        window->wlasny_obrazek = std::make_shared<framework::Picture>(SolidImage(5, 4, kSavedPictureColour));
        window->zapamietaj().Push();

        for (int line = 1; line <= 4; ++line) window->TextLine(line).SetText(kFormerTexts[line - 1]);
        for (int i = 0; i < 12; ++i) LineNumber(*window, i) = FormerNumber(i);
        window->naklejka_x = kFormerSticker[0];
        window->naklejka_y = kFormerSticker[1];
        window->wlasny_obrazek = std::make_shared<framework::Picture>(SolidImage(2, 2, Qt::red));
    }
    QString File(const QString& key) const { return home.SettingsFolder() + "/w0" + key; }
    // At template 0 it reloads template 0; the own picture comes from a worker.
    void Reload() {
        window->lewo_wzor().RaiseMouseDown(0, 0);
        QVERIFY(SettleOwnPicture(*window));
    }
};

const QString kSaveChild = QStringLiteral(GLIMBARD_SAVE_CHILD);
const std::string kUnfinishedMessage =
    "Nie udało się dokończyć wcześniejszego zapisu wyglądu. Pokazano teksty wzoru bez zapamiętanego wyglądu.";

// A process of ours on the same settings folder: the save child, or this test as a child (the scenario in
// GLIMBARD_TEST_CHILD), optionally under strace.
class Child {
public:
    Child(const TempHome& home, const QString& program, const QStringList& arguments, const QString& scenario = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.Path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        if (!scenario.isEmpty()) environment.insert("GLIMBARD_TEST_CHILD", scenario);
        process_.setProcessEnvironment(environment);
        process_.start(program, arguments);
    }
    ~Child() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(60000)) process_.kill();
        process_.waitForFinished();
    }
    QByteArray Line() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(60000)) return "no answer";
        return process_.readLine().trimmed();
    }
    void Say(const QByteArray& line) {
        process_.write(line + "\n");
        process_.waitForBytesWritten(60000);
    }
    // Every line it still says, once it has ended.
    QByteArrayList Rest() {
        process_.waitForFinished(120000);
        QByteArrayList lines = process_.readAllStandardOutput().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

private:
    QProcess process_;
};

QStringList Strace(const QString& inject, const QString& program) {
    return {"-f", "-qq", "-o", "/dev/null", "-e", "inject=rename:" + inject, program};
}

// Template 0's value files (their bytes), for what a step must leave as it was.
QMap<QString, QByteArray> ValueFiles(const TempHome& home) {
    QMap<QString, QByteArray> files = FolderSnapshot(home.SettingsFolder());
    files.removeIf([](const auto& entry) { return !entry.key().startsWith("w0."); });
    return files;
}

// Child scenario: a start on a folder whose earlier save cannot be finished (strace fails every rename);
// says what the window shows after the start and after a reload, then tries to remember it, and says the
// messages shown.
int StartOverUnfinishedSave() {
    DialogsScope dialogs;
    auto window = MakeWindow();
    const auto shown = [&window] {
        if (!SettleOwnPicture(*window)) return "busy";
        for (int line = 1; line <= 4; ++line)
            if (window->TextLine(line).Text() != kPlaceholder) return "remembered";
        return window->wlasny_obrazek ? "picture" : "placeholder";
    };
    std::printf("%s\n", shown());
    window->lewo_wzor().RaiseMouseDown(0, 0);
    std::printf("%s\n", shown());
    window->zapamietaj().Push();
    SettleOwnPicture(*window);
    for (const std::string& message : dialogs->messages) std::printf("message %s\n", message.c_str());
    return 0;
}

int ChildMain(const QString& scenario, int argc, char** argv) {
    QApplication application(argc, argv);
    if (scenario == "start-over-unfinished") return StartOverUnfinishedSave();
    return 3;
}

// Sets how long loads wait for the folder, for the life of the object.
struct LoadingPatience {
    explicit LoadingPatience(std::chrono::milliseconds patience) { settings_testing::SetLoadingPatience(patience); }
    ~LoadingPatience() { settings_testing::SetLoadingPatience(kLoadingPatience); }
};

// The journals in the settings folder.
QStringList Journals(const TempHome& home) {
    return QDir(home.SettingsFolder()).entryList({"*.journal"}, QDir::Files | QDir::Hidden | QDir::System);
}

// Journals such as finished saves of an earlier version may leave: forward, each naming a value file whose
// temporary file is gone, so that the recovery concludes every one.
bool PlantJournals(const TempHome& home, int count) {
    static const char* const files[] = {"w0.tekst1", "w0.tekst2_x", "w0.naklejka_y", "w0.obrazek"};
    for (int i = 0; i < count; ++i) {
        const QByteArray random = QByteArray::number(i, 36).rightJustified(6, '0');
        const QByteArray file = files[i % 4];
        if (!WriteBytes(home.SettingsFolder() + "/." + random + ".journal",
                        "glimbard transaction 2\nforward\n1\n" + file + " file ." + file + "." + random + ".tmp -\nend\n"))
            return false;
    }
    return true;
}

// Holds every step of a recovery on the layout reader until let go, and counts the steps that run on the
// window's thread instead.
class RecoveryGate {
public:
    RecoveryGate() {
        framework::transaction_testing::SetStepHook([this](const std::string&) {
            if (QThread::currentThread() == qApp->thread()) {
                ++onWindowThread_;
                return;
            }
            std::unique_lock lock(mutex_);
            ++held_;
            open_.wait_for(lock, std::chrono::minutes(1), [this] { return free_; });
        });
    }
    ~RecoveryGate() {
        Free();
        framework::transaction_testing::SetStepHook({});
    }
    void Free() {
        {
            std::lock_guard lock(mutex_);
            free_ = true;
        }
        open_.notify_all();
    }
    int OnWindowThread() const { return onWindowThread_; }
    bool Holding() {
        std::lock_guard lock(mutex_);
        return held_ > 0 && !free_;
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    bool free_ = false;
    int held_ = 0;
    std::atomic<int> onWindowThread_{0};
};

QImage TwoColourImage(int width, int height, QColor left, QColor right) {
    QImage image = SolidImage(width, height, left);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) image.setPixelColor(x, y, right);
    return image;
}

}  // namespace

class SettingsLoadingTest : public QObject {
    Q_OBJECT
private slots:
    void everyValueComesBackAtTheNextStart() {
        TempHome home;
        DialogsScope dialogs;
        const std::string texts[4] = {"Zażółć gęślą jaźń\ndruga linia", "", "  spacje  ", "koniec linii\n"};
        const std::int64_t xs[4] = {-15, 0, 10000, 160};
        const std::int64_t ys[4] = {300, 350, -40, 450};
        const std::int64_t sizes[4] = {30, 0, 12, 25};
        const QColor left(12, 200, 34), right(250, 10, 99);
        {
            auto first = MakeWindow();
            for (int line = 1; line <= 4; ++line) {
                first->TextLine(line).SetText(texts[line - 1]);
                first->TextX(line) = xs[line - 1];
                first->TextY(line) = ys[line - 1];
                first->TextSize(line) = sizes[line - 1];
            }
            first->wlasny_obrazek = std::make_shared<framework::Picture>(TwoColourImage(20, 20, left, right));
            first->naklejka_x = 200;
            first->naklejka_y = 150;
            first->zapamietaj().Push();
        }
        const auto saved = FolderSnapshot(home.SettingsFolder());

        auto window = MakeWindow();
        QVERIFY(SettleOwnPicture(*window));
        for (int line = 1; line <= 4; ++line) {
            QCOMPARE(window->TextLine(line).Text(), texts[line - 1]);
            QCOMPARE(window->TextX(line), xs[line - 1]);
            QCOMPARE(window->TextY(line), ys[line - 1]);
            QCOMPARE(window->TextSize(line), sizes[line - 1]);
        }
        QCOMPARE(window->naklejka_x, std::int64_t(200));
        QCOMPARE(window->naklejka_y, std::int64_t(150));
        QVERIFY(window->wlasny_obrazek);
        QCOMPARE(window->wlasny_obrazek->Image().size(), QSize(20, 20));

        // The poster shows the loaded layout: the own picture at its loaded place, not at the starting one.
        const QImage poster = RenderPoster(*window);
        QCOMPARE(poster.pixelColor(203, 160), left);
        QCOMPARE(poster.pixelColor(216, 160), right);
        QVERIFY(poster.pixelColor(105, 105) != left);
        QVERIFY(poster.pixelColor(105, 105) != right);

        QCOMPARE(FolderSnapshot(home.SettingsFolder()), saved);  // loading writes nothing
        QCOMPARE(dialogs->messages, std::vector<std::string>{"Zapamiętane!"});
    }

    // A text saved and loaded at the next start is the text saved, character for character, and the file
    // holds its UTF-8 bytes and nothing else.
    void textsRoundTripExactly_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("non-breaking space") << QString("a\u00a0b\u00a0");
        QTest::newRow("tab") << QString("\tkolumna\tdruga");
        QTest::newRow("CR LF") << QString("pierwsza\r\ndruga\r\n");
        QTest::newRow("lone CR") << QString("pierwsza\rdruga");
        QTest::newRow("every kind of break") << QString("a\nb\r\nc\rd\u2029e\u2028f\n\r\n\r");
        QTest::newRow("two lines of Polish") << QString("Zażółć gęślą jaźń\nŹDŹBŁO, ŁÓDŹ, ŚĆ");
        QTest::newRow("emoji") << QString("plakat 🎉👍🏽 koniec");
        QTest::newRow("spaces and breaks around") << QString("\n  środek  \n\n");
        // 1 MiB of UTF-8, the most a text file may hold, in short lines: one megabyte-long line would take
        // the text area ages to lay out.
        const QString line = QString(60, u'x') + "\u00a0\t\r\n";
        const qsizetype lineBytes = line.toUtf8().size();
        QString megabyte;
        qsizetype bytes = 0;
        for (; bytes + lineBytes <= 1024 * 1024; bytes += lineBytes) megabyte += line;
        megabyte += QString(1024 * 1024 - bytes, u'y');
        QTest::newRow("1 MiB") << megabyte;
    }

    void textsRoundTripExactly() {
        QFETCH(QString, text);
        TempHome home;
        DialogsScope dialogs;
        const std::string bytes = text.toStdString();
        {
            auto first = MakeWindow();
            first->tekst2().SetText(bytes);
            QVERIFY(first->tekst2().Text() == bytes);
            first->zapamietaj().Push();
        }
        QCOMPARE(dialogs->messages, std::vector<std::string>{"Zapamiętane!"});
        QVERIFY(ReadBytes(home.SettingsFolder() + "/w0.tekst2") == QByteArray::fromStdString(bytes));
        auto window = MakeWindow();
        QVERIFY(window->tekst2().Text() == bytes);
    }

    // What the user types keeps what was loaded around it, and a non-breaking space typed stays one.
    void typingKeepsEveryCharacter() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        window->tekst1().SetText("jeden\r\ndwa\rtrzy");
        auto* edit = qobject_cast<QPlainTextEdit*>(window->tekst1().Widget());
        QVERIFY(edit);
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, "!\u00a0?");
        QCOMPARE(window->tekst1().Text(), std::string("jeden\r\ndwa\rtrzy!\u00a0?"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "cztery");
        QCOMPARE(window->tekst1().Text(), std::string("jeden\r\ndwa\rtrzy!\u00a0?\ncztery"));
    }

    // Each row spoils template 0's files one way, then reloads. "numbers" is how many of the twelve line
    // numbers (x1..x4, y1..y4, sizes) load before block 1 stops; the rest keep their former values.
    void failuresLeaveWhatTheirBlockSays_data() {
        QTest::addColumn<QString>("key");  // empty: the whole settings folder goes
        QTest::addColumn<QByteArray>("content");  // null: the file is removed
        QTest::addColumn<bool>("texts");
        QTest::addColumn<int>("numbers");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("stickerX");
        QTest::addColumn<bool>("stickerY");

        QTest::newRow("all present") << ".tekst1" << QByteArray("Raz") << true << 12 << true << true << true;
        QTest::newRow(".tekst4 missing") << ".tekst4" << QByteArray() << false << 0 << true << true << true;
        QTest::newRow(".tekst1_x missing") << ".tekst1_x" << QByteArray() << false << 0 << true << true << true;
        QTest::newRow(".tekst3_y missing") << ".tekst3_y" << QByteArray() << false << 6 << true << true << true;
        QTest::newRow(".naklejka_x missing") << ".naklejka_x" << QByteArray() << true << 12 << true << false << false;
        QTest::newRow(".naklejka_y missing") << ".naklejka_y" << QByteArray() << true << 12 << true << true << false;
        QTest::newRow(".obrazek empty") << ".obrazek" << QByteArray("") << true << 12 << false << true << true;
        QTest::newRow(".obrazek missing") << ".obrazek" << QByteArray() << true << 12 << false << true << true;
        QTest::newRow(".obrazek no picture") << ".obrazek" << QByteArray("\x89PNG uszkodzony") << true << 12 << false
                                             << true << true;
        QTest::newRow("settings folder deleted") << "" << QByteArray() << false << 0 << false << false << false;
    }

    void failuresLeaveWhatTheirBlockSays() {
        QFETCH(QString, key);
        QFETCH(QByteArray, content);
        QFETCH(bool, texts);
        QFETCH(int, numbers);
        QFETCH(bool, picture);
        QFETCH(bool, stickerX);
        QFETCH(bool, stickerY);

        RememberedTemplate t;
        t.dialogs->messages.clear();
        if (key.isEmpty()) QVERIFY(QDir(t.home.SettingsFolder()).removeRecursively());
        else if (content.isNull()) QVERIFY(QFile::remove(t.File(key)));
        else QVERIFY(WriteBytes(t.File(key), content));
        const auto files = FolderSnapshot(t.home.SettingsFolder());
        t.Reload();

        okienko& window = *t.window;
        for (int line = 1; line <= 4; ++line)
            QCOMPARE(window.TextLine(line).Text(), texts ? kSavedTexts[line - 1] : kPlaceholder);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(LineNumber(window, i), i < numbers ? SavedNumber(i) : FormerNumber(i));
        QCOMPARE(bool(window.wlasny_obrazek), picture);
        if (picture) QCOMPARE(window.wlasny_obrazek->Image().pixelColor(4, 3), kSavedPictureColour);
        QCOMPARE(window.naklejka_x, stickerX ? kSavedSticker[0] : kFormerSticker[0]);
        QCOMPARE(window.naklejka_y, stickerY ? kSavedSticker[1] : kFormerSticker[1]);
        QVERIFY(t.dialogs->messages.empty());
        QCOMPARE(FolderSnapshot(t.home.SettingsFolder()), files);
        QCOMPARE(QFileInfo::exists(t.home.SettingsFolder()), !key.isEmpty());
    }

    // An integer file either gives its value or fails its block (here block 1: the placeholder, and
    // tekst1_x keeps its former value).
    void integerFileContents_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<qint64>("value");
        QTest::newRow("white space around") << QByteArray(" 42\n") << true << qint64(42);
        QTest::newRow("empty") << QByteArray("") << false << qint64(0);
        QTest::newRow("letter inside") << QByteArray("4x2") << false << qint64(0);
        QTest::newRow("plus sign") << QByteArray("+5") << false << qint64(0);
        QTest::newRow("hexadecimal") << QByteArray("0x10") << false << qint64(0);
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << false << qint64(0);
        QTest::newRow("10 MB of digits") << QByteArray(10 * 1024 * 1024, '7') << false << qint64(0);
    }

    void integerFileContents() {
        QFETCH(QByteArray, content);
        QFETCH(bool, loads);
        QFETCH(qint64, value);
        RememberedTemplate t;
        QVERIFY(WriteBytes(t.File(".tekst1_x"), content));
        t.Reload();
        QCOMPARE(t.window->TextX(1), loads ? std::int64_t(value) : FormerNumber(0));
        QCOMPARE(t.window->tekst1().Text(), loads ? kSavedTexts[0] : kPlaceholder);
        QCOMPARE(t.window->naklejka_x, kSavedSticker[0]);  // the next block still runs
    }

    // The folder held by another editor (here this test, by the folder's lock) for longer than a load used
    // to wait: a start or a switch shows nothing of the layout until the folder is let go, the window
    // answering meanwhile; then the layout comes whole. A click meanwhile waits for it and remembers it.
    void loadWaitsForTheFolderWithoutTheWindow_data() {
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("click");
        QTest::newRow("start") << true << false;
        QTest::newRow("switch") << false << false;
        QTest::newRow("switch, then a click") << false << true;
    }

    void loadWaitsForTheFolderWithoutTheWindow() {
        QFETCH(bool, start);
        QFETCH(bool, click);
        RememberedTemplate t;
        t.dialogs->messages.clear();
        const auto files = FolderSnapshot(t.home.SettingsFolder());
        std::shared_ptr<okienko> window = t.window;
        {
            const framework::FolderLock held(t.home.SettingsFolder().toStdString(), framework::FolderLock::Kind::Exclusive);
            QVERIFY(held.Held());
            if (start) window = MakeWindow();
            else window->lewo_wzor().RaiseMouseDown(0, 0);
            if (click) window->zapamietaj().Push();
            QTest::qWait(int(framework::FolderLock::kPatience.count()) + 500);
            QVERIFY(window->OwnPictureBusy());
            QVERIFY(window->tekst1().Text() != kSavedTexts[0]);
            if (!start) QCOMPARE(window->TextX(1), FormerNumber(0));
            QVERIFY(t.dialogs->messages.empty());
        }
        QVERIFY(SettleOwnPicture(*window));
        for (int line = 1; line <= 4; ++line) QCOMPARE(window->TextLine(line).Text(), kSavedTexts[line - 1]);
        for (int i = 0; i < 12; ++i) QCOMPARE(LineNumber(*window, i), SavedNumber(i));
        QCOMPARE(window->naklejka_x, kSavedSticker[0]);
        QVERIFY(window->wlasny_obrazek);
        QCOMPARE(window->wlasny_obrazek->Image().pixelColor(4, 3), kSavedPictureColour);
        QCOMPARE(t.dialogs->messages, click ? std::vector<std::string>{"Zapamiętane!"} : std::vector<std::string>{});
        QCOMPARE(FolderSnapshot(t.home.SettingsFolder()), files);  // the click wrote back the layout loaded
    }

    // Held for longer than a load waits: the template shows its texts as not remembered, and remembering
    // it is refused, also once the folder is free, until a load has read it whole.
    void folderHeldPastTheWaitRefusesSaving() {
        RememberedTemplate t;
        t.dialogs->messages.clear();
        const auto files = FolderSnapshot(t.home.SettingsFolder());
        const LoadingPatience patience(std::chrono::milliseconds(300));
        {
            const framework::FolderLock held(t.home.SettingsFolder().toStdString(), framework::FolderLock::Kind::Exclusive);
            t.window->lewo_wzor().RaiseMouseDown(0, 0);
            t.window->zapamietaj().Push();  // waits for the layout, which does not come
            QVERIFY(SettleOwnPicture(*t.window));
            for (int line = 1; line <= 4; ++line) QCOMPARE(t.window->TextLine(line).Text(), kPlaceholder);
            QCOMPARE(t.window->TextX(1), FormerNumber(0));
            QVERIFY(!t.window->wlasny_obrazek);
        }
        t.window->zapamietaj().Push();
        QVERIFY(SettleOwnPicture(*t.window));
        QCOMPARE(t.dialogs->messages, std::vector<std::string>(2, "Nie udało się zapisać danych"));
        QCOMPARE(FolderSnapshot(t.home.SettingsFolder()), files);

        t.window->prawo_wzor().RaiseMouseDown(0, 0);  // another template saves as usual meanwhile
        t.window->zapamietaj().Push();
        QVERIFY(SettleOwnPicture(*t.window));
        QCOMPARE(t.dialogs->messages.back(), std::string("Zapamiętane!"));
        t.window->lewo_wzor().RaiseMouseDown(0, 0);  // loaded whole now
        QVERIFY(SettleOwnPicture(*t.window));
        QCOMPARE(t.window->tekst1().Text(), kSavedTexts[0]);
        t.dialogs->messages.clear();
        t.window->zapamietaj().Push();
        QVERIFY(SettleOwnPicture(*t.window));
        QCOMPARE(t.dialogs->messages, std::vector<std::string>{"Zapamiętane!"});
    }

    // Another editor's save stopped among its renames (seven of its files replaced, twelve not) for longer
    // than a load used to wait: a start, or a switch, shows no mix of the two layouts; once that save goes
    // on, the new layout shows whole.
    void loadWhileASaveIsStalledAmongItsRenames_data() {
        QTest::addColumn<bool>("start");
        QTest::newRow("start") << true;
        QTest::newRow("switch") << false;
    }

    void loadWhileASaveIsStalledAmongItsRenames() {
        QFETCH(bool, start);
        TempHome home;
        DialogsScope dialogs;
        std::shared_ptr<okienko> window = MakeWindow();
        ApplyLayout(*window, Layout::A);
        window->zapamietaj().Push();
        QVERIFY(SettleOwnPicture(*window));

        Child saving(home, kSaveChild, {"pause", "replaced w0.tekst3_x", "B"});
        QCOMPARE(saving.Line(), QByteArray("paused"));
        if (start) window = MakeWindow();
        else window->lewo_wzor().RaiseMouseDown(0, 0);
        QTest::qWait(int(framework::FolderLock::kPatience.count()) + 500);
        QVERIFY(window->OwnPictureBusy());
        QVERIFY(window->tekst1().Text() != "nowy pierwszy");  // layout B's first text, already in place

        saving.Say("go");
        QCOMPARE(saving.Rest(), QByteArrayList{"message Zapamiętane!"});
        const QString difference = LayoutDifference(*window, Layout::B);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A start in a folder with a long history (hundreds of journals, one of them a save killed among its
    // renames) shows its window, painted, while the recovery of that history is held still on the layout
    // reader: no step of it runs on the window's thread. Once it goes on, the folder is settled and the
    // layout shows whole, as the journals say.
    void windowShowsBeforeTheFolderIsSettled() {
        TempHome home;
        DialogsScope dialogs;
        {
            auto window = MakeWindow();
            ApplyLayout(*window, Layout::A);
            window->zapamietaj().Push();
        }
        Child(home, kSaveChild, {"stopat", "replaced w0.tekst3_x", "B"}).Rest();
        QCOMPARE(Journals(home).size(), 1);
        QVERIFY(PlantJournals(home, 300));
        dialogs->messages.clear();

        RecoveryGate gate;
        auto window = MakeWindow();
        QCOMPARE(gate.OnWindowThread(), 0);
        PaintCounter painted(window->wzor().Widget());
        QTRY_VERIFY_WITH_TIMEOUT(painted.paints > 0, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(gate.Holding(), 60000);
        QVERIFY(window->OwnPictureBusy());
        for (framework::RectControl* input : window->LayoutInputs()) QVERIFY(input->Waiting());
        QVERIFY(Journals(home).size() >= 300);

        gate.Free();
        QVERIFY(SettleOwnPicture(*window));
        QCOMPARE(gate.OnWindowThread(), 0);
        QVERIFY(Journals(home).isEmpty());
        const QString a = LayoutDifference(*window, Layout::A), b = LayoutDifference(*window, Layout::B);
        QVERIFY2(a.isEmpty() || b.isEmpty(), qPrintable(a + " / " + b));
        QVERIFY(dialogs->messages.empty());
        for (framework::RectControl* input : window->LayoutInputs()) QVERIFY(!input->Waiting());
    }

    // Another editor holds the folder while this one starts, or switches: until the layout comes, the text
    // boxes take no typing, the arrows and the own picture's buttons no click, all under the busy cursor;
    // then the layout shows exactly as remembered, and they take input again on top of it. Nothing typed
    // shows and then vanishes.
    void inputWaitsForTheLayoutOnItsWay_data() {
        QTest::addColumn<bool>("start");
        QTest::newRow("start") << true;
        QTest::newRow("switch") << false;
    }

    void inputWaitsForTheLayoutOnItsWay() {
        QFETCH(bool, start);
        RememberedTemplate t;
        t.dialogs->messages.clear();
        std::shared_ptr<okienko> window = t.window;
        auto* edit = qobject_cast<QPlainTextEdit*>(window->tekst1().Widget());
        QVERIFY(edit);
        {
            const framework::FolderLock held(t.home.SettingsFolder().toStdString(), framework::FolderLock::Kind::Exclusive);
            QVERIFY(held.Held());
            if (start) {
                window = MakeWindow();
                edit = qobject_cast<QPlainTextEdit*>(window->tekst1().Widget());
            } else {
                window->lewo_wzor().RaiseMouseDown(0, 0);
            }
            QTest::qWait(200);
            QVERIFY(window->OwnPictureBusy());
            for (framework::RectControl* input : window->LayoutInputs()) {
                QVERIFY(input->Waiting());
                QCOMPARE(input->Widget()->cursor().shape(), Qt::BusyCursor);
            }
            QCOMPARE(edit->viewport()->cursor().shape(), Qt::BusyCursor);

            const std::string before = window->tekst1().Text();
            const std::int64_t x = window->TextX(1), stickerY = window->naklejka_y;
            edit->setFocus();
            edit->moveCursor(QTextCursor::End);
            QTest::keyClicks(edit, "zgubione");
            QTest::mouseClick(window->prawo1().Widget(), Qt::LeftButton);
            window->dol5().RaiseMouseDown(0, 0);
            t.dialogs->fileAnswers.push_back((t.home.Path() + "/logo.png").toStdString());
            window->wlasny().Push();
            QCOMPARE(window->tekst1().Text(), before);
            QCOMPARE(window->TextX(1), x);
            QCOMPARE(window->naklejka_y, stickerY);
            QVERIFY(t.dialogs->fileDialogs.empty());
        }
        QVERIFY(SettleOwnPicture(*window));
        for (int line = 1; line <= 4; ++line) QCOMPARE(window->TextLine(line).Text(), kSavedTexts[line - 1]);
        for (int i = 0; i < 12; ++i) QCOMPARE(LineNumber(*window, i), SavedNumber(i));
        QCOMPARE(window->naklejka_y, kSavedSticker[1]);
        QVERIFY(window->wlasny_obrazek);
        QVERIFY(t.dialogs->messages.empty());

        for (framework::RectControl* input : window->LayoutInputs()) {
            QVERIFY(!input->Waiting());
            QCOMPARE(input->Widget()->cursor().shape(), Qt::ArrowCursor);
        }
        QCOMPARE(edit->viewport()->cursor().shape(), Qt::IBeamCursor);
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, "!");
        QTest::mouseClick(window->prawo1().Widget(), Qt::LeftButton);
        QCOMPARE(window->tekst1().Text(), kSavedTexts[0] + "!");
        QCOMPARE(window->TextX(1), SavedNumber(0) + 5);
    }

    // Another editor is killed among the renames of its save while this window is open: the next load
    // finds that save's journal, finishes (or undoes) it and shows the layout whole, with no message.
    void loadFinishesASaveKilledMeanwhile() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        ApplyLayout(*window, Layout::A);
        window->zapamietaj().Push();
        QVERIFY(SettleOwnPicture(*window));
        dialogs->messages.clear();

        Child(home, kSaveChild, {"stopat", "replaced w0.tekst3_x", "B"}).Rest();
        QCOMPARE(Journals(home).size(), 1);
        window->lewo_wzor().RaiseMouseDown(0, 0);
        QVERIFY(SettleOwnPicture(*window));
        QVERIFY(window->tekst1().Text() != kPlaceholder);
        const QString a = LayoutDifference(*window, Layout::A), b = LayoutDifference(*window, Layout::B);
        QVERIFY2(a.isEmpty() || b.isEmpty(), qPrintable(a + " / " + b));
        QVERIFY(Journals(home).isEmpty());
        QVERIFY(dialogs->messages.empty());
        window->zapamietaj().Push();
        QVERIFY(SettleOwnPicture(*window));
        QCOMPARE(dialogs->messages, std::vector<std::string>{"Zapamiętane!"});
    }

    // A start while another editor holds the folder does not wait for it at all: here the folder is let go
    // a little before a wait for the lock would have ended, and the window is open by then without the
    // layout (a start that waited would have had the folder, and shown it). The layout comes afterwards.
    void startDoesNotWaitForAHeldFolder() {
        RememberedTemplate t;
        t.dialogs->messages.clear();
        std::mutex mutex;
        std::condition_variable changed;
        bool ready = false, taken = false;
        std::thread holder([&] {
            const framework::FolderLock held(t.home.SettingsFolder().toStdString(), framework::FolderLock::Kind::Exclusive);
            {
                std::lock_guard lock(mutex);
                ready = true;
                taken = held.Held();
            }
            changed.notify_all();
            std::this_thread::sleep_for(framework::FolderLock::kPatience - std::chrono::milliseconds(100));
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return ready; });
        }
        QVERIFY(taken);
        auto window = MakeWindow();
        const bool shownAtOnce = !window->OwnPictureBusy() || window->tekst1().Text() == kSavedTexts[0];
        holder.join();
        QVERIFY(!shownAtOnce);
        QVERIFY(SettleOwnPicture(*window));
        for (int line = 1; line <= 4; ++line) QCOMPARE(window->TextLine(line).Text(), kSavedTexts[line - 1]);
        QVERIFY(t.dialogs->messages.empty());
    }

    // A save whose renames failed part-way and whose undo failed too left its journal and backups; at the
    // next start the folder still fails every rename, so that save cannot be finished: the template shows
    // its texts as not remembered, never the mix, the user is told once, and remembering it is refused.
    void unfinishedSaveThatCannotBeFinished() {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed");
        TempHome home;
        DialogsScope dialogs;
        {
            auto window = MakeWindow();
            ApplyLayout(*window, Layout::A);
            window->zapamietaj().Push();
            QVERIFY(SettleOwnPicture(*window));
        }
        {
            Child failing(home, strace, Strace("error=EIO:when=9+", kSaveChild) << "steps");
            QVERIFY(failing.Rest().contains("message Nie udało się zapisać danych"));
        }
        const auto halfSaved = ValueFiles(home);
        Child starting(home, strace, Strace("error=EIO", QCoreApplication::applicationFilePath()),
                       "start-over-unfinished");
        const QByteArrayList expected = {"placeholder", "placeholder", "message " + QByteArray(kUnfinishedMessage.c_str()),
                                         "message Nie udało się zapisać danych"};
        QCOMPARE(starting.Rest(), expected);
        QCOMPARE(ValueFiles(home), halfSaved);

        // Once the folder works again, the next start finishes or undoes that save and shows a whole layout.
        auto window = MakeWindow();
        QVERIFY(LayoutDifference(*window, Layout::A).isEmpty() || LayoutDifference(*window, Layout::B).isEmpty());
    }

    void stringToInteger_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        const qint64 min = std::numeric_limits<qint64>::min();
        const qint64 max = std::numeric_limits<qint64>::max();
        QTest::newRow("zero") << QByteArray("0") << true << qint64(0);
        QTest::newRow("negative") << QByteArray("-15") << true << qint64(-15);
        QTest::newRow("tabs and CR LF") << QByteArray("\t 7\r\n") << true << qint64(7);
        QTest::newRow("leading zeros") << QByteArray("007") << true << qint64(7);
        QTest::newRow("INT64_MAX") << QByteArray::fromStdString(framework::Int64ToString(max)) << true << max;
        QTest::newRow("INT64_MIN") << QByteArray::fromStdString(framework::Int64ToString(min)) << true << min;
        QTest::newRow("INT64_MAX + 1") << QByteArray("9223372036854775808") << false << qint64(0);
        QTest::newRow("INT64_MIN - 1") << QByteArray("-9223372036854775809") << false << qint64(0);
        QTest::newRow("empty") << QByteArray("") << false << qint64(0);
        QTest::newRow("only spaces") << QByteArray(" \n") << false << qint64(0);
        QTest::newRow("lone minus") << QByteArray("-") << false << qint64(0);
        QTest::newRow("space after minus") << QByteArray("- 5") << false << qint64(0);
        QTest::newRow("two numbers") << QByteArray("1 2") << false << qint64(0);
        QTest::newRow("plus") << QByteArray("+5") << false << qint64(0);
        QTest::newRow("hexadecimal") << QByteArray("0x10") << false << qint64(0);
        QTest::newRow("decimal point") << QByteArray("1.5") << false << qint64(0);
        QTest::newRow("NUL after digits") << QByteArray("4\0", 2) << false << qint64(0);
    }

    void stringToInteger() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        const std::string_view view(text.constData(), std::size_t(text.size()));
        if (valid) {
            QCOMPARE(framework::StringToInteger(view), std::int64_t(value));
        } else {
            QVERIFY_THROWS_EXCEPTION(std::exception, framework::StringToInteger(view));
        }
    }
};

GLIMBARD_TEST_MAIN_WITH_CHILDREN(SettingsLoadingTest, ChildMain)
#include "tst_settings_loading.moc"
