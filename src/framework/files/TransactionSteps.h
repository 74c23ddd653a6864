#pragma once

#include "framework/files/TransactionJournal.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

// The steps that a save and the recovery at start share: putting a journal in place, committing it (or, for
// a journal of the second format, turning it to undo), finishing a transaction either way, and concluding
// it. Internal to the transaction's units.
namespace framework::transaction {

// Reports a step that changed the disk to the tests' hook.
void Step(const std::string& what);
bool Syncing();
bool Committing();

std::string Join(const std::string& folder, const std::string& name);
// Where a link leads, followed as a write through it would follow it: through every link to the final path,
// which need not exist yet (its folder must).
std::optional<std::string> LinkDestination(const std::string& link);
bool SameFile(const std::string& a, const std::string& b);

// An entry with the paths it stands for now.
struct Placed {
    std::string name;
    std::string target;   // the file replaced: in the folder, or where its link points
    std::string besides;  // the folder of the target, which holds the temporary file and the backup
    std::string temporary;
    std::string backup;   // empty when there was no former file

    std::string TemporaryPath() const { return Join(besides, temporary); }
    std::string BackupPath() const { return backup.empty() ? std::string() : Join(besides, backup); }
};

std::set<std::string> FoldersOf(const std::string& folder, const std::vector<Placed>& files);
// False when a folder could not be synced (or syncing is off: then true).
bool SyncFolders(const std::set<std::string>& folders);

// Written beside its place and renamed there, so a journal is either whole or absent; then `folders` (its
// own among them) are synced. Into `temporary` when given (an empty file of ours made earlier, see
// ReserveJournal). Raises IOException.
void PutJournal(const std::string& folder, const std::string& journalName, const journal::Journal& journal,
                const std::set<std::string>& folders, std::string temporary = {});
// The journal's temporary file, made empty before anything is written beside a link's target elsewhere and
// synced: while it stands, the recovery knows to look beside the targets. Gives its name; raises IOException.
std::string ReserveJournal(const std::string& folder, const std::string& journalName);
// Creates the undo marker of a journal of the second format and syncs the folder; false when that could not
// be done.
bool TurnToUndo(const std::string& folder, const std::string& journalName);

// The one write that keeps a transaction: its journal's commit marker made, and the folder synced.
enum class Commit {
    Done,       // made and synced: the transaction goes forward
    NotMade,    // no marker stands: the journal still means undo
    Withdrawn,  // made, but its sync failed, so it was removed again: the journal means undo, as before
    Standing,   // made, its sync failed, and it could not be removed: every start goes forward from here
};
Commit CommitJournal(const std::string& folder, const std::string& journalName);

// What still waits in a temporary file goes in place. False at the first rename that fails.
bool RollForward(const std::vector<Placed>& files);
// Every former file back, every new one gone. Safe to repeat; false when something could not be put back
// (then every backup stays for the next try).
bool RollBack(const std::vector<Placed>& files);
// The markers that a journal may have beside it.
enum Markers : unsigned { kNoMarker = 0, kUndoMarker = 1, kCommitMarker = 2, kAnyMarker = 3 };

// Once every file holds the outcome and the folders are synced: the journal goes, then its markers and the
// backups, which are leftovers once it is gone. False when the journal stays: then so does everything else.
// `markers`: those the journal may have; `folderFd`, when given, the folder opened (so that many removals
// need not each walk its path).
bool RemoveFinished(const std::string& folder, const std::string& journalName, const std::vector<Placed>& files,
                    unsigned markers = kAnyMarker, int folderFd = -1);
// Once every file holds the outcome: the folders synced, RemoveFinished, the folders synced again.
enum class Conclusion {
    NotSynced,    // nothing removed: the outcome may not be on disk yet
    JournalKept,  // on disk, but the journal (and so everything it names) stays for a later try
    Done,
};
Conclusion Conclude(const std::string& folder, const std::string& journalName, const std::vector<Placed>& files,
                    unsigned markers = kAnyMarker);
// Removes the temporary files and the backups of a transaction that never had its journal in place.
void Discard(const std::vector<Placed>& files);

}  // namespace framework::transaction
