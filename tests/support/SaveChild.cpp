// A process that saves template 0's layout for the crash tests, which kill it part-way.
//
//   glimbard_save_child steps        saves layout B and prints every step of the save, one a line
//   glimbard_save_child stop K       saves layout B and dies by SIGKILL right after step K
//   glimbard_save_child loop         prints "ready", then saves B, A, B, ... until it is killed
//
// HOME says where the settings folder is; the window's opening finishes any earlier save first.
#include "framework/FileTransaction.h"
#include "main_window/okienko.h"
#include "support/TestSupport.h"
#include "support/TwoLayouts.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace testing_support;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* mode = argv[1];
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    DialogsScope dialogs;
    auto window = MakeWindow();

    if (std::strcmp(mode, "steps") == 0) {
        framework::transaction_testing::SetStepHook([](const std::string& step) { std::printf("%s\n", step.c_str()); });
    } else if (std::strcmp(mode, "stop") == 0 && argc == 3) {
        static long remaining = std::atol(argv[2]);
        framework::transaction_testing::SetStepHook([](const std::string&) {
            if (--remaining == 0) std::raise(SIGKILL);
        });
    } else if (std::strcmp(mode, "loop") == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        for (Layout next = Layout::B;; next = next == Layout::A ? Layout::B : Layout::A) {
            ApplyLayout(*window, next);
            window->zapamietaj().Push();
        }
    } else {
        return 2;
    }
    ApplyLayout(*window, Layout::B);
    window->zapamietaj().Push();
    for (const std::string& message : dialogs->messages) std::printf("message %s\n", message.c_str());
    return 0;
}
