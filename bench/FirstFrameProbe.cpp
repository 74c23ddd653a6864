// Linked into both start-up children. When the driver gives a start time, the first widget paint is
// timed: once that paint and its flush have finished, the child prints the time since the driver's
// fork and ends at once, without running the program's shutdown.

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

constexpr const char* kStartVariable = "GLIMBARD_BENCH_START_NS";
// When set, the child also waits for its background work (template decoding) before it ends, so that the
// driver's peak memory covers the whole set and not only what was decoded by the first frame.
constexpr const char* kSettleVariable = "GLIMBARD_BENCH_SETTLE";

long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// A figure of /proc/self/status in KiB ("VmHWM:" the high-water mark of resident memory so far, "VmRSS:"
// what is resident now); -1 when it cannot be read.
long StatusKiB(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0) {
            value = std::strtol(line + length, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

void ReportAndExit(long long startNs) {
    const long long elapsed = NowNs() - startNs;
    const long peakAtFrame = StatusKiB("VmHWM:");
    std::printf("first-frame-ns %lld\npeak-rss-at-frame-kib %ld\n", elapsed, peakAtFrame);
    std::fflush(stdout);
    if (!std::getenv(kSettleVariable)) _exit(0);
    // Background decoding starts from the event loop right after the first frame: let that run first,
    // then tell what stays resident once the program is idle with every template ready.
    QTimer::singleShot(0, qApp, [] {
        QThreadPool::globalInstance()->waitForDone();
        QTimer::singleShot(0, qApp, [] {
            std::printf("settled-rss-kib %ld\n", StatusKiB("VmRSS:"));
            std::fflush(stdout);
            _exit(0);
        });
    });
}

class FirstFrameProbe : public QObject {
public:
    FirstFrameProbe(long long startNs, QObject* parent) : QObject(parent), startNs_(startNs) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            seen_ = true;
            // The paint event arrives before the widget draws; a zero timer runs once the whole frame has
            // been painted and flushed and control is back in the event loop.
            const long long start = startNs_;
            QTimer::singleShot(0, qApp, [start] { ReportAndExit(start); });
        }
        return false;
    }

private:
    long long startNs_;
    bool seen_ = false;
};

void InstallFirstFrameProbe() {
    const char* start = std::getenv(kStartVariable);
    if (!start) return;  // started by hand: behave as the plain program
    qApp->installEventFilter(new FirstFrameProbe(std::strtoll(start, nullptr, 10), qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstFrameProbe)
