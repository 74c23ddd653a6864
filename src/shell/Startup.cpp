/*
 * Gives RunApplication an early-startup step and the callback that makes the window. The early
 * step turns on HiDPI support and registers the App with its version data and menu bar.
 */
#include "shell/Startup.h"

#include "shell/App.h"
#include "shell/MainMenuBar.h"

#include "main_window/okienko.h"

#include "framework/widgets/Application.h"

#include <QtGlobal>

void NewAppInstance() {
    auto app = std::make_shared<App>();
    app->SetVersionData(1, 0, 0, 8, 3, "", "", "");
    app->SetMenuBar(MainMenuBar_instance());
    framework::RegisterAppObject(app);
}

void MakeDefaultView() {
    okienko_instance();  // the framework keeps the window
}

int GlimbardMain(int argc, char** argv, const std::function<void()>& makeDefaultView) {
    const auto earlyStartup = [] {
        framework::SetSupportsHiDPI(true);
        NewAppInstance();
    };
    return framework::RunApplication(argc, argv, earlyStartup, makeDefaultView);
}

int GlimbardMain(int argc, char** argv) {
    // The usual entry point, whose default view is the okienko window.
    return GlimbardMain(argc, argv, MakeDefaultView);
}
