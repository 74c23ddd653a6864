/*
 * Wraps a path in FolderItem and asks stat about it, which follows symbolic links, so a link to a
 * folder counts as a folder. Reading goes through OpenRegularFile and ReadRest, which refuse
 * anything but a regular file and keep the size limit.
 */
#include "framework/files/Files.h"

#include "framework/Exceptions.h"
#include "framework/files/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace framework {

namespace {

bool StatOf(const std::string& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string FolderItem::Name() const {
    const std::size_t slash = path_.find_last_of('/');
    // A path without a slash is its own name; "a/b" gives "b" and "a/" gives an empty name.
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

FolderItem FolderItem::Child(const std::string& name) const {
    return FolderItem(path_ + "/" + name);
}

bool FolderItem::Exists() const {
    struct stat info;
    return StatOf(path_, info);
}

bool FolderItem::IsFolder() const {
    struct stat info;
    return StatOf(path_, info) && S_ISDIR(info.st_mode);
}

// Every missing folder on the way is made, each as the user's umask allows.
void FolderItem::CreateFolder() const {
    // Makes each prefix that ends before a slash, then the whole path: "/a/b" makes "/a" then
    // "/a/b". Starting the search at 1 keeps a leading slash from giving an empty step. EEXIST
    // passes because upper folders usually exist.
    for (std::size_t end = path_.find('/', 1);; end = path_.find('/', end + 1)) {
        const std::string step = path_.substr(0, end);
        if (!step.empty() && ::mkdir(step.c_str(), 0777) != 0 && errno != EEXIST)
            throw IOException("Nie można utworzyć folderu " + path_);
        if (end == std::string::npos) break;
    }
    // EEXIST also comes from a plain file standing in the way, so the end result is checked.
    if (!IsFolder()) throw IOException("Nie można utworzyć folderu " + path_);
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
    for (qint64 count; (count = file.read(piece, sizeof piece)) != 0;) {
        if (count < 0)
            throw IOException("Nie można odczytać pliku " + path_ + ": " + file.errorString().toStdString(), file.error());
        total += count;
        if (total > maxBytes) throw IOException("Plik jest za duży: " + path_);
    }
}

bool NamedByText(const std::string& path) {
    const QByteArray bytes = QByteArray::fromStdString(path);
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

}  // namespace framework
