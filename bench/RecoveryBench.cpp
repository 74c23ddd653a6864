// A start of the editor up to its first painted frame (a process of its own: Qt's start, the template scan,
// the glance at the settings folder, template 0's layout when it comes at once; the recovery of interrupted
// saves runs on the layout reader, behind the frame) in folders that make the recovery look at many names,
// against the same start in a plain folder: template 0's 19 value files linked into a folder of 20,000
// files against the same files not linked; 20,000 names in the settings folder that look like ours but are
// not (they stay, so every start meets them) against none; 2,500 journals of ours (each naming a value
// file, so each is followed and concluded) planted anew before each start, also synced to disk, against
// none; a file of 20 MB named like a journal, planted anew, against none, by the start's peak memory; and
// 20,000 leftovers of ours (journals and temporary files) planted anew before each start. Then, for the
// report, the time until template 0's layout is shown, with 2,500 journals to settle first and without.
// Each start is this executable run again on Qt's offscreen platform, the folders beside it; it writes its
// peak memory (VmHWM, which starts afresh at the exec) beside its home. Repetitions are interleaved, so the
// ratios compare figures taken side by side.

#include "BenchmarkRun.h"

#include "main_window/okienko.h"
#include "shell/Startup.h"

#include "framework/widgets/Application.h"
#include "framework/widgets/Dialogs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kManyNames = 20000;
constexpr int kPlantedJournals = 2500;
constexpr std::int64_t kLargeJournalBytes = 20 * 1024 * 1024;

class SilentDialogs : public framework::SystemDialogs {
public:
    void ShowMessage(const std::string&) override {}
    std::optional<std::string> ShowOpenFileDialog(const std::vector<framework::FileType>&) override { return {}; }
    bool ShowURL(const std::string&) override { return true; }
};

QString root;
std::string self;

extern "C" char** environ;

QString Home(const char* name) {
    return root + "/" + name;
}

QString Settings(const char* home) {
    return Home(home) + "/Documents/Glimbard";
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::shared_ptr<okienko> Open(const char* home) {
    qputenv("HOME", Home(home).toUtf8());
    auto window = std::make_shared<okienko>();
    window->Construct();
    return window;
}

// A home whose settings folder holds template 0's layout, saved by the editor.
bool MakeHome(const char* name) {
    if (!QDir().mkpath(Settings(name))) return false;
    auto window = Open(name);
    window->zapamietaj().Push();
    return QFileInfo::exists(Settings(name) + "/w0.obrazek");
}

// The 19 value files moved into a folder of 20,000 other files and linked from where they were.
bool LinkIntoCrowd(const char* name) {
    const QString crowd = Home(name) + "/wiele";
    if (!QDir().mkpath(crowd)) return false;
    for (int i = 0; i < kManyNames; ++i)
        if (!Write(crowd + QString("/plik%1.txt").arg(i), "x")) return false;
    for (const QString& file : QDir(Settings(name)).entryList(QDir::Files))
        if (!QFile::rename(Settings(name) + "/" + file, crowd + "/" + file) ||
            !QFile::link(crowd + "/" + file, Settings(name) + "/" + file))
            return false;
    return true;
}

// Names like ours that are not: no value file's name, no random part of ours, or not a journal.
bool LookAlikes(const char* name) {
    for (int i = 0; i < kManyNames; ++i) {
        const QString look = i % 4 == 0   ? QString(".notatki%1.Ab12Cd.tmp").arg(i)
                             : i % 4 == 1 ? QString(".w%1.png.Ab12Cd.former").arg(i)
                             : i % 4 == 2 ? QString(".w0.tekst%1.Ab12Cd.tmp").arg(i + 5)
                                          : QString(".%1.journal.bak").arg(100000 + i);
        if (!Write(Settings(name) + "/" + look, "x")) return false;
    }
    return true;
}

// Leftovers of ours: half journals no save wrote, half temporary files of value files.
void PlantLeftovers(const char* name) {
    for (int i = 0; i < kManyNames; ++i) {
        const QString random = QString("%1").arg(i, 6, 36, QChar('0'));
        Write(Settings(name) + "/" + (i % 2 ? "." + random + ".journal" : ".w0.tekst1." + random + ".tmp"), "x");
    }
}

// Journals of ours that a save may have left: forward, each naming a value file whose temporary file is gone
// (the save was killed after its last rename), so the start follows and concludes every one.
void PlantJournals(const char* name) {
    static const char* const files[] = {"w0.tekst1", "w0.tekst2_x", "w0.naklejka_y", "w0.obrazek"};
    for (int i = 0; i < kPlantedJournals; ++i) {
        const QString random = QString("%1").arg(i, 6, 36, QChar('0'));
        const QByteArray file = files[i % 4];
        Write(Settings(name) + "/." + random + ".journal",
              "glimbard transaction 2\nforward\n1\n" + file + " file ." + file + "." + random.toLatin1() +
                  ".tmp -\nend\n");
    }
}

// A file named like a journal, far larger than any journal.
void PlantLargeJournal(const char* name) {
    Write(Settings(name) + "/.Large1.journal", "glimbard transaction 2\nforward\n" + QByteArray(kLargeJournalBytes, 'x'));
}

QString PeakFile(const QString& home) {
    return home + ".peak";
}

// The peak resident size of this process so far, in KiB.
long PeakKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

std::map<std::string, std::vector<long>> peaks;

// Notes the first paint of any widget: the window's first frame.
class FirstPaint : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) seen = true;
        return false;
    }
};

// What a start waits for before it ends: its first frame, or its layout shown too.
enum class Until { FirstFrame, Layout };

// This executable, started to open the window in that home and end.
bool StartEditor(const char* home, Until until) {
    const std::string folder = Home(home).toStdString();
    char* mode = const_cast<char*>(until == Until::Layout ? "--layout" : "--open");
    char* arguments[] = {self.data(), mode, const_cast<char*>(folder.c_str()), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ) != 0) return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Planted without a sync, as a start finds leftovers, times its own work: a file of a few bytes still in
// memory is removed at no cost. Synced first (`synced`), each removal also frees the file's block on the
// disk, which a folder mounted with online discard makes slow: that figure is only reported.
void Start(benchmark::State& state, const char* home, void (*plant)(const char*), bool synced, Until until) {
    for (auto _ : state) {
        if (plant) {
            state.PauseTiming();
            plant(home);
            if (synced) ::sync();
            state.ResumeTiming();
        }
        if (!StartEditor(home, until)) {
            state.SkipWithError("the start failed");
            return;
        }
        state.PauseTiming();
        QFile peak(PeakFile(Home(home)));
        if (peak.open(QIODevice::ReadOnly)) peaks[home].push_back(peak.readAll().toLong());
        state.ResumeTiming();
    }
}

double MedianMiB(std::vector<long> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && (std::string(argv[1]) == "--open" || std::string(argv[1]) == "--layout")) {
        QApplication app(argc, argv);
        framework::SetDialogs(std::make_unique<SilentDialogs>());
        NewAppInstance();
        FirstPaint painted;
        app.installEventFilter(&painted);
        root = QFileInfo(QString::fromLocal8Bit(argv[2])).path();
        const auto window = Open(QFileInfo(QString::fromLocal8Bit(argv[2])).fileName().toUtf8().constData());
        const bool layout = std::string(argv[1]) == "--layout";
        while (!painted.seen || (layout && window->OwnPictureBusy()))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QFile peak(PeakFile(QString::fromLocal8Bit(argv[2])));
        if (peak.open(QIODevice::WriteOnly)) peak.write(QByteArray::number(static_cast<qlonglong>(PeakKiB())));
        peak.close();
        std::_Exit(0);  // the start is over: its teardown is not timed
    }
    self = argv[0];
    QApplication app(argc, argv);
    QTemporaryDir folder(QCoreApplication::applicationDirPath() + "/recovery-bench-XXXXXX");
    if (!folder.isValid()) {
        std::fprintf(stderr, "No folder for the homes beside %s.\n", argv[0]);
        return 1;
    }
    root = folder.path();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR"})
        qunsetenv(name);
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    framework::SetDialogs(std::make_unique<SilentDialogs>());
    NewAppInstance();

    bool ready = true;
    for (const char* name : {"plain", "linked", "look-alikes", "leftovers", "journals", "large journal"})
        ready &= MakeHome(name);
    ready = ready && LinkIntoCrowd("linked") && LookAlikes("look-alikes");
    if (!ready) {
        std::fprintf(stderr, "Could not prepare the folders under %s.\n", qPrintable(root));
        return 1;
    }
    if (!bench::InitializeBenchmarks(std::vector<char*>(argv, argv + argc))) return 2;

    const auto unit = benchmark::kMillisecond;
    const auto frame = Until::FirstFrame;
    benchmark::RegisterBenchmark("start/plain", Start, "plain", nullptr, false, frame)->Unit(unit)->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("start/linked into 20000", Start, "linked", nullptr, false, frame)->Unit(unit)
        ->UseRealTime()->Iterations(5);
    benchmark::RegisterBenchmark("start/20000 look-alikes", Start, "look-alikes", nullptr, false, frame)->Unit(unit)
        ->UseRealTime()->Iterations(5);
    benchmark::RegisterBenchmark("start/2500 journals", Start, "journals", PlantJournals, false, frame)->Unit(unit)
        ->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("start/2500 journals on disk", Start, "journals", PlantJournals, true, frame)->Unit(unit)
        ->UseRealTime()->Iterations(2);
    benchmark::RegisterBenchmark("start/20 MB journal", Start, "large journal", PlantLargeJournal, false, frame)
        ->Unit(unit)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("start/20000 leftovers", Start, "leftovers", PlantLeftovers, false, frame)->Unit(unit)
        ->UseRealTime()->Iterations(2);
    benchmark::RegisterBenchmark("layout/plain", Start, "plain", nullptr, false, Until::Layout)->Unit(unit)
        ->UseRealTime()->Iterations(5);
    benchmark::RegisterBenchmark("layout/2500 journals", Start, "journals", PlantJournals, false, Until::Layout)
        ->Unit(unit)->UseRealTime()->Iterations(3);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& ms = reporter.medianMs;
    std::printf("\n");
    if (ms.count("start/plain")) {
        const double plain = ms.at("start/plain");
        auto row = [&](const char* measure, const char* name, const char* label, const char* goal) {
            if (!ms.count(name)) return;
            bench::Summary(measure, bench::Text((std::string(label) + " %.3g ms").c_str(), ms.at(name)),
                           bench::Text("plain %.3g ms", plain), bench::Text("%.2f", ms.at(name) / plain), goal);
        };
        row("First frame: w0 linked into 20000 files vs not", "start/linked into 20000", "linked", "<= 1.5");
        row("First frame: 20000 look-alike names vs none", "start/20000 look-alikes", "look-alikes", "<= 3");
        row("First frame: 2500 planted journals vs none", "start/2500 journals", "journals", "<= 1.1");
        row("First frame: 2500 journals synced to disk vs none", "start/2500 journals on disk", "journals", "<= 1.1");
        row("First frame: 20000 leftover files vs none", "start/20000 leftovers", "leftovers", "<= 1.1");
    }
    if (ms.count("layout/plain") && ms.count("layout/2500 journals"))
        bench::Summary("Layout shown: 2500 journals vs none", bench::Text("journals %.3g ms", ms.at("layout/2500 journals")),
                       bench::Text("plain %.3g ms", ms.at("layout/plain")),
                       bench::Text("%.2f", ms.at("layout/2500 journals") / ms.at("layout/plain")), "(report)");
    const double plainPeak = MedianMiB(peaks["plain"]);
    const double largePeak = MedianMiB(peaks["large journal"]);
    if (plainPeak > 0 && largePeak > 0)
        bench::Summary("Start: peak memory, 20 MB journal vs none", bench::Text("journal %.1f MiB", largePeak),
                       bench::Text("plain %.1f MiB", plainPeak), bench::Text("%.2f", largePeak / plainPeak), "<= 1.1");
    framework::ReleaseWindows();
    return 0;
}
