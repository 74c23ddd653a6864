#include "framework/widgets/Application.h"

#include "framework/Exceptions.h"
#include "framework/widgets/Dialogs.h"
#include "framework/widgets/Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace framework {

namespace {

std::shared_ptr<Application> appObject;
std::optional<int> requestedQuit;
bool eventLoopRunning = false;
bool hiDpi = true;
int paintDepth = 0;
bool showingFailure = false;

std::string Describe(const std::exception& failure) {
    return failure.what();
}

void ShowFailure(const std::string& reason) {
    // One message at a time: a failure that repeats while its message is up (a paint that keeps failing)
    // would otherwise stack dialogs without end.
    if (showingFailure) return;
    showingFailure = true;
    struct Reset {
        ~Reset() { showingFailure = false; }
    } reset;
    Dialogs().ShowMessage("Wystąpił nieoczekiwany błąd, ale program działa dalej:\n" + reason);
}

void ReportUnhandled(const std::string& reason) {
    if (paintDepth > 0 && QCoreApplication::instance()) {
        // Not from inside a paint: a modal box there would paint again before this one ends.
        QTimer::singleShot(0, [reason] { ShowFailure(reason); });
        return;
    }
    try {
        ShowFailure(reason);
    } catch (...) {
        std::cerr << "Glimbard: " << reason << std::endl;
    }
}

// Everything the user asked to keep is written on the window's thread before the loop ends. Picture work
// still running on the workers (a large picture being decoded or encoded) would hold up the end for as long
// as it takes, since the platform's application object waits for the workers when it goes: the process
// ends here instead, with the status asked for.
void EndAtOnceIfWorkersBusy(int status) {
    QThreadPool* const workers = QThreadPool::globalInstance();
    workers->clear();
    if (workers->activeThreadCount() == 0) return;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

// A start-up that ends before the loop waits for the picture work it began (the templates, a remembered
// logo): that work is bounded, and what it reads must outlast it. The platform's application object waits
// for it too when it goes, but it may not be ours to destroy, and the caller's exit would then destroy the
// program's data under a worker still reading them.
void AwaitWorkers() {
    QThreadPool::globalInstance()->waitForDone();
}

}  // namespace

Application::~Application() = default;

void Application::SetVersionData(std::int64_t major, std::int64_t minor, std::int64_t bug, std::int64_t nonRelease,
                                 std::int64_t stage, std::string longVersion, std::string shortVersion,
                                 std::string packageInfo) {
    major_ = major;
    minor_ = minor;
    bug_ = bug;
    nonRelease_ = nonRelease;
    stage_ = stage;
    longVersion_ = std::move(longVersion);
    shortVersion_ = std::move(shortVersion);
    packageInfo_ = std::move(packageInfo);
}

void RegisterAppObject(std::shared_ptr<Application> app) {
    appObject = std::move(app);
}

std::shared_ptr<Application> GetAppObject() {
    return appObject;
}

void Quit(int exitCode) {
    requestedQuit = exitCode;
    if (eventLoopRunning) QCoreApplication::exit(exitCode);
}

std::optional<int> RequestedQuit() {
    return requestedQuit;
}

void ResetRequestedQuit() {
    requestedQuit.reset();
}

void SetSupportsHiDPI(bool on) {
    hiDpi = on;
}

bool EventLoopRunning() {
    return eventLoopRunning;
}

void InvokeHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        ReportUnhandled(Describe(failure));
    } catch (...) {
        ReportUnhandled("nieznany błąd");
    }
}

int RunApplication(int argc, char** argv, const std::function<void()>& earlyStartup,
                   const std::function<void()>& lateStartup) {
    // Qt draws at the screen's own density; keep fractional scale factors exact instead of rounding.
    if (hiDpi)
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    static int argcKept = argc;
    std::unique_ptr<QApplication> qtApp;
    try {
        if (!QCoreApplication::instance()) qtApp = std::make_unique<QApplication>(argcKept, argv);
        // However start-up and the loop end, the windows go while the platform's application object is
        // still there: a widget destroyed after it crashes.
        struct ReleaseWindowsFirst {
            ~ReleaseWindowsFirst() {
                eventLoopRunning = false;
                ReleaseWindows();
            }
        } releaseWindowsFirst;

        earlyStartup();
        lateStartup();
        if (requestedQuit) {
            AwaitWorkers();
            return *requestedQuit;
        }

        eventLoopRunning = true;
        const int status = QApplication::exec();
        EndAtOnceIfWorkersBusy(status);
        return status;
    } catch (const std::exception& failure) {
        std::cerr << "Glimbard nie może wystartować: " << Describe(failure) << std::endl;
    } catch (...) {
        std::cerr << "Glimbard nie może wystartować: nieznany błąd" << std::endl;
    }
    AwaitWorkers();
    return 1;
}

PaintScope::PaintScope() {
    ++paintDepth;
}

PaintScope::~PaintScope() {
    --paintDepth;
}

}  // namespace framework
