// One click on "ZAPAMIĘTAJ WYGLĄD": the 19 files of a layout, saved as the program saves them (every file
// and the folder synced) against the same save with the syncing left out; once with a small own picture
// (whose PNG encoding costs more than the files) and once without one. Also the synced save without
// its lock on the settings folder, to show what the lock costs, and the synced save that first finishes
// an earlier save's journal left in the folder (all 19 files still to be put in place, planted before each
// click, untimed), and the synced save without its commit step (the one write that decides to keep the save,
// skipped through a testing switch: the save as it was before that step), to show what the step costs.
// Runs in process on Qt's offscreen platform; the settings folder lies beside this
// executable, so on the disk of the build rather than on a /tmp that may live in memory. Repetitions are
// interleaved, so the ratio compares figures taken side by side.

#include "InProcessBench.h"
#include "BenchmarkRun.h"
#include "PhotoLikeImage.h"

#include "main_window/okienko.h"
#include "poster_editor/SettingsStore.h"
#include "shell/Startup.h"

#include "framework/files/FileTransaction.h"
#include "framework/files/FolderLock.h"
#include "framework/widgets/Application.h"
#include "framework/widgets/Dialogs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Counts the outcomes instead of showing them.
class CountingDialogs : public framework::SystemDialogs {
public:
    int failures = 0;
    void ShowMessage(const std::string& text) override { failures += text != "Zapamiętane!"; }
    std::optional<std::string> ShowOpenFileDialog(const std::vector<framework::FileType>&) override { return {}; }
    bool ShowURL(const std::string&) override { return true; }
};

CountingDialogs* dialogs = nullptr;
okienko* window = nullptr;

framework::PicturePtr ownPicture;

void Save(benchmark::State& state, bool synced, bool picture, bool locked = true, bool committing = true) {
    framework::transaction_testing::SetSyncing(synced);
    framework::transaction_testing::SetCommitting(committing);
    framework::folder_lock_testing::SetLocking(locked);
    window->wlasny_obrazek = picture ? ownPicture : nullptr;
    const int failuresBefore = dialogs->failures;
    std::int64_t step = 0;
    for (auto _ : state) {
        window->TextX(1) = ++step;  // a new value each time, as after a nudge
        window->zapamietaj().Push();
    }
    framework::transaction_testing::SetSyncing(true);
    framework::transaction_testing::SetCommitting(true);
    framework::folder_lock_testing::SetLocking(true);
    if (dialogs->failures != failuresBefore) state.SkipWithError("a save failed");
}

// Writes a new file and syncs it, as a save does with each of its files.
void WriteSynced(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) ::fsync(fd);
    ::close(fd);
}

// What a save killed right after putting its journal in place leaves: every new file still under its
// temporary name, the journal naming them all, each on disk (the save synced them before the journal).
void PlantStaleJournal() {
    const std::string folder = SettingsFolder().Path();
    std::string journal = "glimbard transaction 2\nforward\n19\n";
    for (const std::string_view key : kSettingKeys) {
        const std::string name = SettingFileName(0, key);
        const std::string temporary = "." + name + ".Stale1.tmp";
        WriteSynced(folder + "/" + temporary, "0");
        journal += name + " file " + temporary + " -\n";
    }
    journal += "end\n";
    WriteSynced(folder + "/.Stale1.journal", journal);
    if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void SaveSettling(benchmark::State& state) {
    window->wlasny_obrazek = nullptr;
    const int failuresBefore = dialogs->failures;
    std::int64_t step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlantStaleJournal();
        state.ResumeTiming();
        window->TextX(1) = ++step;
        window->zapamietaj().Push();
    }
    if (dialogs->failures != failuresBefore) state.SkipWithError("a save failed");
    if (std::FILE* left = std::fopen((SettingsFolder().Path() + "/.Stale1.journal").c_str(), "rb")) {
        std::fclose(left);
        state.SkipWithError("the journal was not finished");
    }
}

void SaveSynced(benchmark::State& state) {
    Save(state, true, true);
}

void SaveUnsynced(benchmark::State& state) {
    Save(state, false, true);
}

void SaveSyncedUnlocked(benchmark::State& state) {
    Save(state, true, true, false);
}

void SaveSyncedNoPicture(benchmark::State& state) {
    Save(state, true, false);
}

void SaveUnsyncedNoPicture(benchmark::State& state) {
    Save(state, false, false);
}

void SaveSyncedNoPictureNoCommit(benchmark::State& state) {
    Save(state, true, false, true, false);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::BenchHome home("save-bench");
    if (!home.Valid()) return 1;

    auto counting = std::make_unique<CountingDialogs>();
    dialogs = counting.get();
    framework::SetDialogs(std::move(counting));
    NewAppInstance();
    auto shown = std::make_shared<okienko>();
    shown->Construct();  // makes the settings folder
    window = shown.get();
    const char* texts[4] = {"Wielka wyprzedaż", "od poniedziałku\ndo soboty", "ceny niższe o 30%", "zapraszamy!"};
    for (int line = 1; line <= 4; ++line) window->TextLine(line).SetText(texts[line - 1]);
    ownPicture = std::make_shared<framework::Picture>(bench::PhotoLikeImage(160, 120, 3));

    if (!bench::InitializeBenchmarks(std::vector<char*>(argv, argv + argc))) return 2;

    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("save/synced", SaveSynced)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("save/unsynced", SaveUnsynced)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("save/synced unlocked", SaveSyncedUnlocked)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("save no picture/synced", SaveSyncedNoPicture)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("save no picture/unsynced", SaveUnsyncedNoPicture)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("save no picture/settling a journal", SaveSettling)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("save no picture/synced without commit step", SaveSyncedNoPictureNoCommit)
        ->Unit(unit)
        ->UseRealTime();
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& ms = reporter.medianMs;
    std::printf("\n");
    for (const std::string kind : {"save", "save no picture"}) {
        if (!ms.count(kind + "/synced") || !ms.count(kind + "/unsynced")) continue;
        const double synced = ms.at(kind + "/synced");
        const double unsynced = ms.at(kind + "/unsynced");
        const std::string what = kind == "save" ? "Save, own picture" : "Save, no picture";
        bench::Summary((what + ": synced vs not").c_str(), bench::Text("synced %.3g ms", synced), bench::Text("unsynced %.3g ms", unsynced),
                bench::Text("%.2f", synced / unsynced), "(report)");
        bench::Summary((what + ": one synced save (ms)").c_str(), bench::Text("synced %.3g ms", synced), "-",
                bench::Text("%.1f", synced), "< 100");
    }
    if (ms.count("save no picture/synced") && ms.count("save no picture/settling a journal")) {
        const double plain = ms.at("save no picture/synced");
        const double settling = ms.at("save no picture/settling a journal");
        bench::Summary("Save: settling a stale journal first vs not", bench::Text("settling %.3g ms", settling),
                       bench::Text("plain %.3g ms", plain), bench::Text("%.2f", settling / plain), "<= 3");
    }
    if (ms.count("save no picture/synced") && ms.count("save no picture/synced without commit step")) {
        const double committed = ms.at("save no picture/synced");
        const double before = ms.at("save no picture/synced without commit step");
        bench::Summary("Save: one synced save with its commit step vs without", bench::Text("with %.3g ms", committed),
                       bench::Text("without %.3g ms", before), bench::Text("%.2f", committed / before), "<= 1.2");
    }
    if (ms.count("save/synced") && ms.count("save/synced unlocked")) {
        const double locked = ms.at("save/synced");
        const double unlocked = ms.at("save/synced unlocked");
        bench::Summary("Save: one synced save, locked vs not", bench::Text("locked %.3g ms", locked),
                       bench::Text("unlocked %.3g ms", unlocked), bench::Text("%.2f", locked / unlocked), "<= 1.1");
    }
    shown.reset();
    framework::ReleaseWindows();
    return 0;
}
