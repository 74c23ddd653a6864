#include "framework/files/TransactionRecovery.h"

#include "framework/Exceptions.h"
#include "framework/files/FolderLock.h"
#include "framework/files/SyncedFiles.h"
#include "framework/files/TransactionJournal.h"
#include "framework/files/TransactionSteps.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

// The recovery, at start and before every save, in one listing of the folder: every journal is followed
// (forward when it was committed, or one of the second or first format that never turned to undo; back
// otherwise), then the leftovers of ours go. A journal is followed only when
// every name in it is one a transaction of this folder writes, reached the way a save would reach it now;
// so a moved folder recovers, and no journal can make us rename or remove anything else. The journals whose
// files all hold their outcome are concluded together, with one sync of the folders before their journals
// go and one after, however many there are.

namespace framework {

namespace js = journal;
namespace sf = synced;
namespace tx = transaction;

namespace {

// Far above any journal a save writes (19 short lines for a layout): anything larger is none of ours, and is
// never read.
constexpr std::int64_t kMaxJournalBytes = 64 * 1024;
// A name in a log line, at most this long: a journal may name anything.
constexpr std::size_t kShownBytes = 240;

using IsOurs = std::function<bool(const std::string&)>;

std::string Shown(const std::string& text) {
    if (text.size() <= kShownBytes) return text;
    std::size_t end = kShownBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // whole characters
    return text.substr(0, end) + "… (" + std::to_string(text.size()) + " B)";
}

struct Listed {
    std::string name;
    bool link;
};


// The names in a folder, each with whether it is a symbolic link (as the listing says, without a stat each
// where the file system tells the type). None when the folder cannot be listed whole.
std::optional<std::vector<Listed>> List(const std::string& folder) {
    std::vector<Listed> names;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return std::nullopt;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const bool link = entry->d_type == DT_UNKNOWN ? sf::IsSymLink(tx::Join(folder, name)) : entry->d_type == DT_LNK;
        names.push_back({name, link});
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0) return std::nullopt;
    return names;
}

// What the listing said of each name: whether it is a symbolic link. A recovery changes no name's kind (it
// renames files of ours over files, never over or onto a link), so this holds for the whole recovery.
using Kinds = std::unordered_map<std::string, bool>;

Kinds KindsOf(const std::vector<Listed>& names) {
    Kinds kinds;
    for (const auto& [name, link] : names) kinds.emplace(name, link);
    return kinds;
}

// Whether the folder holds a journal, by its names alone (nothing kept of them); none when it cannot be
// listed whole.
std::optional<bool> HoldsJournal(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return std::nullopt;
    bool found = false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry || (found = js::IsJournalName(entry->d_name))) break;
    }
    const int error = errno;
    ::closedir(listing);
    if (!found && error != 0) return std::nullopt;
    return found;
}

bool AnyJournal(const std::vector<Listed>& names) {
    return std::any_of(names.begin(), names.end(), [](const Listed& listed) { return js::IsJournalName(listed.name); });
}

enum class Reading {
    Journal,
    NoJournal,   // none of ours: no regular file, larger than any journal, or not a whole journal
    Unreadable,  // may be one, but could not be read now
};

struct JournalFile {
    Reading reading = Reading::NoJournal;
    js::Journal journal;
};

// The folder opened for the names in it, so that each of many need not walk the folder's path again.
class OpenFolder {
public:
    explicit OpenFolder(const std::string& path) {
        do fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (fd_ < 0 && errno == EINTR);
    }
    ~OpenFolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Opened without waiting on whatever stands there, and read only when it is a regular file no larger than
// a journal can be (as the open descriptor says, so nothing larger is ever read into memory). Through the
// folder opened, or by its path where the folder could not be opened.
JournalFile ReadJournal(const OpenFolder& opened, const std::string& folder, const std::string& name) {
    int fd;
    do fd = opened.Fd() < 0 ? ::open(tx::Join(folder, name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                            : ::openat(opened.Fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Gone, a link that leads nowhere, a socket: nothing a save puts in place.
        const int error = errno;
        const bool none = error == ENOENT || error == ELOOP || error == ENXIO || error == ENODEV || error == EISDIR;
        return {none ? Reading::NoJournal : Reading::Unreadable, {}};
    }
    struct Closing {
        int fd;
        ~Closing() { ::close(fd); }
    } closing{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0) return {Reading::Unreadable, {}};
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxJournalBytes) return {};
    // No other writer while the lock is held: the size fstat gives is the journal's.
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {Reading::Unreadable, {}};
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    std::optional<js::Journal> journal = js::Decode(bytes);
    if (!journal) return {};
    return {Reading::Journal, std::move(*journal)};
}

// Paths of files that journals left in place still need.
using Kept = std::set<std::string>;

void Keep(Kept& kept, const std::vector<tx::Placed>& files) {
    for (const tx::Placed& file : files) {
        kept.insert(file.TemporaryPath());
        if (!file.backup.empty()) kept.insert(file.BackupPath());
    }
}

// The journal's entries where they lie now, or none when the journal names anything that is not ours.
std::optional<std::vector<tx::Placed>> Place(const std::string& folder, const js::Journal& journal, const IsOurs& isOurs,
                                             const Kinds& kinds, std::string& why) {
    std::vector<tx::Placed> placed;
    std::set<std::string> names;
    for (const js::Entry& entry : journal.entries) {
        why = entry.name;
        if (!isOurs(entry.name) || !names.insert(entry.name).second) return std::nullopt;
        const std::string own = tx::Join(folder, entry.name);
        const auto kind = kinds.find(entry.name);
        const bool linked = kind != kinds.end() && kind->second;
        std::string target = own;
        if (linked) {
            const std::optional<std::string> destination = tx::LinkDestination(own);
            if (!destination) return std::nullopt;
            target = *destination;
        }
        if (journal.format == 1) {
            // Absolute paths: trusted only where they still say what the folder says.
            if (linked ? entry.formerTarget != target
                       : sf::NameOf(entry.formerTarget) != entry.name ||
                             !tx::SameFile(sf::FolderOf(entry.formerTarget), folder))
                return std::nullopt;
        } else if (linked != entry.linked) {
            return std::nullopt;
        }
        const std::string targetName = sf::NameOf(target);
        if (!js::IsTemporaryNameFor(entry.temporary, targetName) ||
            (!entry.backup.empty() && !js::IsBackupNameFor(entry.backup, targetName)))
            return std::nullopt;
        placed.push_back({entry.name, target, sf::FolderOf(target), entry.temporary, entry.backup});
    }
    return placed;
}

// What a journal that is not followed names, wherever that can still be told.
void KeepNamed(const std::string& folder, const js::Journal& journal, Kept& kept) {
    for (const js::Entry& entry : journal.entries) {
        if (entry.name.find('/') != std::string::npos) continue;
        const std::string own = tx::Join(folder, entry.name);
        std::string besides = folder;
        if (sf::IsSymLink(own))
            if (const std::optional<std::string> destination = tx::LinkDestination(own)) besides = sf::FolderOf(*destination);
        for (const std::string* name : {&entry.temporary, &entry.backup})
            if (!name->empty() && name->find('/') == std::string::npos) kept.insert(tx::Join(besides, *name));
    }
}

// Brings every file of one transaction to its outcome; true when they all hold it (the journal then goes
// with the others, see Conclude).
bool Settle(const std::string& folder, const std::string& journalName, const std::vector<tx::Placed>& files,
            int format, bool& undo, unsigned& markers) {
    if (!undo && !tx::RollForward(files)) {
        // A committed save was told it was kept: it waits for a later try rather than go back.
        if (format >= 3) return false;
        // A file that cannot be put in place now: the former ones go back instead.
        if (!tx::TurnToUndo(folder, journalName)) return false;
        markers |= tx::kUndoMarker;
        undo = true;
    }
    return !undo || tx::RollBack(files);
}

struct Settled {
    std::string journalName;
    std::vector<tx::Placed> files;
    unsigned markers;  // those it may have
};

// What stays for a later try: the journal, and so its marker, backups and temporary files.
void KeepUnfinished(const std::string& folder, const std::string& journalName, const std::vector<tx::Placed>& files,
                    Kept& kept, RecoveryOutcome& outcome) {
    qWarning("Zapisu z dziennika %s nie udało się teraz dokończyć; następne uruchomienie spróbuje znowu",
             Shown(tx::Join(folder, journalName)).c_str());
    Keep(kept, files);
    for (const tx::Placed& file : files) outcome.unfinished.insert(file.name);
}

void Recover(const std::string& folder, const OpenFolder& opened, const std::string& journalName, const IsOurs& isOurs,
             const Kinds& kinds, Kept& kept, std::vector<Settled>& settled, RecoveryOutcome& outcome) {
    const std::string path = tx::Join(folder, journalName);
    const JournalFile read = ReadJournal(opened, folder, journalName);
    if (read.reading == Reading::Unreadable) {
        qWarning("Nie można odczytać dziennika zapisu %s; zostaje do następnej próby", Shown(path).c_str());
        outcome.unreadable = true;
        return;
    }
    if (read.reading == Reading::NoJournal) {
        // A journal is put in place whole, so this one is none of ours to follow (nor a file to read: a pipe,
        // say); what it may have meant goes with the other leftovers. A folder of that name stays.
        sf::Remove(path);
        return;
    }
    std::string why;
    const std::optional<std::vector<tx::Placed>> files = Place(folder, read.journal, isOurs, kinds, why);
    if (!files) {
        qWarning("Dziennik zapisu %s nie został wykonany: nazywa plik spoza zapamiętanych (%s)", Shown(path).c_str(),
                 Shown(why).c_str());
        KeepNamed(folder, read.journal, kept);
        return;
    }
    unsigned markers = (kinds.count(js::UndoMarkerName(journalName)) ? tx::kUndoMarker : tx::kNoMarker) |
                       (kinds.count(js::CommitMarkerName(journalName)) ? tx::kCommitMarker : tx::kNoMarker);
    // The third format goes forward only once committed; the older ones unless they turned to undo.
    bool undo = read.journal.format >= 3 ? !(markers & tx::kCommitMarker)
                                         : read.journal.direction == js::Direction::Undo || (markers & tx::kUndoMarker);
    // Going forward with no temporary file left (the save got past its last rename) needs no renames. A
    // recovery makes no temporary files, so one that the listing did not show is not there.
    const bool renamed = !undo && std::all_of(files->begin(), files->end(), [&](const tx::Placed& file) {
        return file.besides == folder ? kinds.count(file.temporary) == 0 : !sf::Exists(file.TemporaryPath());
    });
    if (renamed || Settle(folder, journalName, *files, read.journal.format, undo, markers))
        settled.push_back({journalName, *files, markers});
    else KeepUnfinished(folder, journalName, *files, kept, outcome);
}

// The journals whose files all hold their outcome go, once the folders are synced.
void Conclude(const std::string& folder, int folderFd, const std::vector<Settled>& settled, Kept& kept,
              RecoveryOutcome& outcome) {
    if (settled.empty()) return;
    std::set<std::string> folders;
    for (const Settled& journal : settled) folders.merge(tx::FoldersOf(folder, journal.files));
    const bool synced = tx::SyncFolders(folders);
    if (synced) tx::Step("synced folders");
    for (const Settled& journal : settled)
        if (!synced || !tx::RemoveFinished(folder, journal.journalName, journal.files, journal.markers, folderFd))
            KeepUnfinished(folder, journal.journalName, journal.files, kept, outcome);
    if (!synced) return;
    tx::SyncFolders(folders);
    tx::Step("synced folders");
}

// Whether `name` is a temporary file or backup of a file that a transaction writes, or of a journal.
bool IsLeftover(const std::string& name, const IsOurs& isOurs) {
    for (const std::string& file : js::LeftoverOf(name))
        if (isOurs(file) || js::IsJournalName(file)) return true;
    return false;
}

void RemoveLeftovers(const std::string& folder, const std::vector<Listed>& names, const IsOurs& isOurs,
                     const Kept& kept) {
    const std::optional<std::string> realFolder = tx::LinkDestination(folder);
    // Per folder that value files link into: the names of their targets there.
    std::map<std::string, std::unordered_set<std::string>> boundElsewhere;
    std::unordered_set<std::string> boundHere;
    for (const auto& [name, link] : names) {
        if (!link || !isOurs(name)) continue;  // never beside anything but a value file's own target
        const std::optional<std::string> destination = tx::LinkDestination(tx::Join(folder, name));
        if (!destination) continue;
        const std::string besides = sf::FolderOf(*destination);
        (realFolder && besides == *realFolder ? boundHere : boundElsewhere[besides]).insert(sf::NameOf(*destination));
    }
    // Only what was there to remove counts, so that a folder that lost nothing is not synced.
    auto remove = [&](const std::string& path) { return !kept.count(path) && ::unlink(path.c_str()) == 0; };

    bool removed = false;
    bool interrupted = false;  // a save left something here: then also beside the targets elsewhere
    for (const auto& [name, link] : names) {
        if (name.empty() || name[0] != '.') continue;
        const std::string path = tx::Join(folder, name);
        if (js::IsJournalName(name)) {
            interrupted = true;
            continue;
        }
        if (const std::optional<std::string> journal = js::JournalOfMarker(name)) {
            // Concluded journals take their markers along; one alone is left from a crash in between.
            if (!sf::Exists(tx::Join(folder, *journal))) removed |= remove(path);
            interrupted = true;
            continue;
        }
        bool ours = IsLeftover(name, isOurs);
        for (const std::string& file : js::LeftoverOf(name)) ours |= boundHere.count(file) > 0;
        if (ours) removed |= remove(path);
        interrupted |= ours;
    }
    if (removed) tx::SyncFolders({folder});

    // A save writes beside a target elsewhere only after its journal's temporary file stands here (see
    // ReserveJournal), so a folder without anything of ours here needs no listing of the others.
    if (!interrupted) return;
    for (const auto& [elsewhere, targets] : boundElsewhere) {
        bool removedThere = false;
        const std::optional<std::vector<Listed>> there = List(elsewhere);
        if (!there) continue;
        for (const auto& [name, link] : *there) {
            if (name.empty() || name[0] != '.') continue;
            for (const std::string& file : js::LeftoverOf(name)) {
                if (!targets.count(file)) continue;
                removedThere |= remove(tx::Join(elsewhere, name));
                break;
            }
        }
        if (removedThere) tx::SyncFolders({elsewhere});
    }
}

}  // namespace

namespace transaction {

RecoveryOutcome SettleLockedFolder(const std::string& dir, const IsOurs& isTransactionFile) {
    RecoveryOutcome outcome;
    const std::optional<std::vector<Listed>> names = List(dir);
    if (!names) {
        qWarning("Nie można przejrzeć folderu %s", Shown(dir).c_str());
        outcome.unreadable = true;
        return outcome;
    }
    Kept kept;
    if (AnyJournal(*names)) {
        const Kinds kinds = KindsOf(*names);
        const OpenFolder opened(dir);
        std::vector<Settled> settled;
        for (const auto& [name, link] : *names)
            if (js::IsJournalName(name)) Recover(dir, opened, name, isTransactionFile, kinds, kept, settled, outcome);
        Conclude(dir, opened.Fd(), settled, kept, outcome);
    }
    // A journal that could not be read may name any of them.
    if (!outcome.unreadable) RemoveLeftovers(dir, *names, isTransactionFile, kept);
    return outcome;
}

}  // namespace transaction

RecoveryOutcome FinishInterruptedWrites(const FolderItem& folder, const IsOurs& isTransactionFile,
                                        std::chrono::milliseconds patience) {
    RecoveryOutcome outcome;
    const std::string& dir = folder.Path();
    if (!folder.IsFolder()) return outcome;
    const FolderLock lock(dir, FolderLock::Kind::Exclusive, patience);
    if (!lock.Held()) {
        qWarning("Folder %s jest zajęty przez inny zapis: dokończenie przerwanego zapisu czeka do następnego uruchomienia",
                 Shown(dir).c_str());
        outcome.lockHeld = false;
        return outcome;
    }
    try {
        return tx::SettleLockedFolder(dir, isTransactionFile);
    } catch (const std::exception&) {
        // The next start tries again.
        outcome.unreadable = true;
    }
    return outcome;
}

RecoveryOutcome UnfinishedWrites(const FolderItem& folder, const IsOurs& isTransactionFile) {
    RecoveryOutcome outcome;
    const std::string& dir = folder.Path();
    if (!folder.IsFolder()) return outcome;
    try {
        // Usually there is none: then nothing of the listing is kept.
        const std::optional<bool> holdsJournal = HoldsJournal(dir);
        if (holdsJournal == false) return outcome;
        const std::optional<std::vector<Listed>> names = holdsJournal ? List(dir) : std::nullopt;
        if (!names) {
            outcome.unreadable = true;
            return outcome;
        }
        const Kinds kinds = KindsOf(*names);
        const OpenFolder opened(dir);
        for (const auto& [name, link] : *names) {
            if (!js::IsJournalName(name)) continue;
            const JournalFile read = ReadJournal(opened, dir, name);
            if (read.reading == Reading::Unreadable) outcome.unreadable = true;
            if (read.reading != Reading::Journal) continue;
            std::string why;
            if (const auto files = Place(dir, read.journal, isTransactionFile, kinds, why))
                for (const tx::Placed& file : *files) outcome.unfinished.insert(file.name);
        }
    } catch (const std::exception&) {
        outcome.unreadable = true;
    }
    return outcome;
}

}  // namespace framework
