#include "framework/files/FileTransaction.h"

#include "framework/Exceptions.h"
#include "framework/files/FolderLock.h"
#include "framework/files/SyncedFiles.h"
#include "framework/files/TransactionJournal.h"
#include "framework/files/TransactionRecovery.h"
#include "framework/files/TransactionSteps.h"

#include <cerrno>
#include <set>
#include <sys/stat.h>

// A transaction, step by step:
//   0. whatever an earlier transaction left unfinished is finished or undone first (or nothing is written);
//   1. every new contents goes to a temporary file beside its target, synced;
//   2. every former file is kept as a hard link (a backup);
//   3. a journal naming all of them is put in place, and the folders synced: it says "undo", so the files
//      it names need not be on disk before it (undone, a file never replaced needs neither);
//   4. the temporary files are renamed over their targets, and the folders synced;
//   5. the commit: the journal's commit marker is made and the folder synced; from here on it goes forward;
//   6. the journal is removed, then its marker and the backups; the lock goes only after the folders are
//      synced again.
// A crash before 3 leaves only files of ours, which the next start removes; from 3 to 5 the next start puts
// the former files back, from 5 on it finishes the transaction. A failure before the commit puts the former
// files back now where it can, and otherwise leaves everything as it is: the journal already says undo, so
// the failure reported needs no write of its own to come true.

namespace framework {

namespace js = journal;
namespace sf = synced;
namespace tx = transaction;

namespace {

constexpr std::int64_t kMaxCopiedFileBytes = std::int64_t(1) << 31;
constexpr int kNameAttempts = 20;

// One file to write, as found before anything changes.
struct Target {
    std::string path;   // where the new contents goes: the file itself or where its link points
    bool linked = false;
    int mode = -1;      // of the former file; -1 when there is none
    dev_t device = 0;
    ino_t inode = 0;
};

Target Inspect(const std::string& folder, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw IOException("Niewłaściwa nazwa pliku: " + name);
    Target target{tx::Join(folder, name)};
    struct stat info;
    if (::lstat(target.path.c_str(), &info) != 0) {
        if (errno == ENOENT) return target;
        throw IOException("Nie można sprawdzić pliku " + target.path + ": " + sf::ErrorText(errno), errno);
    }
    if (S_ISLNK(info.st_mode)) {
        const std::optional<std::string> destination = tx::LinkDestination(target.path);
        if (!destination) throw IOException("Łącze " + target.path + " nie prowadzi do pliku");
        target.path = *destination;
        target.linked = true;
        if (::stat(target.path.c_str(), &info) != 0) {
            if (errno == ENOENT) return target;
            throw IOException("Nie można sprawdzić pliku " + target.path + ": " + sf::ErrorText(errno), errno);
        }
    }
    if (!S_ISREG(info.st_mode)) throw IOException("Nie można zastąpić " + target.path + ": to nie jest zwykły plik");
    if (!(info.st_mode & S_IWUSR)) throw IOException("Plik tylko do odczytu: " + target.path);
    target.mode = static_cast<int>(info.st_mode & 07777);
    target.device = info.st_dev;
    target.inode = info.st_ino;
    return target;
}

// Creates a file of ours under a fresh random name; gives the name.
std::string WriteUnderNewName(const std::string& folder, const std::string& forName, std::string_view bytes,
                              int mode, bool backup) {
    for (int attempt = 1;; ++attempt) {
        const std::string name = backup ? js::BackupName(forName) : js::TemporaryName(forName);
        try {
            sf::WriteNewFile(tx::Join(folder, name), bytes, mode, tx::Syncing());
            return name;
        } catch (const IOException& failure) {
            if (failure.ErrorNumber() != EEXIST || attempt == kNameAttempts) throw;
        }
    }
}

// A second name for the former file, so that it can be put back. A copy where the folder takes no hard links.
std::string KeepFormer(const std::string& target, int mode) {
    const std::string folder = sf::FolderOf(target);
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        const std::string name = js::BackupName(sf::NameOf(target));
        const int error = sf::Link(target, tx::Join(folder, name));
        if (error == 0) return name;
        if (error != EEXIST) break;
    }
    return WriteUnderNewName(folder, sf::NameOf(target), FolderItem(target).ReadAll(kMaxCopiedFileBytes), mode, true);
}

std::vector<Target> InspectAll(const std::string& dir, const FileContents& files) {
    std::vector<Target> targets;
    for (const auto& [name, contents] : files) {
        Target target = Inspect(dir, name);
        for (const Target& other : targets)
            if (target.path == other.path || (target.mode >= 0 && other.mode >= 0 && target.device == other.device &&
                                               target.inode == other.inode))
                throw IOException("Dwie nazwy prowadzą do jednego pliku: " + target.path);
        targets.push_back(std::move(target));
    }
    return targets;
}

// After the journal is in place and before the commit: a failure puts the former files back, here or (with
// whatever could not be put back now) at the next start, which undoes an uncommitted journal.
[[noreturn]] void Undo(const std::string& dir, const std::string& journalName, const std::vector<tx::Placed>& placed,
                       const std::string& why, int error) {
    if (tx::RollBack(placed)) tx::Conclude(dir, journalName, placed, tx::kCommitMarker);
    throw IOException(why, error);
}

}  // namespace

void WriteFilesAtomically(const FolderItem& folder, const FileContents& files,
                          const std::function<bool(const std::string&)>& isTransactionFile) {
    const std::string& dir = folder.Path();
    if (!folder.IsFolder()) throw IOException("Brak folderu " + dir);
    const FolderLock lock(dir, FolderLock::Kind::Exclusive);
    if (!lock.Held()) throw IOException("Folder " + dir + " jest zajęty przez inny zapis");

    // A journal left in the folder would be replayed over this write at the next start: it goes first.
    if (!tx::SettleLockedFolder(dir, isTransactionFile).Settled())
        throw IOException("Przerwanego wcześniej zapisu w folderze " + dir + " nie można teraz dokończyć");

    // Everything is checked before anything changes.
    const std::vector<Target> targets = InspectAll(dir, files);

    // The lock keeps other writers out, so a name found free stays free; a journal left in place is never
    // replaced.
    std::string journalName = js::JournalName();
    while (sf::Exists(tx::Join(dir, journalName)) || sf::Exists(tx::Join(dir, js::UndoMarkerName(journalName))) ||
           sf::Exists(tx::Join(dir, js::CommitMarkerName(journalName))))
        journalName = js::JournalName();
    std::string journalTemporary;
    for (const Target& target : targets)
        if (sf::FolderOf(target.path) != dir && journalTemporary.empty())
            journalTemporary = tx::ReserveJournal(dir, journalName);

    js::Journal journal;
    std::vector<tx::Placed> placed;
    auto discard = [&] {
        tx::Discard(placed);
        if (!journalTemporary.empty()) sf::Remove(tx::Join(dir, journalTemporary));
    };
    try {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string& target = targets[i].path;
            placed.push_back({files[i].first, target, sf::FolderOf(target), {}, {}});
            placed.back().temporary =
                WriteUnderNewName(sf::FolderOf(target), sf::NameOf(target), files[i].second, targets[i].mode, false);
            journal.entries.push_back({files[i].first, targets[i].linked, placed.back().temporary, {}, {}});
            tx::Step("wrote " + files[i].first);
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (targets[i].mode < 0) continue;
            placed[i].backup = journal.entries[i].backup = KeepFormer(targets[i].path, targets[i].mode);
            tx::Step("kept former " + files[i].first);
        }
        // As before the commit step (only to measure what it costs), when a journal went forward at once and
        // the files it names had to be on disk before it.
        if (!tx::Committing()) {
            if (!tx::SyncFolders(tx::FoldersOf(dir, placed))) throw IOException("Nie można utrwalić folderów " + dir);
            tx::Step("synced folders");
        }
    } catch (...) {
        discard();
        throw;
    }
    const std::set<std::string> folders = tx::FoldersOf(dir, placed);
    try {
        tx::PutJournal(dir, journalName, journal, tx::Committing() ? folders : std::set<std::string>{dir},
                       journalTemporary);
    } catch (...) {
        discard();
        throw;
    }

    for (const tx::Placed& file : placed) {
        if (const int error = sf::Rename(file.TemporaryPath(), file.target))
            Undo(dir, journalName, placed, "Nie można zastąpić pliku " + file.target + ": " + sf::ErrorText(error), error);
        tx::Step("replaced " + file.name);
    }
    // The commit marker must never reach the disk before the files it keeps.
    if (!tx::SyncFolders(folders)) Undo(dir, journalName, placed, "Nie można utrwalić folderów " + dir, EIO);
    tx::Step("synced folders");
    if (tx::Committing()) {
        const tx::Commit commit = tx::CommitJournal(dir, journalName);
        if (commit == tx::Commit::NotMade || commit == tx::Commit::Withdrawn)
            Undo(dir, journalName, placed, "Nie można zatwierdzić zapisu w folderze " + dir, EIO);
        // Standing: every start keeps the new files, so the save is kept (see CommitJournal).
    }
    // Kept. A journal that stays only goes forward over files that hold its outcome already (the next save
    // removes it).
    tx::RemoveFinished(dir, journalName, placed, tx::kCommitMarker);
    tx::SyncFolders(folders);
    tx::Step("synced folders");
}

}  // namespace framework
