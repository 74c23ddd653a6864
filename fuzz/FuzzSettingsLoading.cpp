// A template's 19 settings files, each fuzzed, loaded into a real window: whatever they hold, loading
// ends normally (the blocks catch their own failures) and leaves a window that still draws.
//
// Input: the 19 files' contents one after the other, each ended by a backslash and one more character (a
// backslash inside is written twice); the input's last four bytes, if any, say which files are missing
// (bit i set: file i is absent).
#include "main_window/okienko.h"
#include "poster_editor/SettingsStore.h"
#include "shell/Startup.h"

#include "framework/widgets/Application.h"
#include "framework/widgets/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class SilentDialogs : public framework::SystemDialogs {
public:
    void ShowMessage(const std::string&) override {}
    std::optional<std::string> ShowOpenFileDialog(const std::vector<framework::FileType>&) override { return {}; }
    bool ShowURL(const std::string&) override { return true; }
};

// Never destroyed: at exit Qt's own globals are gone before ours, and a widget must not outlive them.
okienko* window = nullptr;
QString settingsFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QTemporaryDir home;
    setenv("HOME", home.path().toUtf8().constData(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_CONFIG_HOME");
    new QApplication(*argc, *argv);  // kept to the very end, like the window
    // Every bad input makes the readers complain; millions of warnings would only slow the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    framework::SetDialogs(std::make_unique<SilentDialogs>());
    settingsFolder = home.path() + "/Documents/Glimbard";
    QDir().mkpath(settingsFolder);
    NewAppInstance();
    window = new okienko();
    window->Construct();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto missing = input.ConsumeIntegral<std::uint32_t>();
    for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
        const std::string content = input.ConsumeRandomLengthString();
        QFile file(settingsFolder + "/" + QString::fromStdString(SettingFileName(0, kSettingKeys[i])));
        if (missing & (1u << i)) {
            file.remove();
            continue;
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(content.data(), static_cast<qint64>(content.size()));
    }
    window->AktualnyWzor() = 0;
    window->wczytaj_ustawienia();
    window->AwaitLayout(std::chrono::minutes(1));  // read on the layout reader, shown here
    // The reports handed to the window's thread (the layout's, shown already, and the own picture's) go
    // now rather than pile up: the event loop never runs here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return 0;
}
