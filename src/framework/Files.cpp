#include "framework/Files.h"

#include "framework/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <filesystem>
#include <memory>
#include <system_error>

namespace framework {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::optional<FolderItem> StandardFolder(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) return std::nullopt;
    return FolderItem(path.toStdString());
}

std::filesystem::path FsPath(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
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
    const QFileInfo info(Q(path_));
    if (info.isDir()) throw IOException("To jest folder, nie plik: " + path_);
    QFile file(Q(path_));
    if (!file.open(QIODevice::ReadOnly))
        throw IOException("Nie można otworzyć pliku " + path_ + ": " + file.errorString().toStdString(), file.error());
    if (file.size() > maxBytes) throw IOException("Plik jest za duży: " + path_);
    // Straight into a buffer of the file's size (no copy of a large template), then whatever the file
    // gained meanwhile, up to the limit.
    std::string bytes(static_cast<std::size_t>(file.size()), '\0');
    std::size_t filled = 0;
    auto fail = [&] {
        throw IOException("Nie można odczytać pliku " + path_ + ": " + file.errorString().toStdString(), file.error());
    };
    while (filled < bytes.size()) {
        const qint64 count = file.read(bytes.data() + filled, static_cast<qint64>(bytes.size() - filled));
        if (count < 0) fail();
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    char piece[64 * 1024];
    for (qint64 count; (count = file.read(piece, sizeof piece)) != 0;) {
        if (count < 0) fail();
        bytes.append(piece, static_cast<std::size_t>(count));
        if (static_cast<std::int64_t>(bytes.size()) > maxBytes) throw IOException("Plik jest za duży: " + path_);
    }
    return bytes;
}

void FolderItem::CheckReadable(std::int64_t maxBytes) const {
    if (QFileInfo(Q(path_)).isDir()) throw IOException("To jest folder, nie plik: " + path_);
    QFile file(Q(path_));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw IOException("Nie można otworzyć pliku " + path_ + ": " + file.errorString().toStdString(), file.error());
    char piece[64 * 1024];
    std::int64_t total = 0;
    for (qint64 count; (count = file.read(piece, sizeof piece)) != 0;) {
        if (count < 0)
            throw IOException("Nie można odczytać pliku " + path_ + ": " + file.errorString().toStdString(), file.error());
        total += count;
        if (total > maxBytes) throw IOException("Plik jest za duży: " + path_);
    }
}

std::optional<FolderItem> DocumentsFolder() {
    return StandardFolder(QStandardPaths::DocumentsLocation);
}

std::optional<FolderItem> DesktopFolder() {
    return StandardFolder(QStandardPaths::DesktopLocation);
}

void WriteFilesAtomically(const FolderItem& folder, const std::vector<std::pair<std::string, std::string>>& files) {
    if (!folder.IsFolder()) throw IOException("Brak folderu " + folder.Path());

    // 1. Every target must be replaceable: absent, or a plain file the user may write to. Checked on the
    //    permission bits themselves, so a read-only file is respected even by an all-powerful user.
    for (const auto& [name, contents] : files) {
        const QFileInfo target(Q(folder.Child(name).Path()));
        if (!target.exists() && !target.isSymLink()) continue;
        if (!target.isFile() || target.isSymLink())
            throw IOException("Nie można zastąpić " + target.filePath().toStdString());
        if (!(target.permissions() & QFileDevice::WriteOwner))
            throw IOException("Plik tylko do odczytu: " + target.filePath().toStdString());
    }

    // 2. Write every new content to a temporary file beside its target.
    std::vector<std::unique_ptr<QTemporaryFile>> temporaries;
    for (const auto& [name, contents] : files) {
        auto temporary = std::make_unique<QTemporaryFile>(Q(folder.Child("." + name + ".XXXXXX.tmp").Path()));
        if (!temporary->open())
            throw IOException("Nie można utworzyć pliku tymczasowego w " + folder.Path());
        const auto size = static_cast<qint64>(contents.size());
        if (temporary->write(contents.data(), size) != size || !temporary->flush())
            throw IOException("Nie można zapisać pliku tymczasowego: " + temporary->errorString().toStdString());
        temporary->close();
        temporaries.push_back(std::move(temporary));
    }

    // 3. Put them in place one by one; keep a copy of each former file so that a failure halfway can put
    //    every former file back.
    struct Replaced {
        std::filesystem::path target;
        std::optional<std::filesystem::path> backup;
    };
    std::vector<Replaced> replaced;
    auto rollBack = [&replaced] {
        std::error_code ignored;
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            if (it->backup) std::filesystem::rename(*it->backup, it->target, ignored);
            else std::filesystem::remove(it->target, ignored);
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::filesystem::path target = FsPath(folder.Child(files[i].first).Path());
        std::error_code error;
        std::optional<std::filesystem::path> backup;
        if (std::filesystem::exists(target, error)) {
            backup = FsPath(folder.Child("." + files[i].first + ".former").Path());
            std::filesystem::remove(*backup, error);
            std::filesystem::copy_file(target, *backup, error);
            if (error) {
                rollBack();
                throw IOException("Nie można zabezpieczyć pliku " + target.string() + ": " + error.message());
            }
        }
        std::filesystem::rename(FsPath(temporaries[i]->fileName().toStdString()), target, error);
        if (error) {
            if (backup) std::filesystem::remove(*backup, error);
            rollBack();
            throw IOException("Nie można zastąpić pliku " + target.string() + ": " + error.message());
        }
        temporaries[i]->setAutoRemove(false);  // it is the target now
        replaced.push_back({target, backup});
    }
    std::error_code ignored;
    for (const Replaced& done : replaced)
        if (done.backup) std::filesystem::remove(*done.backup, ignored);
}

}  // namespace framework
