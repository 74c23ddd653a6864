#include "framework/TransactionRecovery.h"

#include "framework/Exceptions.h"
#include "framework/FolderLock.h"
#include "framework/SyncedFiles.h"
#include "framework/TransactionJournal.h"
#include "framework/TransactionSteps.h"

#include <QtGlobal>

#include <dirent.h>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

// The recovery at start, in one listing of the folder: every journal is followed (forward, or back when it
// turned to undo), then the leftovers of ours go. A journal is followed only when every name in it is one
// a transaction of this folder writes, reached the way a save would reach it now; so a moved folder
// recovers, and no journal can make us rename or remove anything else.

namespace framework {

namespace js = journal;
namespace sf = synced;
namespace tx = transaction;

namespace {

constexpr std::int64_t kMaxJournalBytes = 16 * 1024 * 1024;

using IsOurs = std::function<bool(const std::string&)>;

struct Listed {
    std::string name;
    bool link;
};

// The names in a folder, each with whether it is a symbolic link (as the listing says, without a stat each
// where the file system tells the type).
std::vector<Listed> List(const std::string& folder) {
    std::vector<Listed> names;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const bool link = entry->d_type == DT_UNKNOWN ? sf::IsSymLink(tx::Join(folder, name)) : entry->d_type == DT_LNK;
        names.push_back({name, link});
    }
    ::closedir(listing);
    return names;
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
                                             std::string& why) {
    std::vector<tx::Placed> placed;
    std::set<std::string> names;
    for (const js::Entry& entry : journal.entries) {
        why = entry.name;
        if (!isOurs(entry.name) || !names.insert(entry.name).second) return std::nullopt;
        const std::string own = tx::Join(folder, entry.name);
        const bool linked = sf::IsSymLink(own);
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

// Finishes one transaction; true when its journal is gone.
bool Finish(const std::string& folder, const std::string& journalName, const std::vector<tx::Placed>& files, bool undo) {
    if (!undo && !tx::RollForward(files)) {
        // A file that cannot be put in place now: the former ones go back instead.
        if (!tx::TurnToUndo(folder, journalName)) return false;
        undo = true;
    }
    if (undo && !tx::RollBack(files)) return false;
    return tx::Conclude(folder, journalName, files);
}

void Recover(const std::string& folder, const std::string& journalName, const IsOurs& isOurs, Kept& kept,
             RecoveryOutcome& outcome) {
    const std::string path = tx::Join(folder, journalName);
    std::optional<js::Journal> journal;
    try {
        journal = js::Decode(FolderItem(path).ReadAll(kMaxJournalBytes));
    } catch (const IOException&) {
    }
    if (!journal) {
        // A journal is put in place whole, so this one is none of ours to follow (nor a file to read: a pipe,
        // say); what it may have meant goes with the other leftovers.
        sf::Remove(path);
        return;
    }
    std::string why;
    const std::optional<std::vector<tx::Placed>> files = Place(folder, *journal, isOurs, why);
    if (!files) {
        qWarning("Dziennik zapisu %s nie został wykonany: nazywa plik spoza zapamiętanych (%s)", path.c_str(), why.c_str());
        KeepNamed(folder, *journal, kept);
        return;
    }
    const bool undo =
        journal->direction == js::Direction::Undo || sf::Exists(tx::Join(folder, js::UndoMarkerName(journalName)));
    if (!Finish(folder, journalName, *files, undo)) {
        qWarning("Zapisu z dziennika %s nie udało się teraz dokończyć; następne uruchomienie spróbuje znowu", path.c_str());
        Keep(kept, *files);
        for (const tx::Placed& file : *files) outcome.unfinished.insert(file.name);
    }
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
    auto remove = [&](const std::string& path) { return !kept.count(path) && sf::Remove(path) == 0; };

    bool removed = false;
    bool interrupted = false;  // a save left something here: then also beside the targets elsewhere
    for (const auto& [name, link] : names) {
        if (name.empty() || name[0] != '.') continue;
        const std::string path = tx::Join(folder, name);
        if (js::IsJournalName(name)) {
            interrupted = true;
            continue;
        }
        if (js::IsUndoMarkerName(name)) {
            // Concluded journals take their marker along; one alone is left from a crash in between.
            if (!sf::Exists(path.substr(0, path.size() - 5))) removed |= remove(path);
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
        for (const auto& [name, link] : List(elsewhere)) {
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

RecoveryOutcome FinishInterruptedWrites(const FolderItem& folder, const IsOurs& isTransactionFile,
                                        std::chrono::milliseconds patience) {
    RecoveryOutcome outcome;
    const std::string& dir = folder.Path();
    if (!folder.IsFolder()) return outcome;
    const FolderLock lock(dir, FolderLock::Kind::Exclusive, patience);
    if (!lock.Held()) {
        qWarning("Folder %s jest zajęty przez inny zapis: dokończenie przerwanego zapisu czeka do następnego uruchomienia",
                 dir.c_str());
        outcome.lockHeld = false;
        return outcome;
    }
    try {
        const std::vector<Listed> names = List(dir);
        Kept kept;
        for (const auto& [name, link] : names)
            if (js::IsJournalName(name)) Recover(dir, name, isTransactionFile, kept, outcome);
        RemoveLeftovers(dir, names, isTransactionFile, kept);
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
        for (const auto& [name, link] : List(dir)) {
            if (!js::IsJournalName(name)) continue;
            std::optional<js::Journal> journal;
            try {
                journal = js::Decode(FolderItem(tx::Join(dir, name)).ReadAll(kMaxJournalBytes));
            } catch (const IOException&) {
                outcome.unreadable = true;
                continue;
            }
            if (!journal) continue;
            std::string why;
            if (const auto files = Place(dir, *journal, isTransactionFile, why))
                for (const tx::Placed& file : *files) outcome.unfinished.insert(file.name);
        }
    } catch (const std::exception&) {
        outcome.unreadable = true;
    }
    return outcome;
}

}  // namespace framework
