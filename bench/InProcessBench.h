#pragma once

// What the benchmarks that drive a window in process share: a home folder of their own, the window let
// settle, the longest stretch the window's thread is busy, and a median.

#include "main_window/okienko.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// A home folder beside the executable (so on the disk the build is on, not in a memory-backed /tmp): HOME
// points at it and the XDG folders follow, for the life of the object.
class BenchHome {
public:
    // `name` tells the folder apart: "<name>-home-XXXXXX".
    explicit BenchHome(const char* name)
        : home_(QCoreApplication::applicationDirPath() + "/" + name + "-home-XXXXXX") {
        if (!home_.isValid()) return;
        qputenv("HOME", home_.path().toUtf8());
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR"}) qunsetenv(variable);
        // Made private (0700), as Qt wants its runtime folder.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    }

    // False (after saying so) when the folder could not be made.
    bool Valid() const {
        if (!home_.isValid()) std::fprintf(stderr, "No folder for the settings beside the benchmark.\n");
        return home_.isValid();
    }
    QString Path() const { return home_.path(); }

private:
    QTemporaryDir home_;
    QTemporaryDir runtime_;
};

// Until the window's picture and layout work is done, its PNG data made too.
inline void Settle(okienko& window) {
    while (window.OwnPictureBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// The longest time between two turns of the window's event loop while `running` says so.
inline double LongestGapMs(const std::function<bool()>& running) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start(1);
    while (running()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return longest / 1e6;
}

// Rounds of a measure: one when the run asks for quick repetitions (any --benchmark_repetitions), else three.
inline int Rounds(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) return 1;
    return 3;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace bench
