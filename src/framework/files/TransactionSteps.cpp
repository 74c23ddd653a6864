#include "framework/files/TransactionSteps.h"

#include "framework/Exceptions.h"
#include "framework/files/FileTransaction.h"
#include "framework/files/SyncedFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace framework::transaction {

namespace sf = synced;

namespace {

std::function<void(const std::string&)>& StepHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

bool& SyncingOn() {
    static bool on = true;
    return on;
}

bool& CommittingOn() {
    static bool on = true;
    return on;
}

std::optional<std::string> RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string result(real);
    std::free(real);
    return result;
}

}  // namespace

void Step(const std::string& what) {
    if (StepHook()) StepHook()(what);
}

bool Syncing() {
    return SyncingOn();
}

bool Committing() {
    return CommittingOn();
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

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

std::set<std::string> FoldersOf(const std::string& folder, const std::vector<Placed>& files) {
    std::set<std::string> folders{folder};
    for (const Placed& file : files) folders.insert(file.besides);
    return folders;
}

bool SyncFolders(const std::set<std::string>& folders) {
    if (!Syncing()) return true;
    try {
        for (const std::string& folder : folders) sf::SyncFolder(folder);
    } catch (const IOException&) {
        return false;
    }
    return true;
}

namespace {

std::string WriteJournalFile(const std::string& folder, const std::string& journalName, const std::string& bytes) {
    for (int attempt = 1;; ++attempt) {
        const std::string temporary = journal::TemporaryName(journalName);
        try {
            sf::WriteNewFile(Join(folder, temporary), bytes, -1, Syncing() && !bytes.empty());
            return temporary;
        } catch (const IOException& failure) {
            if (failure.ErrorNumber() != EEXIST || attempt == 20) throw;
        }
    }
}

}  // namespace

std::string ReserveJournal(const std::string& folder, const std::string& journalName) {
    const std::string temporary = WriteJournalFile(folder, journalName, {});
    if (!SyncFolders({folder})) {
        sf::Remove(Join(folder, temporary));
        throw IOException("Nie można utrwalić folderu " + folder);
    }
    Step("reserved journal");
    return temporary;
}

void PutJournal(const std::string& folder, const std::string& journalName, const journal::Journal& journal,
                const std::set<std::string>& folders, std::string temporary) {
    const std::string path = Join(folder, journalName);
    if (temporary.empty()) {
        temporary = WriteJournalFile(folder, journalName, journal::Encode(journal));
    } else {
        try {
            sf::FillFile(Join(folder, temporary), journal::Encode(journal), Syncing());
        } catch (const IOException&) {
            sf::Remove(Join(folder, temporary));
            throw;
        }
    }
    Step("wrote journal");
    if (const int error = sf::Rename(Join(folder, temporary), path)) {
        sf::Remove(Join(folder, temporary));
        throw IOException("Nie można zapisać dziennika " + path + ": " + sf::ErrorText(error), error);
    }
    Step("journal in place");
    if (!SyncFolders(folders)) {
        sf::Remove(path);
        throw IOException("Nie można utrwalić dziennika " + path);
    }
    Step("synced journal folder");
}

bool TurnToUndo(const std::string& folder, const std::string& journalName) {
    try {
        sf::WriteNewFile(Join(folder, journal::UndoMarkerName(journalName)), {}, -1, false);
    } catch (const IOException& failure) {
        if (failure.ErrorNumber() != EEXIST) return false;  // there already: turned before
    }
    if (!SyncFolders({folder})) return false;
    Step("journal turned to undo");
    return true;
}

Commit CommitJournal(const std::string& folder, const std::string& journalName) {
    const std::string marker = Join(folder, journal::CommitMarkerName(journalName));
    try {
        sf::WriteNewFile(marker, {}, -1, false);
    } catch (const IOException& failure) {
        // The name was free when the journal was named, and the lock keeps others out since: one there now
        // stands all the same, and a start would follow it.
        if (failure.ErrorNumber() != EEXIST) return Commit::NotMade;
    }
    Step("made commit mark");
    if (SyncFolders({folder})) {
        Step("committed");
        return Commit::Done;
    }
    // Made, but not known to be on disk: no success can be told. Taken back, the journal means undo again,
    // and the failure the caller reports is what any start shows. A marker that cannot be taken back is
    // what every start without a power cut follows forward: then the save is kept and told so, though only
    // the new files (synced before) and not the marker are known to be on disk.
    if (sf::Remove(marker) == 0) {
        SyncFolders({folder});
        return Commit::Withdrawn;
    }
    if (SyncFolders({folder})) {
        Step("committed");
        return Commit::Done;
    }
    return Commit::Standing;
}

bool RollForward(const std::vector<Placed>& files) {
    for (const Placed& file : files) {
        const std::string temporary = file.TemporaryPath();
        if (sf::Exists(temporary) && sf::Rename(temporary, file.target) != 0) return false;
    }
    return true;
}

bool RollBack(const std::vector<Placed>& files) {
    bool whole = true;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        const std::string temporary = file->TemporaryPath();
        if (sf::Exists(temporary)) {
            // Never renamed: the target is still the former file (or absent), and its backup is the same file.
            if (sf::Remove(temporary) != 0) whole = false;
            else Step("undid " + file->name);
        } else if (!file->backup.empty()) {
            const std::string backup = file->BackupPath();
            // A backup that is gone was put back by an earlier try.
            if (!sf::Exists(backup)) continue;
            if (sf::Rename(backup, file->target) != 0) whole = false;
            else Step("undid " + file->name);
        } else if (sf::Remove(file->target) != 0) {  // it did not exist before: what stands there now is new
            whole = false;
        } else {
            Step("undid " + file->name);
        }
    }
    return whole;
}

namespace {

int RemoveFrom(int folderFd, const std::string& folder, const std::string& name) {
    if (folderFd < 0) return sf::Remove(Join(folder, name));
    return ::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace

bool RemoveFinished(const std::string& folder, const std::string& journalName, const std::vector<Placed>& files,
                    unsigned markers, int folderFd) {
    // The journal first: while it stands, the markers and the backups are still its own; once it is gone
    // they are leftovers that any later start removes. A marker alone is a leftover, but a journal that lost
    // its marker would change its direction.
    if (RemoveFrom(folderFd, folder, journalName) != 0) return false;
    Step("removed journal");
    if (markers & kUndoMarker) RemoveFrom(folderFd, folder, journal::UndoMarkerName(journalName));
    if (markers & kCommitMarker) RemoveFrom(folderFd, folder, journal::CommitMarkerName(journalName));
    for (const Placed& file : files) {
        if (file.backup.empty()) continue;
        // After an undo the backup of a file never replaced is still a second name of it.
        sf::Remove(file.BackupPath());
        Step("removed backup of " + file.name);
    }
    return true;
}

Conclusion Conclude(const std::string& folder, const std::string& journalName, const std::vector<Placed>& files,
                    unsigned markers) {
    const std::set<std::string> folders = FoldersOf(folder, files);
    if (!SyncFolders(folders)) return Conclusion::NotSynced;
    Step("synced folders");
    const bool removed = RemoveFinished(folder, journalName, files, markers);
    SyncFolders(folders);
    Step("synced folders");
    return removed ? Conclusion::Done : Conclusion::JournalKept;
}

void Discard(const std::vector<Placed>& files) {
    for (const Placed& file : files) {
        if (!file.temporary.empty()) sf::Remove(file.TemporaryPath());
        if (!file.backup.empty()) sf::Remove(file.BackupPath());
    }
}

}  // namespace framework::transaction

namespace framework::transaction_testing {

void SetStepHook(std::function<void(const std::string& step)> hook) {
    transaction::StepHook() = std::move(hook);
}

void SetSyncing(bool on) {
    transaction::SyncingOn() = on;
}

void SetCommitting(bool on) {
    transaction::CommittingOn() = on;
}

}  // namespace framework::transaction_testing
