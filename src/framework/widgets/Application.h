#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace framework {

class MenuBar;

// The application object: version data and the menu bar. One is registered for the whole run.
class Application {
public:
    virtual ~Application();

    void SetVersionData(std::int64_t major, std::int64_t minor, std::int64_t bug, std::int64_t nonRelease,
                        std::int64_t stage, std::string longVersion, std::string shortVersion,
                        std::string packageInfo);
    std::int64_t MajorVersion() const { return major_; }
    std::int64_t MinorVersion() const { return minor_; }
    std::int64_t BugVersion() const { return bug_; }
    std::int64_t NonReleaseVersion() const { return nonRelease_; }
    std::int64_t StageCode() const { return stage_; }
    const std::string& LongVersion() const { return longVersion_; }
    const std::string& ShortVersion() const { return shortVersion_; }
    const std::string& PackageInfo() const { return packageInfo_; }

    void SetMenuBar(std::shared_ptr<MenuBar> bar) { menuBar_ = std::move(bar); }
    const std::shared_ptr<MenuBar>& GetMenuBar() const { return menuBar_; }

private:
    std::int64_t major_ = 0, minor_ = 0, bug_ = 0, nonRelease_ = 0, stage_ = 0;
    std::string longVersion_, shortVersion_, packageInfo_;
    std::shared_ptr<MenuBar> menuBar_;
};

void RegisterAppObject(std::shared_ptr<Application> app);
std::shared_ptr<Application> GetAppObject();

// Ends the event loop with this exit code (at once when it runs; before it, the loop is never entered).
void Quit(int exitCode);
// The exit code asked for by Quit, if any (for tests that must not end their own loop).
std::optional<int> RequestedQuit();
void ResetRequestedQuit();

// High-resolution drawing for the whole application; call before RunApplication.
void SetSupportsHiDPI(bool on);

// The whole life of the program: makes the platform's application object, runs early start-up, then late
// start-up (which creates the windows), then the event loop. A failure in start-up is reported on stderr
// and gives a non-zero status, and the loop is never entered; otherwise the status is Quit's exit code.
// A start-up that ends before the loop (failed, or quit) returns once the workers' work has ended; after
// the loop, picture work still running ends the process at once, with the status.
int RunApplication(int argc, char** argv, const std::function<void()>& earlyStartup,
                   const std::function<void()>& lateStartup);
bool EventLoopRunning();

// Last-resort handling: runs an event handler; a failure that leaves it is shown in one message box and
// the program goes on, so no unsaved work is lost.
void InvokeHandler(const std::function<void()>& handler);
template <typename Result>
Result InvokeHandlerFor(Result fallback, const std::function<Result()>& handler) {
    Result result = fallback;
    InvokeHandler([&] { result = handler(); });
    return result;
}

// For the framework: a failure reported while a paint runs is shown after the paint.
struct PaintScope {
    PaintScope();
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
};

}  // namespace framework
