/*
 * Gives each test its own home folder, scripted dialogs, a fully built window and byte-exact views
 * of files. TempHome points HOME at a temporary folder and clears the XDG overrides, so every
 * standard path resolves under it; DialogsScope installs RecordingDialogs and puts the earlier
 * dialogs back when it ends. MakeWindow registers the application object before building a window,
 * and SettleOwnPicture runs the event loop until the window's background picture work has
 * returned, which callers need before reading or replacing the window's picture. FolderSnapshot
 * turns a folder tree into a map, so a test can compare it before and after a step.
 */
#include "support/TestSupport.h"

#include "main_window/okienko.h"
#include "shell/Startup.h"

#include "framework/widgets/Application.h"
#include "framework/widgets/Graphics.h"

#include <QDir>
#include <QDirIterator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>

namespace testing_support {

// The old HOME is read in the initialiser list, before the body overwrites it, so the destructor
// can put it back.
TempHome::TempHome() : oldHome_(qgetenv("HOME")) {
    qputenv("HOME", dir_.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");  // the cache folder lies under the temporary HOME too
    qunsetenv("XDG_DOCUMENTS_DIR");
    qunsetenv("XDG_DESKTOP_DIR");
}

TempHome::~TempHome() {
    qputenv("HOME", oldHome_);
}

// Each call first records the offered types, then pops one queued answer; an empty queue gives
// nullopt, which the window takes as a cancel, so a queued path answers exactly one dialog.
std::optional<std::string> RecordingDialogs::ShowOpenFileDialog(const std::vector<framework::FileType>& types) {
    fileDialogs.push_back(types);
    if (fileAnswers.empty()) return std::nullopt;
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

DialogsScope::DialogsScope() {
    // The raw pointer is taken before the object is moved into the framework, which owns it until
    // the destructor swaps the previous dialogs back.
    auto dialogs = std::make_unique<RecordingDialogs>();
    dialogs_ = dialogs.get();
    previous_ = framework::SetDialogs(std::move(dialogs));
}

DialogsScope::~DialogsScope() {
    framework::SetDialogs(std::move(previous_));
}

std::shared_ptr<okienko> MakeWindow() {
    // A second window in the same process reuses the application object already registered.
    if (!framework::GetAppObject()) NewAppInstance();
    auto window = std::make_shared<okienko>();
    window->Construct();
    return window;
}

bool SettleOwnPicture(okienko& window, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The timeout is checked before each round and a round may take up to 10 ms, so the wait can
    // run one round past timeoutMs.
    while (window.OwnPictureBusy()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QImage RenderPoster(okienko& window) {
    auto picture = framework::Picture::New(window.wzor().Width(), window.wzor().Height());
    {
        // The block ends the Graphics before the image is taken, so the drawing is finished when
        // it is read.
        framework::Graphics g(*picture);
        window.wzor().DrawInto(g, 0, 0);
    }
    return picture->Image();
}

bool WritePng(const QString& path, const QImage& image) {
    return image.save(path, "PNG");
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // False unless the file opens and every byte is written; a short write also counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives the same empty bytes as an empty file.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QMap<QString, QByteArray> FolderSnapshot(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A pipe or device is never read: the read would wait.
        const QFileInfo info = it.fileInfo();
        // Keys are relative to the folder: for folder "/h" the file "/h/a/b" is stored as "a/b"; a
        // folder that does not exist gives an empty map.
        entries[QDir(folder).relativeFilePath(path)] = info.isDir()    ? QByteArray("<dir>")
                                                       : info.isFile() ? ReadBytes(path)
                                                                       : QByteArray("<special>");
    }
    return entries;
}

QImage SolidImage(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

}  // namespace testing_support
