// Loading layouts and the window's thread, in process on Qt's offscreen platform: the longest stretch the
// window's thread goes without serving its event loop while the user switches templates (one press every
// 100 ms) as another editor holds the settings folder for 5 s, against the same switching with the folder
// free, taken in the same run (rounds interleaved). The other editor is a thread holding the folder's lock.
// The settings folder lies beside this executable, so on the disk of the build.

#include "InProcessBench.h"
#include "BenchmarkRun.h"

#include "main_window/okienko.h"
#include "shell/Startup.h"

#include "framework/files/FolderLock.h"
#include "framework/widgets/Application.h"
#include "framework/widgets/Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class CountingDialogs : public framework::SystemDialogs {
public:
    int failures = 0;
    void ShowMessage(const std::string& text) override {
        if (text != "Zapamiętane!") {
            ++failures;
            std::fprintf(stderr, "message: %s\n", text.c_str());
        }
    }
    std::optional<std::string> ShowOpenFileDialog(const std::vector<framework::FileType>&) override { return {}; }
    bool ShowURL(const std::string&) override { return true; }
};


std::string TemplateText(std::int64_t n) {
    return "wzór " + std::to_string(n);
}

// Presses the template arrows every 100 ms for `span`, then waits until the last layout is shown; gives the
// longest time between two turns of the window's event loop meanwhile.
double LongestGapWhileSwitchingMs(okienko& window, std::chrono::milliseconds span) {
    QElapsedTimer clock;
    clock.start();
    int presses = 0;
    QTimer switching;
    QObject::connect(&switching, &QTimer::timeout, [&] {
        // Back and forth over the five templates.
        ((presses++ / 4) % 2 == 0 ? window.prawo_wzor() : window.lewo_wzor()).RaiseMouseDown(0, 0);
    });
    switching.start(100);
    return bench::LongestGapMs([&] {
        if (clock.elapsed() >= span.count()) switching.stop();
        return clock.elapsed() < span.count() || window.OwnPictureBusy();
    });
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = bench::Rounds(argc, argv);

    const bench::BenchHome home("loading-bench");
    if (!home.Valid()) return 1;

    auto counting = std::make_unique<CountingDialogs>();
    CountingDialogs& dialogs = *counting;
    framework::SetDialogs(std::move(counting));
    NewAppInstance();
    auto window = std::make_shared<okienko>();
    window->Construct();
    bench::Settle(*window);

    // Every one of the five templates remembered with texts of its own.
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(window->zestaw.size()); ++n) {
        for (int line = 1; line <= 4; ++line) window->TextLine(line).SetText(TemplateText(n));
        window->zapamietaj().Push();
        bench::Settle(*window);
        window->prawo_wzor().RaiseMouseDown(0, 0);
        bench::Settle(*window);
    }
    const std::string folder = home.Path().toStdString() + "/Documents/Glimbard";
    const auto shownWhole = [&] {
        return window->tekst1().Text() == TemplateText(window->AktualnyWzor()) &&
               window->tekst4().Text() == TemplateText(window->AktualnyWzor());
    };

    const std::chrono::milliseconds span(5000);
    std::vector<double> held, free;
    bool whole = true;
    for (int round = 0; round < rounds; ++round) {
        // Another editor keeps the folder for 5 s.
        std::atomic<bool> taken = false;
        std::thread other([&] {
            const framework::FolderLock lock(folder, framework::FolderLock::Kind::Exclusive);
            taken = lock.Held();
            std::this_thread::sleep_for(span);
        });
        while (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held.push_back(LongestGapWhileSwitchingMs(*window, span));
        other.join();
        bench::Settle(*window);
        whole = whole && shownWhole();

        free.push_back(LongestGapWhileSwitchingMs(*window, span));
        bench::Settle(*window);
        whole = whole && shownWhole();
    }
    if (dialogs.failures || !whole) {
        std::fprintf(stderr, "A step failed, or a layout was not shown whole.\n");
        return 1;
    }

    const double busyHeld = bench::Median(held), busyFree = bench::Median(free);
    std::printf("switching templates every 100 ms for 5 s: longest busy stretch %.1f ms with the folder held by "
                "another editor, %.1f ms with it free\n",
                busyHeld, busyFree);
    bench::Summary("Switching while another editor holds the folder 5 s: longest busy (ms)",
                   bench::Text("held %.1f ms", busyHeld), bench::Text("free %.1f ms", busyFree),
                   bench::Text("%.1f", busyHeld), "<= 100");

    window.reset();
    framework::ReleaseWindows();
    return 0;
}
