#include "framework/files/WholeFile.h"

#include "framework/Exceptions.h"
#include "framework/files/SyncedFiles.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace framework {

namespace {

constexpr int kNameAttempts = 20;

// Puts the written temporary file at `path`; without `replace`, only where no file is: 0, or the error
// number (EEXIST: the name is taken).
int PlaceWritten(const std::string& temporary, const std::string& path, bool replace) {
    if (replace) return synced::Rename(temporary, path);
#ifdef __linux__
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // A file system that cannot rename without replacing: a second name made for the file fails when taken.
    if (::link(temporary.c_str(), path.c_str()) == 0) {
        synced::Remove(temporary);
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // Nor takes hard links (a FAT Desktop, say): checked, then renamed.
    if (synced::Exists(path)) return EEXIST;
    return synced::Rename(temporary, path);
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes, bool replace) {
    const std::string folder = synced::FolderOf(path);
    for (int attempt = 1;; ++attempt) {
        const std::string temporary =
            folder + "/." + synced::NameOf(path) + "." + std::to_string(QRandomGenerator::global()->generate()) + ".tmp";
        try {
            synced::WriteNewFile(temporary, bytes, -1, true);
        } catch (const IOException& failure) {
            if (failure.ErrorNumber() == EEXIST && attempt < kNameAttempts) continue;
            throw;
        }
        const int error = PlaceWritten(temporary, path, replace);
        if (error == 0) return true;
        synced::Remove(temporary);
        if (error == EEXIST && !replace) return false;
        throw IOException("Nie można zapisać pliku " + path + ": " + synced::ErrorText(error), error);
    }
}

}  // namespace framework
