// A save killed at any moment: the next start finds every value file of the former layout or every one of
// the new, byte for byte, loads that layout whole, and leaves nothing else of ours in the folders.
#include "main_window/okienko.h"
#include "framework/files/TransactionRecovery.h"
#include "framework/pictures/ReductionCache.h"
#include "poster_editor/SettingsStore.h"
#include "support/TestSupport.h"
#include "support/TwoLayouts.h"

#include <QtTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QTemporaryDir>

#include <csignal>
#include <QDirIterator>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace testing_support;

namespace {

const QString kChild = QStringLiteral(GLIMBARD_SAVE_CHILD);
// Whom a child runs as when taking a folder's write permission away must stop it (no permission stops root).
constexpr uid_t kOtherUser = 65534;

// Template 0 saved with layout A; one of its value files, w0.tekst2, is a relative link to a file in
// another folder, so a save writes in two folders.
struct SavedHome {
    TempHome home;
    DialogsScope dialogs;
    QMap<QString, QByteArray> holdingA, holdingB;

    SavedHome() {
        QDir().mkpath(home.SettingsFolder());
        QDir().mkpath(Elsewhere());
        WriteBytes(Elsewhere() + "/napis", "przed");
        QFile::link("../../inne/napis", home.SettingsFolder() + "/w0.tekst2");
        Save(Layout::B);
        holdingB = Snapshot();
        Save(Layout::A);
        holdingA = Snapshot();
    }
    QString Elsewhere() const { return home.Path() + "/inne"; }

    void Save(Layout layout) {
        auto window = MakeWindow();
        ApplyLayout(*window, layout);
        dialogs->messages.clear();
        window->zapamietaj().Push();
        QCOMPARE(dialogs->messages, std::vector<std::string>{"Zapamiętane!"});
    }

    QMap<QString, QByteArray> Snapshot() const {
        QMap<QString, QByteArray> both;
        const auto documents = FolderSnapshot(home.Documents());
        for (auto it = documents.begin(); it != documents.end(); ++it) both["Documents/" + it.key()] = it.value();
        const auto elsewhere = FolderSnapshot(Elsewhere());
        for (auto it = elsewhere.begin(); it != elsewhere.end(); ++it) both["inne/" + it.key()] = it.value();
        return both;
    }

    QProcess* Child(const QStringList& arguments, const QString& program = kChild) {
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.Path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(program, arguments);
        return process;
    }

    // The child under strace with these options (its own output goes nowhere unless they say otherwise).
    QProcess* Straced(const QStringList& options, const QStringList& arguments) {
        const QStringList output = options.contains("-o") ? QStringList{} : QStringList{"-o", "/dev/null"};
        return Child(QStringList{"-f", "-qq"} + output + options + QStringList{kChild} + arguments,
                     QStandardPaths::findExecutable("strace"));
    }
    // The child under strace, which makes the renames from the nth on fail with EIO ("rename" is the
    // call that saving makes).
    QProcess* Traced(int n, const QStringList& arguments) {
        return Straced({"-e", QString("inject=rename:error=EIO:when=%1+").arg(n)}, arguments);
    }

    // The child as a user that no permission bit lets pass, given the home first (under root; otherwise as
    // ourselves), so that SetWritable(false) makes the folders refuse its every write.
    QProcess* AsOtherUser(const QStringList& arguments) {
        if (::geteuid() != 0) return Child(arguments);
        QDirIterator it(home.Path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        ::lchown(QFile::encodeName(home.Path()).constData(), kOtherUser, kOtherUser);
        while (it.hasNext()) ::lchown(QFile::encodeName(it.next()).constData(), kOtherUser, kOtherUser);
        const QString id = QString::number(kOtherUser);
        return Child(QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", kChild} + arguments,
                     QStandardPaths::findExecutable("setpriv"));
    }
    static bool CanRunAsOtherUser() { return ::geteuid() != 0 || !QStandardPaths::findExecutable("setpriv").isEmpty(); }
    // Both folders that a save writes in take writes, or stop taking them (as a file system remounted
    // read-only after an error, a removable or network folder that went away for writing).
    void SetWritable(bool writable) {
        for (const QString& dir : {home.SettingsFolder(), Elsewhere()})
            ::chmod(QFile::encodeName(dir).constData(), writable ? 0755 : 0555);
    }

    QStringList Hidden() const {
        return QDir(home.SettingsFolder()).entryList(QDir::Hidden | QDir::Files).filter(QRegularExpression("^\\."));
    }
    QStringList Journals() const { return Hidden().filter(QRegularExpression("^\\.\\w{6}\\.journal$")); }

    // Starts the program as after a crash (its opening finishes what the save left) and says what it
    // found: empty when the folders and the window hold layout `expected` (or either, when none) exactly.
    QString AfterStart(std::optional<Layout> expected, Layout* found = nullptr) {
        auto window = MakeWindow();
        if (!SettleOwnPicture(*window)) return "the layout never came";  // its load settles the folder first
        const auto files = Snapshot();
        if (!QFileInfo(home.SettingsFolder() + "/w0.tekst2").isSymLink()) return "w0.tekst2 is no link any more";
        for (Layout layout : {Layout::A, Layout::B}) {
            if (expected && layout != *expected) continue;
            if (files != (layout == Layout::A ? holdingA : holdingB)) continue;
            const QString difference = LayoutDifference(*window, layout);
            if (!difference.isEmpty()) return "files hold a whole layout, the window differs at " + difference;
            if (found) *found = layout;
            return {};
        }
        QStringList names = files.keys();
        return "the files hold no whole layout" + QString(expected ? " of the one expected" : "") + ": " +
               names.join(' ');
    }
};

// A child to talk to, by default in its serving mode (each save then runs in a process it forks for it).
class SavingChild {
public:
    explicit SavingChild(SavedHome& saved, const QStringList& arguments = {"serve"})
        : process_(saved.Child(arguments)) {}
    explicit SavingChild(QProcess* process) : process_(process) {}
    ~SavingChild() {
        process_->closeWriteChannel();
        if (!process_->waitForFinished(60000)) process_->kill();
    }
    QByteArray Ask(const QByteArray& command) {
        process_->write(command + "\n");
        return Line();
    }
    // The answer to "reap", after what the killed process still said.
    QByteArray Reap() {
        process_->write("reap\n");
        QByteArray line;
        while ((line = Line()) == "saved") {
        }
        return line;
    }
    QByteArray Line() {
        while (!process_->canReadLine())
            if (!process_->waitForReadyRead(60000)) return "no answer";
        return process_->readLine().trimmed();
    }
    void Say(const QByteArray& line) {
        process_->write(line + "\n");
        process_->waitForBytesWritten(60000);
    }
    // Every line the child still says, once it has ended.
    QByteArrayList Rest() {
        process_->waitForFinished(60000);
        QByteArrayList lines = process_->readAllStandardOutput().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

private:
    std::unique_ptr<QProcess> process_;
};

}  // namespace

class SettingsCrashTest : public QObject {
    Q_OBJECT
private slots:
    // Every step of a save in turn: the child dies right after it. Until the journal's commit mark is made
    // the former layout stays (the next start undoes what stands); from then on it completes the new one.
    void killedAfterEveryStep() {
        SavedHome saved;
        std::unique_ptr<QProcess> listing(saved.Child({"steps"}));
        QVERIFY(listing->waitForFinished(60000));
        QCOMPARE(listing->exitCode(), 0);
        QStringList steps = QString::fromUtf8(listing->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(steps.removeAll("message Zapamiętane!") == 1);
        const qsizetype commit = steps.indexOf("made commit mark") + 1;
        QVERIFY(steps.indexOf("journal in place") > 19);  // after every new file is written
        QVERIFY(commit > steps.lastIndexOf(QRegularExpression("^replaced ")) + 1);  // after every rename
        QVERIFY(steps.size() > commit + 19);
        QVERIFY(saved.AfterStart(Layout::B).isEmpty());

        // Each save goes over what the last one left, so every step is tried in both directions.
        Layout current = Layout::B;
        SavingChild child(saved);
        for (qsizetype k = 1; k <= steps.size(); ++k) {
            const Layout other = current == Layout::A ? Layout::B : Layout::A;
            const QByteArray command = "stop " + QByteArray::number(k) + (other == Layout::A ? " A" : " B");
            QCOMPARE(child.Ask(command), QByteArray("killed"));
            const Layout expected = k < commit ? current : other;
            const QString verdict = saved.AfterStart(expected);
            QVERIFY2(verdict.isEmpty(), qPrintable(QString("killed after \"%1\": %2").arg(steps[k - 1], verdict)));
            current = expected;
        }
    }

    // SIGKILL at random moments of a child that saves one layout over the other without pause. The moments
    // fall within about one save from its start, however fast saving is here.
    void killedAtRandomMoments() {
        SavedHome saved;
        SavingChild child(saved);
        auto startSaving = [&child] {
            QByteArrayList lines = {child.Ask("loop"), child.Line()};
            bool isNumber = false;
            const pid_t process = lines.removeAll("saving") == 1 ? lines[0].toInt(&isNumber) : 0;
            return isNumber ? process : 0;
        };
        pid_t saving = startSaving();
        QVERIFY(saving > 0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(child.Line(), QByteArray("saved"));
        const qint64 oneSave = std::max<qint64>(clock.nsecsElapsed() / 1000, 1);
        QCOMPARE(::kill(saving, SIGKILL), 0);
        QCOMPARE(child.Reap(), QByteArray("killed"));

        int cutShort = 0;
        for (int kill = 1; kill <= 100; ++kill) {
            saving = startSaving();
            QVERIFY(saving > 0);
            std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(oneSave)));
            QCOMPARE(::kill(saving, SIGKILL), 0);
            QCOMPARE(child.Reap(), QByteArray("killed"));

            const QStringList names = QDir(saved.home.SettingsFolder()).entryList(QDir::Hidden | QDir::Files);
            cutShort += std::any_of(names.begin(), names.end(), [](const QString& name) { return name.startsWith('.'); });
            const QString verdict = saved.AfterStart(std::nullopt);
            QVERIFY2(verdict.isEmpty(), qPrintable(QString("kill %1: %2").arg(kill).arg(verdict)));
        }
        qInfo("%d of the kills left files of an unfinished save; one save took %lld us", cutShort, oneSave);
    }

    // Watched by strace: every new file's data reaches the disk before it is renamed into place, the folders
    // (with the journal) before the first file is replaced, the renames before the commit mark is made, and
    // that mark before the journal goes.
    void syncsBeforeEachRenameAndAfterTheLast() {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed");
        SavedHome saved;
        QProcess traced;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", saved.home.Path());
        traced.setProcessEnvironment(environment);
        traced.start(strace, {"-f", "-qq", "-y", "-e", "trace=fsync,rename,unlink,openat", kChild, "steps"});
        QVERIFY(traced.waitForFinished(60000));
        QCOMPARE(traced.exitCode(), 0);

        struct Call {
            QString name, path, to;
        };
        QList<Call> calls;
        static const QRegularExpression pattern(
            "(fsync)\\(\\d+<([^>]*)>\\)\\s+= 0|(rename)\\(\"([^\"]*)\", \"([^\"]*)\"\\)\\s+= 0|(unlink)\\(\"([^\"]*)\"\\)\\s+= 0|"
            "(openat)\\(AT_FDCWD<[^>]*>, \"([^\"]*)\", [^)]*O_CREAT[^)]*\\)\\s+= \\d+");
        for (const QString& line : QString::fromUtf8(traced.readAllStandardError()).split('\n')) {
            const QRegularExpressionMatch match = pattern.match(line);
            if (!match.hasMatch()) continue;
            if (!match.captured(1).isEmpty()) calls.append({"fsync", match.captured(2), {}});
            else if (!match.captured(3).isEmpty()) calls.append({"rename", match.captured(4), match.captured(5)});
            else if (!match.captured(6).isEmpty()) calls.append({"unlink", match.captured(7), {}});
            else calls.append({"create", match.captured(9), {}});
        }
        auto position = [&](const QString& name, auto&& test, qsizetype from = 0, bool last = false) {
            qsizetype found = -1;
            for (qsizetype i = from; i < calls.size(); ++i) {
                if (calls[i].name != name || !test(calls[i])) continue;
                found = i;
                if (!last) break;
            }
            return found;
        };
        auto isJournal = [](const QString& path) { return path.endsWith(".journal"); };
        const QString folder = QFileInfo(saved.home.SettingsFolder()).canonicalFilePath();
        const QString elsewhere = QFileInfo(saved.Elsewhere()).canonicalFilePath();
        auto isValueFile = [&](const QString& path) {
            return path.startsWith(folder + "/w0.") || path == elsewhere + "/napis";
        };

        const qsizetype placed = position("rename", [&](const Call& c) { return isJournal(c.to); });
        const qsizetype firstValue = position("rename", [&](const Call& c) { return isValueFile(c.to); });
        const qsizetype lastValue = position("rename", [&](const Call& c) { return isValueFile(c.to); }, 0, true);
        const qsizetype commit = position("create", [&](const Call& c) { return c.path.endsWith(".journal.commit"); });
        const qsizetype journalGone = position("unlink", [&](const Call& c) { return isJournal(c.path); });
        QVERIFY(placed >= 0 && placed < firstValue && firstValue < lastValue && lastValue < commit &&
                commit < journalGone);
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (calls[i].name != "rename") continue;
            const qsizetype synced = position("fsync", [&](const Call& c) { return c.path == calls[i].path; });
            QVERIFY2(synced >= 0 && synced < i, qPrintable("renamed unsynced: " + calls[i].path));
        }
        for (const QString& dir : {folder, elsewhere}) {
            auto isDir = [&](const Call& c) { return c.path == dir; };
            const qsizetype lastNewFileSynced = position("fsync", [&](const Call& c) { return c.path.startsWith(dir + "/.") && !c.path.contains("journal"); }, 0, true);
            const qsizetype before = position("fsync", isDir, lastNewFileSynced);
            QVERIFY2(before >= 0 && before < firstValue, qPrintable(dir + " not synced before the renames"));
            const qsizetype after = position("fsync", isDir, lastValue);
            QVERIFY2(after >= 0 && after < commit, qPrintable(dir + " not synced after the renames"));
        }
        const qsizetype journalSynced = position("fsync", [&](const Call& c) { return c.path == folder; }, placed);
        QVERIFY(journalSynced >= 0 && journalSynced < firstValue);
        const qsizetype commitSynced = position("fsync", [&](const Call& c) { return c.path == folder; }, commit);
        QVERIFY(commitSynced >= 0 && commitSynced < journalGone);
        QVERIFY(position("fsync", [&](const Call& c) { return c.path == folder; }, journalGone) >= 0);
    }

    // What earlier crashes may have left: our temporary files, backups and journals go at the start (also
    // beside the file that a link points to); a journal that names anything but files of ours is not
    // followed; files that only look a little like ours stay.
    void leftoversGoAtStart() {
        SavedHome saved;
        const QString folder = saved.home.SettingsFolder();
        const QString elsewhere = saved.Elsewhere();
        const QStringList ours = {folder + "/.w0.tekst1.AbC123.tmp", folder + "/.w0.tekst1.former", folder + "/.w0.obrazek.former",
                                  folder + "/.w12.naklejka_y.former", folder + "/.Qq1234.journal.undo",
                                  folder + "/.w3.obrazek.xYz789.former", folder + "/.Qq1234.journal",
                                  folder + "/..Zz9876.journal.k2k2k2.tmp", elsewhere + "/.napis.abcdef.tmp",
                                  folder + "/.Pp4321.journal.commit", folder + "/.Qq1234.journal.commit"};
        for (const QString& path : ours) QVERIFY(WriteBytes(path, "śmieci"));
        const QStringList others = {folder + "/.directory", folder + "/.notatki.tmp", folder + "/notatki.former",
                                    folder + "/.notatki.commit",
                                    elsewhere + "/.inny.abcdef.tmp", elsewhere + "/cel"};
        for (const QString& path : others) QVERIFY(WriteBytes(path, "cudze"));
        // Names a file outside the folder as if it were w0.tekst1: following it would overwrite "cel".
        QVERIFY(WriteBytes(elsewhere + "/.cel.abcdef.tmp", "cudze"));
        const QByteArray stranger = "glimbard transaction 1\nforward\n1\nw0.tekst1 " +
                                    QFile::encodeName(elsewhere + "/cel").toPercentEncoding() +
                                    " .cel.abcdef.tmp -\nend\n";
        QVERIFY(WriteBytes(folder + "/.Rr5555.journal", stranger));

        QMap<QString, QByteArray> expected = saved.holdingA;
        for (const QString& path : others) expected[QDir(saved.home.Path()).relativeFilePath(path)] = "cudze";
        expected["inne/.cel.abcdef.tmp"] = "cudze";
        expected["Documents/Glimbard/.Rr5555.journal"] = stranger;  // not followed, and left for the user
        saved.holdingA = expected;
        const QString verdict = saved.AfterStart(Layout::A);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // A second editor on the same folder while the first is among its renames (held there by its step
    // hook): its start leaves the first one's files alone; its save waits for the first and then
    // replaces its layout whole, or gives up, says so and changes nothing.
    void secondEditorMeanwhile_data() {
        QTest::addColumn<QString>("second");
        QTest::newRow("starts") << "start";
        QTest::newRow("saves once the first is done") << "save";
        QTest::newRow("gives up saving while the first is held") << "give up";
    }

    void secondEditorMeanwhile() {
        QFETCH(QString, second);
        SavedHome saved;
        std::optional<SavingChild> other;
        if (second != "start") {
            other.emplace(saved, QStringList{"save", "A"});  // opened before the first begins
            QCOMPARE(other->Line(), QByteArray("ready"));
        }
        SavingChild first(saved, {"pause", "replaced w0.tekst3_x", "B"});
        QCOMPARE(first.Line(), QByteArray("paused"));

        Layout expected = Layout::B;
        if (second == "start") {
            SavingChild starting(saved, {"open"});
            QCOMPARE(starting.Rest(), QByteArrayList{"opened"});
            first.Say("go");
        } else if (second == "save") {
            other->Say("go");
            QTest::qWait(100);  // within the second one's wait for the lock
            first.Say("go");
            expected = Layout::A;
            QCOMPARE(other->Rest(), QByteArrayList{"message Zapamiętane!"});
        } else {
            other->Say("go");
            QCOMPARE(other->Rest(), QByteArrayList{"message Nie udało się zapisać danych"});
            first.Say("go");
        }
        QCOMPARE(first.Rest(), QByteArrayList{"message Zapamiętane!"});
        const QString verdict = saved.AfterStart(expected);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // Every rename from the nth on fails (as on a network or FUSE folder), removals still work: the save
    // says it failed, keeps its journal and backups while replaced files cannot be put back, and the next
    // start puts back the former layout, byte for byte. The first rename puts the journal in place.
    void renamesFailingFromTheNthOn_data() {
        QTest::addColumn<int>("n");
        for (int n : {1, 2, 9, 20}) QTest::addRow("from rename %d", n) << n;
    }

    void renamesFailingFromTheNthOn() {
        QFETCH(int, n);
        if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
        SavedHome saved;
        SavingChild child(saved.Traced(n, {"save", "B"}));
        QCOMPARE(child.Line(), QByteArray("ready"));
        child.Say("go");
        QCOMPARE(child.Rest(), QByteArrayList{"message Nie udało się zapisać danych"});

        const QStringList left = QDir(saved.home.SettingsFolder()).entryList(QDir::Hidden | QDir::Files);
        const QStringList elsewhere = QDir(saved.Elsewhere()).entryList(QDir::Hidden | QDir::Files);
        const int backups = left.filter(QRegularExpression("\\.former$")).size() +
                            elsewhere.filter(QRegularExpression("\\.former$")).size();
        const bool journal = !left.filter(QRegularExpression("^\\.\\w{6}\\.journal$")).isEmpty();
        const bool replacedSome = n > 2;  // otherwise the former files are all in place still
        QCOMPARE(journal, replacedSome);
        QCOMPARE(backups, replacedSome ? 19 : 0);
        const QString verdict = saved.AfterStart(Layout::A);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // The folder sync after the renames fails: the save is no success until its files are on disk, so it
    // is undone and says it failed.
    void failedSyncAfterTheRenamesUndoesTheSave() {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed");
        SavedHome saved;
        // Which fsync that is, counted in a save watched first.
        std::unique_ptr<QProcess> watched(saved.Child({"-f", "-qq", "-y", "-e", "trace=fsync,rename", kChild, "save", "B"},
                                                      strace));
        watched->write("go\n");
        QVERIFY(watched->waitForFinished(60000));
        int fsyncs = 0, wanted = 0;
        bool renamed = false;
        for (const QString& line : QString::fromUtf8(watched->readAllStandardError()).split('\n')) {
            if (line.contains("rename(") && line.contains("/w0.obrazek\"")) renamed = true;
            if (!line.contains("fsync(")) continue;
            ++fsyncs;
            if (renamed && !wanted) wanted = fsyncs;
        }
        QVERIFY(wanted > 0);
        saved.Save(Layout::A);

        SavingChild child(saved.Child({"-f", "-qq", "-o", "/dev/null", "-e",
                                       QString("inject=fsync:error=EIO:when=%1").arg(wanted), kChild, "save", "B"},
                                      strace));
        QCOMPARE(child.Line(), QByteArray("ready"));
        child.Say("go");
        QCOMPARE(child.Rest(), QByteArrayList{"message Nie udało się zapisać danych"});
        QCOMPARE(saved.Snapshot(), saved.holdingA);  // undone at once: the later syncs work
        const QString verdict = saved.AfterStart(Layout::A);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // A save that failed part-way, killed as it began to put the former files back: the next start puts the
    // rest of the former layout back (going forward instead would finish the new one).
    void undoJournalIsRolledBackAtStart() {
        if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
        SavedHome saved;
        SavingChild child(saved.Traced(9, {"stopat", "undid w0.obrazek", "B"}));
        child.Rest();
        QCOMPARE(saved.Journals().size(), 1);
        QVERIFY(ReadBytes(saved.home.SettingsFolder() + "/w0.tekst1") != saved.holdingA["Documents/Glimbard/w0.tekst1"]);
        const QString verdict = saved.AfterStart(Layout::A);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // Killed among its renames, then the home folder moves (a renamed account, another mount point): the
    // journal still leads the next start to the files and their backups, and it undoes the save.
    void movedHomeRecovers() {
        SavedHome saved;
        SavingChild child(saved, {"stopat", "replaced w0.tekst3_x", "B"});
        child.Rest();
        const QString home = saved.home.Path();
        const QString moved = home + "-przeniesiony";
        QVERIFY(QDir().rename(home, moved));
        qputenv("HOME", QFile::encodeName(moved));
        QVERIFY(SettleOwnPicture(*MakeWindow()));
        qputenv("HOME", QFile::encodeName(home));
        QVERIFY(QDir().rename(moved, home));
        const QString verdict = saved.AfterStart(Layout::A);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // Journals that name anything but value files, and a template linked into a folder beside files named
    // like ours: a start changes nothing outside the value files (the journals themselves stay, unfollowed).
    void plantedJournalsChangeNothing_data() {
        QTest::addColumn<QString>("plant");
        QTest::newRow("a file outside named like an entry") << "outside";
        QTest::newRow("undo naming w0.png with no backup") << "undo w0.png";
        QTest::newRow("undo naming a link to a file outside") << "undo link";
        QTest::newRow("another file of the folder as the temporary file") << "temporary w0.png";
        QTest::newRow("a template linked beside names like ours") << "template link";
    }

    void plantedJournalsChangeNothing() {
        QFETCH(QString, plant);
        SavedHome saved;
        const QString folder = saved.home.SettingsFolder();
        const QString elsewhere = saved.Elsewhere();
        auto field = [](const QString& text) { return QFile::encodeName(text).toPercentEncoding(); };
        if (plant == "outside") {
            // The journal's name for the file is one of ours, its path leads outside, beside a "new" file.
            QVERIFY(WriteBytes(elsewhere + "/w0.tekst1", "cudze"));
            QVERIFY(WriteBytes(elsewhere + "/.w0.tekst1.abcdef.tmp", "nowe"));
            QVERIFY(WriteBytes(folder + "/.Rr5555.journal", "glimbard transaction 1\nforward\n1\nw0.tekst1 " +
                                                                field(elsewhere + "/w0.tekst1") +
                                                                " .w0.tekst1.abcdef.tmp -\nend\n"));
        } else if (plant == "undo w0.png") {
            QVERIFY(WritePng(folder + "/w0.png", SolidImage(3, 3, Qt::red)));
            QVERIFY(WriteBytes(folder + "/.Rr5555.journal",
                               "glimbard transaction 2\nundo\n1\nw0.png file .w0.png.abcdef.tmp -\nend\n"));
        } else if (plant == "undo link") {
            QVERIFY(WritePng(elsewhere + "/plakat.png", SolidImage(3, 3, Qt::red)));
            QVERIFY(QFile::link(elsewhere + "/plakat.png", folder + "/w0.png"));
            QVERIFY(WriteBytes(folder + "/.Rr5555.journal", "glimbard transaction 1\nundo\n1\nw0.png " +
                                                                field(elsewhere + "/plakat.png") +
                                                                " .plakat.png.abcdef.tmp -\nend\n"));
        } else if (plant == "temporary w0.png") {
            // Going forward would move the template over a value file.
            QVERIFY(WritePng(folder + "/w0.png", SolidImage(3, 3, Qt::red)));
            QVERIFY(WriteBytes(folder + "/.Rr5555.journal",
                               "glimbard transaction 2\nforward\n1\nw0.tekst1 file w0.png -\nend\n"));
        } else {
            QVERIFY(WritePng(elsewhere + "/plakat.png", SolidImage(3, 3, Qt::red)));
            QVERIFY(QFile::link(elsewhere + "/plakat.png", folder + "/w0.png"));
            QVERIFY(WriteBytes(elsewhere + "/.plakat.png.AbC123.tmp", "moje"));
            QVERIFY(WriteBytes(elsewhere + "/.plakat.png.Q1w2E3.former", "moje"));
            QVERIFY(WriteBytes(elsewhere + "/.plakat.png.former", "moje"));
        }
        const auto before = saved.Snapshot();
        QVERIFY(SettleOwnPicture(*MakeWindow()));
        QCOMPARE(saved.Snapshot(), before);
    }

    // A save never goes past an earlier save's journal: it undoes it first, under its own lock, so that no
    // later start replays it over the new layout. The earlier save failed part-way and could not undo
    // itself (its renames failing from the 9th on), or was killed among its renames, while this window
    // stayed open; its journal, never committed, needs no write after the failure to mean undo.
    void saveSettlesAnEarlierSaveFirst_data() {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QString>("layout");  // the one a replay of the earlier journal would spoil
        QTest::newRow("failed, undo failed too") << "failed" << "B";
        QTest::newRow("killed among its renames") << "killed" << "B";
    }

    void saveSettlesAnEarlierSaveFirst() {
        QFETCH(QString, earlier);
        QFETCH(QString, layout);
        const Layout saved = layout == "A" ? Layout::A : Layout::B;
        if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
        SavedHome home;
        auto window = MakeWindow();
        if (earlier == "failed") {
            SavingChild child(home.Traced(9, {"save", "B"}));
            QCOMPARE(child.Line(), QByteArray("ready"));
            child.Say("go");
            QCOMPARE(child.Rest(), QByteArrayList{"message Nie udało się zapisać danych"});
            QVERIFY(home.Hidden().filter(QRegularExpression("\\.journal\\.\\w+$")).isEmpty());  // no marker
        } else {
            SavingChild child(home, {"stopat", "replaced w0.tekst3_x", "B"});
            child.Rest();
        }
        QCOMPARE(home.Journals().size(), 1);

        ApplyLayout(*window, saved);
        home.dialogs->messages.clear();
        window->zapamietaj().Push();
        QCOMPARE(home.dialogs->messages, std::vector<std::string>{"Zapamiętane!"});
        QVERIFY2(home.Snapshot() == (saved == Layout::A ? home.holdingA : home.holdingB),
                 qPrintable("left after the save: " + home.Hidden().join(' ')));
        const QString verdict = home.AfterStart(saved);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // An earlier save of template 1 that cannot be undone now (its file's place is taken by a folder that is
    // not empty, so its backup cannot go back): the recovery reports that file unfinished and keeps it all,
    // and a save of template 0 is refused and changes nothing, for the journal would otherwise outlive it.
    // Once the way is free, the next save puts template 1's file back first and then saves.
    void saveRefusedWhileAnEarlierSaveStaysUnfinished() {
        SavedHome saved;
        const QString folder = saved.home.SettingsFolder();
        auto window = MakeWindow();
        QVERIFY(QDir().mkpath(folder + "/w1.tekst1/zajęte"));
        QVERIFY(WriteBytes(folder + "/.w1.tekst1.AbCdEf.former", "stare"));
        QVERIFY(WriteBytes(folder + "/.Qq1234.journal", "glimbard transaction 2\nundo\n1\n"
                                                        "w1.tekst1 file .w1.tekst1.AbCdEf.tmp .w1.tekst1.AbCdEf.former\nend\n"));
        const auto before = saved.Snapshot();
        const auto isOurs = [](const std::string& name) { return IsSettingFileName(name); };

        const framework::RecoveryOutcome outcome = framework::FinishInterruptedWrites(SettingsFolder(), isOurs);
        QVERIFY(!outcome.Settled());
        QCOMPARE(outcome.unfinished, std::set<std::string>{"w1.tekst1"});
        QVERIFY(outcome.MayBeUnfinished("w1.tekst1") && !outcome.MayBeUnfinished("w0.tekst1"));
        QCOMPARE(framework::UnfinishedWrites(SettingsFolder(), isOurs).unfinished, std::set<std::string>{"w1.tekst1"});
        QCOMPARE(saved.Snapshot(), before);

        ApplyLayout(*window, Layout::B);
        saved.dialogs->messages.clear();
        window->zapamietaj().Push();
        QCOMPARE(saved.dialogs->messages, std::vector<std::string>{"Nie udało się zapisać danych"});
        QCOMPARE(saved.Snapshot(), before);

        QVERIFY(QDir(folder + "/w1.tekst1").removeRecursively());
        saved.dialogs->messages.clear();
        window->zapamietaj().Push();
        QCOMPARE(saved.dialogs->messages, std::vector<std::string>{"Zapamiętane!"});
        auto expected = saved.holdingB;
        expected["Documents/Glimbard/w1.tekst1"] = "stare";
        QCOMPARE(saved.Snapshot(), expected);
        QVERIFY(framework::UnfinishedWrites(SettingsFolder(), isOurs).Settled());
    }

    // The journal of a save killed among its renames cannot be read (EIO on every read of it): a start
    // keeps it and everything it may need, and a save says it failed and changes nothing; a start that can
    // read it then undoes that save.
    void unreadableJournalKeepsEverything_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("a start") << "open";
        QTest::newRow("a save") << "save";
    }

    void unreadableJournalKeepsEverything() {
        QFETCH(QString, meanwhile);
        if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
        SavedHome saved;
        SavingChild(saved, {"stopat", "replaced w0.tekst3_x", "B"}).Rest();
        QCOMPARE(saved.Journals().size(), 1);
        const QString journal =
            QFileInfo(saved.home.SettingsFolder() + "/" + saved.Journals().first()).canonicalFilePath();
        const auto before = saved.Snapshot();

        const QStringList eio = {"-P", journal, "-e", "trace=read", "-e", "inject=read:error=EIO"};
        if (meanwhile == "open") {
            SavingChild child(saved.Straced(eio, {"open"}));
            QCOMPARE(child.Rest(), QByteArrayList{"opened"});
        } else {
            SavingChild child(saved.Straced(eio, {"save", "A"}));
            QCOMPARE(child.Line(), QByteArray("ready"));
            child.Say("go");
            // The layout such a journal may name is not shown half, and the user is told so first.
            QCOMPARE(child.Rest(), (QByteArrayList{"message Nie udało się dokończyć wcześniejszego zapisu wyglądu. "
                                                   "Pokazano teksty wzoru bez zapamiętanego wyglądu.",
                                                   "message Nie udało się zapisać danych"}));
        }
        QCOMPARE(saved.Snapshot(), before);
        const QString verdict = saved.AfterStart(Layout::A);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // A start whose every rename fails (a folder that turned read-only for renames) cannot undo the earlier
    // save: it keeps the journal and the backups, and makes no marker (a journal never committed means undo
    // as it stands), so that the next start still puts the former layout back whole.
    void startWithEveryRenameFailing_data() {
        QTest::addColumn<QString>("earlier");
        QTest::newRow("killed among its renames") << "killed";
        QTest::newRow("failed, undo failed too") << "failed";
    }

    void startWithEveryRenameFailing() {
        QFETCH(QString, earlier);
        if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
        SavedHome saved;
        if (earlier == "killed") {
            SavingChild(saved, {"stopat", "replaced w0.tekst3_x", "B"}).Rest();
        } else {
            SavingChild child(saved.Traced(9, {"save", "B"}));
            QCOMPARE(child.Line(), QByteArray("ready"));
            child.Say("go");
            QCOMPARE(child.Rest(), QByteArrayList{"message Nie udało się zapisać danych"});
        }
        SavingChild failing(saved.Traced(1, {"open"}));
        QCOMPARE(failing.Rest(), QByteArrayList{"opened"});
        QCOMPARE(saved.Journals().size(), 1);
        QVERIFY(saved.Hidden().filter(QRegularExpression("\\.journal\\.\\w+$")).isEmpty());
        const QString verdict = saved.AfterStart(Layout::A);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // The folders stop taking writes right after a step of a save (before each of its renames, before its
    // commit mark, after it) and take them again once the save has ended: a start then shows exactly the
    // layout the save's message promised: the former one after "Nie udało się zapisać danych", the new one
    // after "Zapamiętane!", which comes from the commit mark on. A settling save first undoes an earlier save
    // killed among its renames (left after this window opened): it turns read-only among those renames, and
    // at its commit.
    void readOnlyTurnAtEachRename_data() {
        QTest::addColumn<bool>("settling");
        QTest::newRow("a save") << false;
        QTest::newRow("a settling save") << true;
    }

    void readOnlyTurnAtEachRename() {
        QFETCH(bool, settling);
        if (!SavedHome::CanRunAsOtherUser()) QSKIP("setpriv is not installed");
        // What stands before the save: layout A, with an earlier save of B killed among its renames when
        // settling; the save (already opened) then saves B.
        auto earlier = [&](SavedHome& saved) {
            if (settling) SavingChild(saved, {"stopat", "replaced w0.tekst3_x", "B"}).Rest();
        };
        QStringList steps;
        {
            SavedHome saved;
            SavingChild child(saved, {"later", "steps", "B"});
            QCOMPARE(child.Line(), QByteArray("ready"));
            earlier(saved);
            child.Say("go");
            for (const QByteArray& line : child.Rest()) steps << QString::fromUtf8(line);
            QVERIFY(steps.removeAll("message Zapamiętane!") == 1);
        }
        const qsizetype committed = steps.indexOf("made commit mark");
        QVERIFY(committed > 0);
        int turns = 0;
        for (qsizetype k = 0; k + 1 < steps.size(); ++k) {
            // Where the next step is a rename or the commit, and right after the commit mark is made (the
            // settling save's own renames are those of a save, tried in the other row).
            const QString& next = steps[k + 1];
            const bool own = next.startsWith("replaced ") || next == "journal in place" || k == committed ||
                             steps[k] == "committed";
            if (next != "made commit mark" && !next.startsWith("undid ") && (settling || !own)) continue;
            ++turns;
            SavedHome saved;
            SavingChild child(saved.AsOtherUser({"later", QString::number(k + 1), "B"}));
            QCOMPARE(child.Line(), QByteArray("ready"));
            earlier(saved);
            child.Say("go");
            QCOMPARE(child.Line(), QByteArray("paused"));
            saved.SetWritable(false);
            child.Say("go");
            const QByteArrayList said = child.Rest();
            saved.SetWritable(true);
            const bool kept = said == QByteArrayList{"message Zapamiętane!"};
            const QString where = QString("read-only after \"%1\" (step %2): ").arg(steps[k]).arg(k + 1);
            QVERIFY2(kept || said == QByteArrayList{"message Nie udało się zapisać danych"},
                     qPrintable(where + said.join(" | ")));
            QVERIFY2(kept == (k >= committed), qPrintable(where + said.join(" | ")));
            const QString verdict = saved.AfterStart(kept ? Layout::B : Layout::A);
            QVERIFY2(verdict.isEmpty(), qPrintable(where + verdict));
        }
        QVERIFY(turns >= (settling ? 19 : 22));
    }

    // The commit mark is made, but the sync that would put it on disk fails (EIO). Taken back, it leaves a
    // journal that means undo: the save says it failed and the former layout stays. When it cannot be taken
    // back (its removal refused too), every start follows it forward over the new files, synced before: the
    // save says it was kept, whether a second sync works or not.
    void commitMarkWhoseSyncFails_data() {
        QTest::addColumn<bool>("removable");
        QTest::addColumn<bool>("secondSyncWorks");
        QTest::addColumn<QString>("message");
        QTest::newRow("taken back") << true << true << "Nie udało się zapisać danych";
        QTest::newRow("standing, synced on the second try") << false << true << "Zapamiętane!";
        QTest::newRow("standing, never synced") << false << false << "Zapamiętane!";
    }

    void commitMarkWhoseSyncFails() {
        QFETCH(bool, removable);
        QFETCH(bool, secondSyncWorks);
        QFETCH(QString, message);
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed");
        SavedHome saved;
        // Which fsync and which unlink follow the mark's creation, counted in a save watched first.
        std::unique_ptr<QProcess> watched(
            saved.Child({"-f", "-qq", "-e", "trace=fsync,unlink,openat", kChild, "save", "B"}, strace));
        watched->write("go\n");
        QVERIFY(watched->waitForFinished(60000));
        int fsyncs = 0, unlinks = 0, syncAfter = 0, unlinkAfter = 0;
        for (const QString& line : QString::fromUtf8(watched->readAllStandardError()).split('\n')) {
            if (line.contains("openat(") && line.contains(".journal.commit\"")) {
                syncAfter = fsyncs + 1;
                unlinkAfter = unlinks + 1;
            }
            fsyncs += line.contains("fsync(");
            unlinks += line.contains("unlink(");
        }
        QVERIFY(syncAfter > 0);
        saved.Save(Layout::A);

        QStringList options = {"-e", QString("inject=fsync:error=EIO:when=%1%2").arg(syncAfter).arg(secondSyncWorks ? "" : "+")};
        if (!removable) options << "-e" << QString("inject=unlink:error=EROFS:when=%1+").arg(unlinkAfter);
        SavingChild child(saved.Straced(options, {"save", "B"}));
        QCOMPARE(child.Line(), QByteArray("ready"));
        child.Say("go");
        QCOMPARE(child.Rest(), QByteArrayList{"message " + message.toUtf8()});
        const QString verdict = saved.AfterStart(message == "Zapamiętane!" ? Layout::B : Layout::A);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // Journals written by hand as each format writes them, for a save of B over A cut short among its
    // renames (five files replaced, each former file kept as a backup): each is followed as it says. The
    // third format goes forward only with its commit mark; the second unless its undo marker stands; the
    // first as its text says.
    void journalsOfEveryFormatFollowedAsTheySay_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("layout");
        QTest::newRow("3, never committed") << 3 << "undo" << "" << "A";
        QTest::newRow("3, committed") << 3 << "undo" << "commit" << "B";
        QTest::newRow("2, forward") << 2 << "forward" << "" << "B";
        QTest::newRow("2, turned to undo") << 2 << "forward" << "undo" << "A";
        QTest::newRow("1, forward") << 1 << "forward" << "" << "B";
        QTest::newRow("1, undo") << 1 << "undo" << "" << "A";
    }

    void journalsOfEveryFormatFollowedAsTheySay() {
        QFETCH(int, format);
        QFETCH(QString, direction);
        QFETCH(QString, marker);
        QFETCH(QString, layout);
        SavedHome saved;
        const QString folder = QFileInfo(saved.home.SettingsFolder()).canonicalFilePath();
        const QString elsewhere = QFileInfo(saved.Elsewhere()).canonicalFilePath();
        const QStringList names = QDir(folder).entryList({"w0.*"}, QDir::Files | QDir::System);
        QCOMPARE(names.size(), 19);
        QByteArray entries;
        for (int i = 0; i < names.size(); ++i) {
            const bool linked = names[i] == "w0.tekst2";
            const QString target = linked ? elsewhere + "/napis" : folder + "/" + names[i];
            const QString besides = QFileInfo(target).path(), targetName = QFileInfo(target).fileName();
            const QString random = QString("Pl%1ab").arg(i, 2, 10, QChar('0'));
            const QString temporary = "." + targetName + "." + random + ".tmp";
            const QString backup = "." + targetName + "." + random + ".former";
            QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(besides + "/" + backup).constData()), 0);
            QVERIFY(WriteBytes(besides + "/" + temporary, saved.holdingB["Documents/Glimbard/" + names[i]]));
            if (i < 5) QVERIFY(::rename(QFile::encodeName(besides + "/" + temporary).constData(), QFile::encodeName(target).constData()) == 0);
            const QByteArray kind = format == 1 ? QFile::encodeName(target).toPercentEncoding() : linked ? "link" : "file";
            entries += names[i].toUtf8() + " " + kind + " " + temporary.toUtf8() + " " + backup.toUtf8() + "\n";
        }
        QVERIFY(WriteBytes(folder + "/.Plant1.journal", "glimbard transaction " + QByteArray::number(format) + "\n" +
                                                           direction.toUtf8() + "\n19\n" + entries + "end\n"));
        if (!marker.isEmpty()) QVERIFY(WriteBytes(folder + "/.Plant1.journal." + marker, ""));
        const QString verdict = saved.AfterStart(layout == "A" ? Layout::A : Layout::B);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // The recovery puts the files back, but the folder sync before its journals go fails (EIO): the journal
    // stays with everything it names, for a removal that no power cut can then mix with unsynced renames.
    // Once at a start (without a window), once in a save settling the folder first, which then says it failed.
    void recoveryWhoseSyncFailsKeepsItsJournal_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("a start") << false;
        QTest::newRow("a settling save") << true;
    }

    void recoveryWhoseSyncFailsKeepsItsJournal() {
        QFETCH(bool, save);
        if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
        SavedHome saved;
        const QStringList failing = {"-e", "inject=fsync:error=EIO"};
        if (save) {
            SavingChild child(saved.Straced(failing, {"later", "-", "A"}));
            QCOMPARE(child.Line(), QByteArray("ready"));
            SavingChild(saved, {"stopat", "replaced w0.tekst3_x", "B"}).Rest();
            child.Say("go");
            QCOMPARE(child.Rest(), QByteArrayList{"message Nie udało się zapisać danych"});
        } else {
            SavingChild(saved, {"stopat", "replaced w0.tekst3_x", "B"}).Rest();
            SavingChild child(saved.Straced(failing, {"recover"}));
            QCOMPARE(child.Rest(), QByteArrayList{"unsettled"});
        }
        QCOMPARE(saved.Journals().size(), 1);
        const QString verdict = saved.AfterStart(Layout::A);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // A journal that appears after the window loaded its layout (another editor killed mid-save) and cannot
    // be read by this one: its save says it failed and changes nothing, so the next start, which can read
    // the journal, undoes that other save and never replays it over a new layout.
    void unreadableJournalAfterTheLoadStopsTheSave() {
        if (!SavedHome::CanRunAsOtherUser()) QSKIP("setpriv is not installed");
        if (::geteuid() != 0) QSKIP("needs a journal of another user");
        SavedHome saved;
        SavingChild child(saved.AsOtherUser({"later", "-", "B"}));
        QCOMPARE(child.Line(), QByteArray("ready"));
        SavingChild(saved, {"stopat", "replaced w0.tekst3_x", "B"}).Rest();
        QCOMPARE(saved.Journals().size(), 1);
        QCOMPARE(::chmod(QFile::encodeName(saved.home.SettingsFolder() + "/" + saved.Journals().first()).constData(), 0600), 0);
        const auto before = saved.Snapshot();
        child.Say("go");
        QCOMPARE(child.Rest(), QByteArrayList{"message Nie udało się zapisać danych"});
        QCOMPARE(saved.Snapshot(), before);
        const QString verdict = saved.AfterStart(Layout::A);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // The save holds the folder's lock until its last step (the folders synced after its journal and
    // backups went): no other editor reads or writes the folder before the save is whole on disk.
    void lockHeldToTheLastStep() {
        SavedHome saved;
        std::unique_ptr<QProcess> listing(saved.Child({"steps"}));
        QVERIFY(listing->waitForFinished(60000));
        QStringList steps = QString::fromUtf8(listing->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(steps.removeAll("message Zapamiętane!") == 1);
        QCOMPARE(steps.last(), QString("synced folders"));

        SavingChild child(saved, {"pause", QString::number(steps.size()), "A"});
        QCOMPARE(child.Line(), QByteArray("paused"));
        QVERIFY(saved.Journals().isEmpty());
        const int folder = ::open(QFile::encodeName(saved.home.SettingsFolder()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        const bool shared = ::flock(folder, LOCK_SH | LOCK_NB) == 0;
        ::close(folder);
        QVERIFY2(!shared, "the lock was free before the save ended");
        child.Say("go");
        QCOMPARE(child.Rest(), QByteArrayList{"message Zapamiętane!"});
        const QString verdict = saved.AfterStart(Layout::A);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // A file named like a journal but larger than any journal is never read (not one read call on it),
    // and a journal that names a stranger's file of any length is reported in a short line. Neither a
    // folder nor a pipe named like a journal keeps a save from going ahead.
    void strangeJournalsStayCheap() {
        if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
        SavedHome saved;
        const QString folder = saved.home.SettingsFolder();
        QVERIFY(WriteBytes(folder + "/.Big123.journal", "glimbard transaction 2\n" + QByteArray(1 << 20, 'x')));
        QVERIFY(WriteBytes(folder + "/.Lng456.journal", "glimbard transaction 2\nforward\n1\n" +
                                                             QByteArray(50000, 'x') + " file .x.abcdef.tmp -\nend\n"));
        const QString big = QFileInfo(folder + "/.Big123.journal").canonicalFilePath();
        QTemporaryDir traceFolder;
        const QString trace = traceFolder.filePath("trace");
        std::unique_ptr<QProcess> child(saved.Straced({"-o", trace, "-P", big, "-e", "trace=read,pread64,readv"}, {"open"}));
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->readAllStandardOutput(), QByteArray("opened\n"));
        QVERIFY(QFileInfo::exists(trace));
        QVERIFY2(!ReadBytes(trace).contains("read"), ReadBytes(trace).left(300).constData());
        const QByteArray said = child->readAllStandardError();
        const QByteArrayList lines = said.split('\n');
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [](const QByteArray& line) { return line.contains(".Lng456.journal"); }),
                 said.left(300).constData());
        for (const QByteArray& line : lines) QVERIFY2(line.size() < 600, line.left(300).constData());

        auto window = MakeWindow();
        QVERIFY(QDir().mkpath(folder + "/.Dir789.journal"));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + "/.Fifo12.journal").constData(), 0644), 0);
        ApplyLayout(*window, Layout::B);
        saved.dialogs->messages.clear();
        window->zapamietaj().Push();
        QCOMPARE(saved.dialogs->messages, std::vector<std::string>{"Zapamiętane!"});
    }

    // A named pipe wherever a start reads: the start goes on, and ends as it does with a file there that
    // cannot be read or is damaged (the pipe is never opened for a read that would wait).
    void startGoesOnPastPipes_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("bad");  // what the pipe must behave like
        QTest::newRow("journal") << "Documents/Glimbard/.Ab12Cd.journal" << "garbage";
        QTest::newRow("value file") << "Documents/Glimbard/w0.tekst3_x" << "folder";
        QTest::newRow("own picture") << "Documents/Glimbard/w0.obrazek" << "folder";
        QTest::newRow("template") << "Documents/Glimbard/w1.png" << "folder";
        QTest::newRow("cache entry") << "cache" << "garbage";
    }

    void startGoesOnPastPipes() {
        QFETCH(QString, place);
        QFETCH(QString, bad);
        auto startWith = [&](bool pipe, QStringList& state) {
            SavedHome saved;
            QVERIFY(WritePng(saved.home.SettingsFolder() + "/w0.png", SolidImage(2400, 3400, Qt::darkGreen)));
            QVERIFY(WritePng(saved.home.SettingsFolder() + "/w2.png", SolidImage(5, 5, Qt::blue)));
            QString path = saved.home.Path() + "/" + place;
            if (place == "cache") {
                MakeWindow();  // stores the reductions of w0.png
                const QDir cache(framework::ReductionCache::Folder());
                QCOMPARE(cache.entryList(QDir::Files).size(), 1);
                path = cache.filePath(cache.entryList(QDir::Files).first());
            }
            QFile::remove(path);
            if (pipe) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            else if (bad == "folder") QVERIFY(QDir().mkpath(path));
            else QVERIFY(WriteBytes(path, "glimbard transaction 2\nśmieci"));
            auto window = MakeWindow();
            QVERIFY(SettleOwnPicture(*window));
            for (const auto& entry : window->zestaw) state << (entry.Get() ? "picture" : "none");
            state << QString::fromStdString(window->tekst1().Text()) << QString::number(window->TextX(3))
                  << QString::number(window->naklejka_x) << (window->wlasny_obrazek ? "own picture" : "no own");
            state << QDir(saved.home.SettingsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                 QDir::NoDotAndDotDot);
        };
        QStringList withPipe, withBadFile;
        startWith(true, withPipe);
        QVERIFY(!QTest::currentTestFailed());
        startWith(false, withBadFile);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(withPipe, withBadFile);
    }
};

QTEST_MAIN(SettingsCrashTest)
#include "tst_transaction_crash.moc"
