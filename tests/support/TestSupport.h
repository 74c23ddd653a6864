#pragma once

#include "framework/pictures/Picture.h"
#include "framework/widgets/Dialogs.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class okienko;

// Counts the paints a widget really receives from the event loop.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

namespace testing_support {

// Points HOME at a fresh temporary folder for the life of the object, so Documents, Desktop and the cache are the
// test's own (QStandardPaths reads them anew on every call).
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString Path() const { return dir_.path(); }
    QString Documents() const { return dir_.path() + "/Documents"; }
    QString SettingsFolder() const { return Documents() + "/Glimbard"; }
    QString Desktop() const { return dir_.path() + "/Desktop"; }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
};

// Dialogs that answer from a script and remember what was shown.
class RecordingDialogs : public framework::SystemDialogs {
public:
    std::vector<std::string> messages;
    std::vector<std::string> urls;
    std::vector<std::vector<framework::FileType>> fileDialogs;     // the types each dialog offered
    std::deque<std::optional<std::string>> fileAnswers;            // next answers; empty: cancel

    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::optional<std::string> ShowOpenFileDialog(const std::vector<framework::FileType>& types) override;
    bool urlsOpen = true;                                          // what the desktop answers
    bool ShowURL(const std::string& address) override {
        urls.push_back(address);
        return urlsOpen;
    }
};

// Installs RecordingDialogs for the life of the object and gives access to them.
class DialogsScope {
public:
    DialogsScope();
    ~DialogsScope();
    RecordingDialogs& operator*() { return *dialogs_; }
    RecordingDialogs* operator->() { return dialogs_; }

private:
    RecordingDialogs* dialogs_;
    std::unique_ptr<framework::SystemDialogs> previous_;
};

// A fully built window (layout, controls, open hook) that is not the program's implicit instance. The
// application object is registered first, as start-up does.
std::shared_ptr<okienko> MakeWindow();

// Runs the event loop until the window's own-picture work has come back (a picture decoded on a worker shown,
// a click on "ZAPAMIĘTAJ WYGLĄD" written); false when it has not within the time.
bool SettleOwnPicture(okienko& window, int timeoutMs = 120000);

// Draws the poster of the window into a new picture the size of the canvas, as the export does.
QImage RenderPoster(okienko& window);

// Writes a picture file; returns false when it cannot.
bool WritePng(const QString& path, const QImage& image);
bool WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// Every entry below a folder, hidden ones too, with its bytes ("<dir>" for a folder, "<special>" for a pipe): a step that must not
// write, or must leave nothing behind, is checked to the byte against it.
QMap<QString, QByteArray> FolderSnapshot(const QString& folder);

// A solid opaque picture.
QImage SolidImage(int width, int height, QColor color);

}  // namespace testing_support
