/*
 * Keeps one process-wide SystemDialogs in a function-local static that starts as the Qt-backed
 * implementation. Dialogs() hands it out, and SetDialogs swaps it for another and returns the old
 * one. MessageBox and ShowURL always go through whichever is installed, and ShowURL turns a false
 * answer into an IOException.
 */
#include "framework/widgets/Dialogs.h"

#include "framework/Exceptions.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

namespace framework {

namespace {

class QtDialogs : public SystemDialogs {
public:
    void ShowMessage(const std::string& text) override {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(QStringLiteral("Glimbard"));
        box.setText(QString::fromStdString(text));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }

    // Types {"image/png", "png"} and {"image/jpeg", "jpg;;jpeg"} give "image/png, image/jpeg
    // (*.png *.jpg *.jpeg)"; empty parts between semicolons are dropped.
    std::optional<std::string> ShowOpenFileDialog(const std::vector<FileType>& types) override {
        // One filter that offers every given type at once, as the user expects of an image chooser.
        QStringList names, patterns;
        for (const FileType& type : types) {
            names << QString::fromStdString(type.name);
            for (const QString& extension : QString::fromStdString(type.extensions).split(';', Qt::SkipEmptyParts))
                patterns << "*." + extension;
        }
        const QString filter = names.join(", ") + " (" + patterns.join(' ') + ")";
        const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(), filter);
        if (path.isEmpty()) return std::nullopt;
        // An empty path means the user cancelled.
        return QFile::encodeName(path).toStdString();
    }

    bool ShowURL(const std::string& address) override {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    }
};

std::unique_ptr<SystemDialogs>& Current() {
    static std::unique_ptr<SystemDialogs> dialogs = std::make_unique<QtDialogs>();
    return dialogs;
}

}  // namespace

SystemDialogs& Dialogs() {
    return *Current();
}

std::unique_ptr<SystemDialogs> SetDialogs(std::unique_ptr<SystemDialogs> dialogs) {
    std::unique_ptr<SystemDialogs> previous = std::move(Current());
    // A null argument reinstalls fresh Qt dialogs, so Dialogs() never dereferences an empty
    // pointer.
    Current() = dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>();
    return previous;
}

void MessageBox(const std::string& text) {
    Dialogs().ShowMessage(text);
}

void ShowURL(const std::string& address) {
    if (!Dialogs().ShowURL(address)) throw IOException("Nie udało się otworzyć adresu " + address);
}

}  // namespace framework
