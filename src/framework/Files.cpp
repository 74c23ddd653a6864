/*
 * Implements FolderItem's path queries, folder creation and size-bounded reads with Qt's file
 * classes, converting the stored std::string path to a QString on each call, and finds the user's
 * Documents and Desktop folders among Qt's standard locations.
 */
#include "framework/Files.h"

#include "framework/Exceptions.h"
#include "framework/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>


namespace framework {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::optional<FolderItem> StandardFolder(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    // Qt gives an empty path when the platform has no such folder, so that case becomes no folder
    // rather than an item with an empty path.
    if (path.isEmpty()) return std::nullopt;
    return FolderItem(path.toStdString());
}

}  // namespace

std::string FolderItem::Name() const {
    return QFileInfo(Q(path_)).fileName().toStdString();
}

FolderItem FolderItem::Child(const std::string& name) const {
    return FolderItem(path_ + "/" + name);
}

bool FolderItem::Exists() const {
    return QFileInfo::exists(Q(path_));
}

bool FolderItem::IsFolder() const {
    return QFileInfo(Q(path_)).isDir();
}

void FolderItem::CreateFolder() const {
    if (!QDir().mkpath(Q(path_))) throw IOException("Nie można utworzyć folderu " + path_);
}

std::string FolderItem::ReadAll(std::int64_t maxBytes) const {
    QFile file;
    OpenRegularFile(file, path_);
    return ReadRest(file, path_, maxBytes);
}

void FolderItem::CheckReadable(std::int64_t maxBytes) const {
    QFile file;
    OpenRegularFile(file, path_, QIODevice::Unbuffered);
    char piece[64 * 1024];
    std::int64_t total = 0;
    // Unbuffered 64 KiB pieces keep memory flat; read gives 0 at the end of the file and a
    // negative count on error.
    for (qint64 count; (count = file.read(piece, sizeof piece)) != 0;) {
        if (count < 0)
            throw IOException("Nie można odczytać pliku " + path_ + ": " + file.errorString().toStdString(), file.error());
        total += count;
        // The check follows each piece, so a file of exactly maxBytes passes: with a limit of
        // 100000, a 100001-byte file totals 65536, then 100001, and raises.
        if (total > maxBytes) throw IOException("Plik jest za duży: " + path_);
    }
}

std::optional<FolderItem> DocumentsFolder() {
    return StandardFolder(QStandardPaths::DocumentsLocation);
}

std::optional<FolderItem> DesktopFolder() {
    return StandardFolder(QStandardPaths::DesktopLocation);
}

}  // namespace framework
