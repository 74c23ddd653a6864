// A process that saves template 0's layout for the crash tests, which kill its saves part-way.
//
//   glimbard_save_child steps     saves layout B and prints every step of the save, one a line
//   glimbard_save_child open      only opens the window and waits for its layout, whose load finishes any
//                                 earlier save first (a folder another editor holds: no wait, nothing
//                                 finished); says "opened"
//   glimbard_save_child recover   only finishes any earlier save, as a start does, without a window; says
//                                 "settled" or "unsettled"
//   glimbard_save_child save L    says "ready", saves layout L (A or B) once a line comes on standard
//                                 input, and prints the messages shown, each as "message <text>"
//   glimbard_save_child pause S L saves layout L, stopping after the step S (its text, or its number as
//                                 "steps" counts them): says "paused" and goes on once a line comes on
//                                 standard input; prints the messages as above
//   glimbard_save_child stopat S L  saves layout L, dying by SIGKILL right after the step S
//   glimbard_save_child later S L says "ready" and, once a line comes on standard input, does as "pause S L"
//                                 (so that an earlier save may be left in the folder after this start); S
//                                 "-" pauses nowhere, S "steps" prints every step as "steps" does
//   glimbard_save_child serve     answers commands on standard input, one a line, each save in a process
//                                 forked for it (so a hundred kills cost no hundred start-ups):
//     stop K L  saves layout L (A or B), dying by SIGKILL right after step K; answers "killed" or "finished"
//     loop      saves B, A, B, ... until it is killed; answers with the saving process's id, and that
//               process says "saving" as it begins (the two lines in either order) and "saved" after
//               each save
//     reap      waits for that process to end; answers "killed" or "finished"
//
// HOME says where the settings folder is; the window's first load finishes any earlier save first, and a
// save settles the folder itself before it writes.
#include "framework/files/FileTransaction.h"
#include "framework/files/TransactionRecovery.h"
#include "main_window/okienko.h"
#include "poster_editor/SettingsStore.h"
#include "support/TestSupport.h"
#include "support/TwoLayouts.h"

#include <QApplication>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace {

void Answer(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

const char* Ending(pid_t process) {
    int status = 0;
    while (::waitpid(process, &status, 0) < 0)
        if (errno != EINTR) return "lost";
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "killed" : "finished";
}

[[noreturn]] void SaveOverAndOver(okienko& window) {
    Answer("saving");
    for (Layout next = Layout::B;; next = next == Layout::A ? Layout::B : Layout::A) {
        ApplyLayout(window, next);
        window.zapamietaj().Push();
        Answer("saved");
    }
}

bool ParseLayout(const std::string& text, Layout& layout) {
    if (text != "A" && text != "B") return false;
    layout = text == "A" ? Layout::A : Layout::B;
    return true;
}

void WaitForLine() {
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) std::_Exit(3);
}

void SaveAndTell(okienko& window, RecordingDialogs& dialogs, Layout layout) {
    ApplyLayout(window, layout);
    window.zapamietaj().Push();
    for (const std::string& message : dialogs.messages) Answer("message " + message);
}

[[noreturn]] void SaveAndStopAfter(okienko& window, long step, Layout layout) {
    static long remaining = step;
    framework::transaction_testing::SetStepHook([](const std::string&) {
        if (--remaining == 0) std::raise(SIGKILL);
    });
    ApplyLayout(window, layout);
    window.zapamietaj().Push();
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) return 2;
    const std::string mode = argv[1];
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (mode == "recover" && argc == 2) {
        const auto isOurs = [](const std::string& name) { return IsSettingFileName(name); };
        Answer(framework::FinishInterruptedWrites(SettingsFolder(), isOurs).Settled() ? "settled" : "unsettled");
        return 0;
    }
    DialogsScope dialogs;
    // A start that finds the folder held by another editor waits for it no longer than a glance.
    if (mode == "open") settings_testing::SetLoadingPatience(std::chrono::milliseconds(0));
    auto window = MakeWindow();
    // Everything below begins once the layout shows, as a user's click does: its load has finished any
    // earlier save, and no step of that counts among the steps of the save to come.
    if (!SettleOwnPicture(*window)) return 1;

    Layout layout = Layout::B;
    if (mode == "save" && argc == 3 && ParseLayout(argv[2], layout)) {
        Answer("ready");
        WaitForLine();
        SaveAndTell(*window, *dialogs, layout);
        return 0;
    }
    if ((mode == "pause" || mode == "stopat" || mode == "later") && argc == 4 && ParseLayout(argv[3], layout)) {
        static std::string at;
        static bool stop;
        at = argv[2];
        stop = mode == "stopat";
        if (mode == "later") {
            Answer("ready");
            WaitForLine();
        }
        framework::transaction_testing::SetStepHook([](const std::string& step) {
            static long count = 0;
            ++count;
            if (at == "steps") Answer(step);
            if (step != at && std::to_string(count) != at) return;
            if (stop) std::raise(SIGKILL);
            at.clear();
            Answer("paused");
            WaitForLine();
        });
        SaveAndTell(*window, *dialogs, layout);
        return 0;
    }
    if (argc != 2) return 2;
    if (mode == "steps") {
        framework::transaction_testing::SetStepHook([](const std::string& step) { Answer(step); });
        ApplyLayout(*window, Layout::B);
        window->zapamietaj().Push();
        for (const std::string& message : dialogs->messages) Answer("message " + message);
        return 0;
    }
    if (mode == "open") {
        Answer("opened");
        return 0;
    }
    if (mode != "serve") return 2;
    // A forked process has none of the workers: whatever the window still has on them (its remembered own
    // picture being decoded) must be done before the first fork, or the save would wait for it for ever.
    if (!SettleOwnPicture(*window)) return 1;
    QThreadPool::globalInstance()->waitForDone();
    pid_t saving = -1;
    for (char line[64]; std::fgets(line, sizeof line, stdin);) {
        const std::string command(line, std::strcspn(line, "\n"));
        if (command == "reap") {
            Answer(Ending(saving));
            continue;
        }
        const bool loop = command == "loop";
        long step = 0;
        char layout = 0;
        if (!loop && (std::sscanf(command.c_str(), "stop %ld %c", &step, &layout) != 2 || step <= 0 ||
                      (layout != 'A' && layout != 'B')))
            return 2;
        saving = ::fork();
        if (saving < 0) return 1;
        if (saving == 0) {
            if (loop) SaveOverAndOver(*window);
            SaveAndStopAfter(*window, step, layout == 'A' ? Layout::A : Layout::B);
        }
        Answer(loop ? std::to_string(saving) : Ending(saving));
    }
    return 0;
}
