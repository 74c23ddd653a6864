// A save killed at any moment: the next start finds every value file of the former layout or every one of
// the new, byte for byte, loads that layout whole, and leaves nothing else of ours in the folders.
#include "main_window/okienko.h"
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

#include <csignal>
#include <thread>

using namespace testing_support;

namespace {

const QString kChild = QStringLiteral(GLIMBARD_SAVE_CHILD);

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

    QProcess* Child(const QStringList& arguments) {
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.Path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(kChild, arguments);
        return process;
    }

    // Starts the program as after a crash (its opening finishes what the save left) and says what it
    // found: empty when the folders and the window hold layout `expected` (or either, when none) exactly.
    QString AfterStart(std::optional<Layout> expected, Layout* found = nullptr) {
        auto window = MakeWindow();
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

// The child in its serving mode: each save runs in a process it forks for it.
class SavingChild {
public:
    explicit SavingChild(SavedHome& saved) : process_(saved.Child({"serve"})) {}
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

private:
    std::unique_ptr<QProcess> process_;
};

}  // namespace

class SettingsCrashTest : public QObject {
    Q_OBJECT
private slots:
    // Every step of a save in turn: the child dies right after it. Before the journal is in place the
    // former layout stays; from then on the next start completes the new one.
    void killedAfterEveryStep() {
        SavedHome saved;
        std::unique_ptr<QProcess> listing(saved.Child({"steps"}));
        QVERIFY(listing->waitForFinished(60000));
        QCOMPARE(listing->exitCode(), 0);
        QStringList steps = QString::fromUtf8(listing->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(steps.removeAll("message Zapamiętane!") == 1);
        const qsizetype commit = steps.indexOf("journal in place") + 1;
        QVERIFY(commit > 19);  // after every new file is written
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
    // before the journal that commits the save, and the renames before the journal goes.
    void syncsBeforeEachRenameAndAfterTheLast() {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed");
        SavedHome saved;
        QProcess traced;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", saved.home.Path());
        traced.setProcessEnvironment(environment);
        traced.start(strace, {"-f", "-qq", "-y", "-e", "trace=fsync,rename,unlink", kChild, "steps"});
        QVERIFY(traced.waitForFinished(60000));
        QCOMPARE(traced.exitCode(), 0);

        struct Call {
            QString name, path, to;
        };
        QList<Call> calls;
        static const QRegularExpression pattern(
            "(fsync)\\(\\d+<([^>]*)>\\)\\s+= 0|(rename)\\(\"([^\"]*)\", \"([^\"]*)\"\\)\\s+= 0|(unlink)\\(\"([^\"]*)\"\\)\\s+= 0");
        for (const QString& line : QString::fromUtf8(traced.readAllStandardError()).split('\n')) {
            const QRegularExpressionMatch match = pattern.match(line);
            if (!match.hasMatch()) continue;
            if (!match.captured(1).isEmpty()) calls.append({"fsync", match.captured(2), {}});
            else if (!match.captured(3).isEmpty()) calls.append({"rename", match.captured(4), match.captured(5)});
            else calls.append({"unlink", match.captured(7), {}});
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

        const qsizetype commit = position("rename", [&](const Call& c) { return isJournal(c.to); });
        const qsizetype firstValue = position("rename", [&](const Call& c) { return isValueFile(c.to); });
        const qsizetype lastValue = position("rename", [&](const Call& c) { return isValueFile(c.to); }, 0, true);
        const qsizetype journalGone = position("unlink", [&](const Call& c) { return isJournal(c.path); });
        QVERIFY(commit >= 0 && commit < firstValue && firstValue < lastValue && lastValue < journalGone);
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (calls[i].name != "rename") continue;
            const qsizetype synced = position("fsync", [&](const Call& c) { return c.path == calls[i].path; });
            QVERIFY2(synced >= 0 && synced < i, qPrintable("renamed unsynced: " + calls[i].path));
        }
        for (const QString& dir : {folder, elsewhere}) {
            auto isDir = [&](const Call& c) { return c.path == dir; };
            const qsizetype lastNewFileSynced = position("fsync", [&](const Call& c) { return c.path.startsWith(dir + "/.") && !c.path.contains("journal"); }, 0, true);
            const qsizetype before = position("fsync", isDir, lastNewFileSynced);
            QVERIFY2(before >= 0 && before < commit, qPrintable(dir + " not synced before the commit"));
            const qsizetype after = position("fsync", isDir, lastValue);
            QVERIFY2(after >= 0 && after < journalGone, qPrintable(dir + " not synced after the renames"));
        }
        const qsizetype journalSynced = position("fsync", [&](const Call& c) { return c.path == folder; }, commit);
        QVERIFY(journalSynced >= 0 && journalSynced < firstValue);
        QVERIFY(position("fsync", [&](const Call& c) { return c.path == folder; }, journalGone) >= 0);
    }

    // What earlier crashes may have left: our temporary files, backups and journals go at the start (also
    // beside the file that a link points to); a journal that names anything but files of ours is not
    // followed; files that only look a little like ours stay.
    void leftoversGoAtStart() {
        SavedHome saved;
        const QString folder = saved.home.SettingsFolder();
        const QString elsewhere = saved.Elsewhere();
        const QStringList ours = {folder + "/.w0.tekst1.AbC123.tmp", folder + "/.w0.tekst1.former",
                                  folder + "/.w3.obrazek.xYz789.former", folder + "/.Qq1234.journal",
                                  folder + "/..Zz9876.journal.k2k2k2.tmp", elsewhere + "/.napis.abcdef.tmp"};
        for (const QString& path : ours) QVERIFY(WriteBytes(path, "śmieci"));
        const QStringList others = {folder + "/.directory", folder + "/.notatki.tmp", folder + "/notatki.former",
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
};

QTEST_MAIN(SettingsCrashTest)
#include "tst_settings_crash.moc"
