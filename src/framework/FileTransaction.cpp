#include "framework/FileTransaction.h"

#include "framework/Exceptions.h"
#include "framework/SyncedFiles.h"
#include "framework/TransactionJournal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

// A transaction, step by step:
//   1. every new contents goes to a temporary file beside its target, synced;
//   2. every former file is kept as a hard link (a backup), and the folders are synced;
//   3. a journal naming all of them is put in place, synced: from here on the transaction goes forward;
//   4. the temporary files are renamed over their targets, and the folders synced;
//   5. the backups and the journal are removed.
// A crash before 3 leaves only files of ours, which the next start removes; after it, the next start
// finds the journal and renames what is left. A failing rename turns the journal to "undo" and puts the
// backups back.

namespace framework {

namespace js = journal;
namespace sf = synced;

namespace {

std::function<void(const std::string&)>& StepHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

bool& Syncing() {
    static bool on = true;
    return on;
}

void Step(const std::string& what) {
    if (StepHook()) StepHook()(what);
}

constexpr std::int64_t kMaxJournalBytes = 16 * 1024 * 1024;
constexpr std::int64_t kMaxCopiedFileBytes = std::int64_t(1) << 31;
constexpr int kNameAttempts = 20;

std::string Join(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

std::string TemporaryPath(const js::Entry& entry) {
    return Join(sf::FolderOf(entry.target), entry.temporary);
}

std::string BackupPath(const js::Entry& entry) {
    return entry.backup.empty() ? std::string() : Join(sf::FolderOf(entry.target), entry.backup);
}

std::optional<std::string> RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string result(real);
    std::free(real);
    return result;
}

// Where a link leads, followed as QSaveFile follows it: through every link to the final path, which need
// not exist yet (its folder must).
std::optional<std::string> LinkDestination(const std::string& link) {
    if (std::optional<std::string> real = RealPath(link)) return real;
    std::string path = link;
    for (int depth = 0; depth < 40 && sf::IsSymLink(path); ++depth) {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof buffer) return std::nullopt;
        const std::string next(buffer, static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : Join(sf::FolderOf(path), next);
    }
    if (sf::Exists(path)) return std::nullopt;  // a loop, or something else realpath refused
    const std::optional<std::string> folder = RealPath(sf::FolderOf(path));
    if (!folder) return std::nullopt;
    return Join(*folder, sf::NameOf(path));
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::set<std::string> FoldersOf(const std::string& folder, const std::vector<js::Entry>& entries) {
    std::set<std::string> folders{folder};
    for (const js::Entry& entry : entries) folders.insert(sf::FolderOf(entry.target));
    return folders;
}

void SyncFolders(const std::set<std::string>& folders) {
    if (!Syncing()) return;
    for (const std::string& folder : folders) sf::SyncFolder(folder);
}

void SyncFoldersQuietly(const std::set<std::string>& folders) {
    try {
        SyncFolders(folders);
    } catch (const IOException&) {
    }
}

// One file to write, as found before anything changes.
struct Target {
    std::string path;   // where the new contents goes: the file itself or where its link points
    int mode = -1;      // of the former file; -1 when there is none
    dev_t device = 0;
    ino_t inode = 0;
};

Target Inspect(const std::string& folder, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw IOException("Niewłaściwa nazwa pliku: " + name);
    Target target{Join(folder, name)};
    struct stat info;
    if (::lstat(target.path.c_str(), &info) != 0) {
        if (errno == ENOENT) return target;
        throw IOException("Nie można sprawdzić pliku " + target.path + ": " + sf::ErrorText(errno), errno);
    }
    if (S_ISLNK(info.st_mode)) {
        const std::optional<std::string> destination = LinkDestination(target.path);
        if (!destination) throw IOException("Łącze " + target.path + " nie prowadzi do pliku");
        target.path = *destination;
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
std::string WriteUnderNewName(const std::string& folder, const std::string& forName, const std::string& bytes,
                              int mode, bool backup) {
    for (int attempt = 1;; ++attempt) {
        const std::string name = backup ? js::BackupName(forName) : js::TemporaryName(forName);
        try {
            sf::WriteNewFile(Join(folder, name), bytes, mode, Syncing());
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
        const int error = sf::Link(target, Join(folder, name));
        if (error == 0) return name;
        if (error != EEXIST) break;
    }
    return WriteUnderNewName(folder, sf::NameOf(target), FolderItem(target).ReadAll(kMaxCopiedFileBytes), mode, true);
}

// Written beside its place and renamed there, so a journal is either whole or absent.
void PutJournal(const std::string& path, const js::Journal& journal) {
    const std::string folder = sf::FolderOf(path);
    const std::string temporary = WriteUnderNewName(folder, sf::NameOf(path), js::Encode(journal), -1, false);
    Step("wrote journal");
    if (const int error = sf::Rename(Join(folder, temporary), path)) {
        sf::Remove(Join(folder, temporary));
        throw IOException("Nie można zapisać dziennika " + path + ": " + sf::ErrorText(error), error);
    }
    Step("journal in place");
    SyncFolders({folder});
    Step("synced journal folder");
}

// Finishing forward: what still waits in a temporary file goes in place. False at the first rename that fails.
bool RollForward(const std::vector<js::Entry>& entries) {
    for (const js::Entry& entry : entries) {
        const std::string temporary = TemporaryPath(entry);
        if (sf::Exists(temporary) && sf::Rename(temporary, entry.target) != 0) return false;
    }
    return true;
}

// Every former file back in place, every new one gone. Safe to repeat.
void RollBack(const std::vector<js::Entry>& entries) {
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const std::string temporary = TemporaryPath(*entry);
        if (!entry->backup.empty()) {
            const std::string backup = BackupPath(*entry);
            // Before its rename the backup is the target itself; renaming a file onto itself does nothing.
            if (sf::Exists(backup) && sf::Rename(backup, entry->target) == 0) sf::Remove(backup);
        } else if (!sf::Exists(temporary)) {
            sf::Remove(entry->target);  // it did not exist before: what stands there now is new
        }
        sf::Remove(temporary);
    }
}

// Once every file holds the outcome (no temporary file is left by then), the backups go, and the journal
// last.
void Conclude(const std::string& folder, const std::string& journalPath, const std::vector<js::Entry>& entries) {
    const std::set<std::string> folders = FoldersOf(folder, entries);
    SyncFoldersQuietly(folders);
    Step("synced folders");
    for (const js::Entry& entry : entries) {
        if (!entry.backup.empty()) {
            sf::Remove(BackupPath(entry));
            Step("removed backup of " + entry.name);
        }
    }
    if (!journalPath.empty()) {
        sf::Remove(journalPath);
        Step("removed journal");
    }
    SyncFoldersQuietly(folders);
    Step("synced folders");
}

void Discard(const std::vector<js::Entry>& entries) {
    for (const js::Entry& entry : entries) {
        sf::Remove(TemporaryPath(entry));
        if (!entry.backup.empty()) sf::Remove(BackupPath(entry));
    }
}

// A journal is followed only when it names files of ours beside the folder's files or beside where their
// links point, so that no journal can make us rename anything else.
bool Trustworthy(const std::string& folder, const js::Journal& journal) {
    std::set<std::string> names;
    for (const js::Entry& entry : journal.entries) {
        if (entry.name.find('/') != std::string::npos || !names.insert(entry.name).second) return false;
        const std::string own = Join(folder, entry.name);
        if (sf::IsSymLink(own)) {
            if (LinkDestination(own) != entry.target) return false;
        } else if (sf::NameOf(entry.target) != entry.name || !SameFile(sf::FolderOf(entry.target), folder)) {
            return false;
        }
        const std::string targetName = sf::NameOf(entry.target);
        auto endsWith = [](const std::string& text, const std::string& ending) {
            return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
        };
        if (!js::IsLeftoverNameFor(entry.temporary, targetName) || !endsWith(entry.temporary, ".tmp")) return false;
        if (!entry.backup.empty() &&
            (!js::IsLeftoverNameFor(entry.backup, targetName) || !endsWith(entry.backup, ".former")))
            return false;
    }
    return true;
}

void Complete(const std::string& folder, const std::string& journalPath) {
    std::optional<js::Journal> journal;
    try {
        journal = js::Decode(FolderItem(journalPath).ReadAll(kMaxJournalBytes));
    } catch (const IOException&) {
    }
    if (!journal || !Trustworthy(folder, *journal)) {
        sf::Remove(journalPath);  // not one of ours to follow; the leftovers go with the others
        return;
    }
    if (journal->direction == js::Direction::Forward && !RollForward(journal->entries)) {
        journal->direction = js::Direction::Undo;
        try {
            PutJournal(journalPath, *journal);
        } catch (const IOException&) {
        }
    }
    if (journal->direction == js::Direction::Undo) RollBack(journal->entries);
    Conclude(folder, journalPath, journal->entries);
}

struct Listed {
    std::string name;
    bool link;
};

// The names in a folder, each with whether it is a symbolic link (as the listing says, without a stat each).
std::vector<Listed> List(const std::string& folder) {
    std::vector<Listed> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code unknown;
        names.push_back({it->path().filename().string(), it->is_symlink(unknown)});
    }
    std::sort(names.begin(), names.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    return names;
}

// Temporary files and backups of ours: in the folder, and beside the files its links point to elsewhere.
void RemoveLeftovers(const std::string& folder) {
    bool removed = false;
    for (const auto& [name, link] : List(folder)) {
        const std::string path = Join(folder, name);
        if (js::IsLeftoverName(name)) {
            removed |= sf::Remove(path) == 0;
        } else if (link) {
            const std::optional<std::string> destination = LinkDestination(path);
            if (!destination || SameFile(sf::FolderOf(*destination), folder)) continue;
            const std::string elsewhere = sf::FolderOf(*destination);
            for (const auto& [other, otherLink] : List(elsewhere))
                if (js::IsLeftoverNameFor(other, sf::NameOf(*destination))) sf::Remove(Join(elsewhere, other));
        }
    }
    if (removed) SyncFoldersQuietly({folder});
}

}  // namespace

void WriteFilesAtomically(const FolderItem& folder, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string& dir = folder.Path();
    if (!folder.IsFolder()) throw IOException("Brak folderu " + dir);

    // Everything is checked before anything changes.
    std::vector<Target> targets;
    for (const auto& [name, contents] : files) {
        Target target = Inspect(dir, name);
        for (const Target& other : targets)
            if (target.path == other.path || (target.mode >= 0 && other.mode >= 0 && target.device == other.device &&
                                               target.inode == other.inode))
                throw IOException("Dwie nazwy prowadzą do jednego pliku: " + target.path);
        targets.push_back(std::move(target));
    }

    js::Journal journal;
    try {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string& target = targets[i].path;
            journal.entries.push_back({files[i].first, target,
                                       WriteUnderNewName(sf::FolderOf(target), sf::NameOf(target), files[i].second,
                                                         targets[i].mode, false),
                                       {}});
            Step("wrote " + files[i].first);
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (targets[i].mode < 0) continue;
            journal.entries[i].backup = KeepFormer(targets[i].path, targets[i].mode);
            Step("kept former " + files[i].first);
        }
        SyncFolders(FoldersOf(dir, journal.entries));
        Step("synced folders");
    } catch (...) {
        Discard(journal.entries);
        throw;
    }

    const std::string journalPath = Join(dir, js::JournalName());
    try {
        PutJournal(journalPath, journal);
    } catch (...) {
        sf::Remove(journalPath);
        Discard(journal.entries);
        throw;
    }

    for (const js::Entry& entry : journal.entries) {
        if (const int error = sf::Rename(TemporaryPath(entry), entry.target)) {
            journal.direction = js::Direction::Undo;
            try {
                PutJournal(journalPath, journal);
            } catch (const IOException&) {
                // Should we stop now, the next start tries the rename again and undoes it there.
            }
            RollBack(journal.entries);
            Conclude(dir, journalPath, journal.entries);
            throw IOException("Nie można zastąpić pliku " + entry.target + ": " + sf::ErrorText(error), error);
        }
        Step("replaced " + entry.name);
    }
    Conclude(dir, journalPath, journal.entries);
}

void FinishInterruptedWrites(const FolderItem& folder) {
    const std::string& dir = folder.Path();
    if (!folder.IsFolder()) return;
    try {
        for (const auto& [name, link] : List(dir))
            if (js::IsJournalName(name)) Complete(dir, Join(dir, name));
        RemoveLeftovers(dir);
    } catch (const std::exception&) {
        // The next start tries again.
    }
}

namespace transaction_testing {

void SetStepHook(std::function<void(const std::string& step)> hook) {
    StepHook() = std::move(hook);
}

void SetSyncing(bool on) {
    Syncing() = on;
}

}  // namespace transaction_testing

}  // namespace framework
