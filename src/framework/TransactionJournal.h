#pragma once

#include <optional>
#include <string>
#include <vector>

namespace framework::journal {

// One file of a transaction. The new contents wait in `temporary`, the former file (when there was one) is
// kept as the hard link `backup`; both lie beside the file they stand for: in the transaction's folder, or,
// when `name` is a symbolic link, beside where it points. Only names relative to the folder are kept, so
// a moved or remounted folder is recovered like any other.
struct Entry {
    std::string name;           // the file's name in the transaction's folder
    bool linked = false;        // whether that name is a symbolic link, reached through the link itself
    std::string temporary;      // name beside the target
    std::string backup;         // name beside the target; empty when the file did not exist
    std::string formerTarget;   // journals of the first format named the target by its absolute path
};

// Forward: every temporary file is complete, so the transaction is finished by putting the rest in place.
// Undo: the transaction failed, so every former file goes back. A journal is written once, forward; its
// transaction turns to undo when its undo marker appears beside it (a new empty file, so that turning needs
// no rename: a folder whose renames fail can still be undone). Journals of the first format wrote "undo"
// into themselves.
enum class Direction { Forward, Undo };

struct Journal {
    Direction direction = Direction::Forward;
    std::vector<Entry> entries;
    int format = 2;
};

std::string Encode(const Journal& journal);
// None when the text is not a whole journal of either format.
std::optional<Journal> Decode(const std::string& text);

// Names of our own making, each with a random part so that two saves never meet: ".<name>.<random>.tmp",
// ".<name>.<random>.former", ".<random>.journal" and its marker ".<random>.journal.undo".
std::string TemporaryName(const std::string& fileName);
std::string BackupName(const std::string& fileName);
std::string JournalName();
std::string UndoMarkerName(const std::string& journalName);
bool IsJournalName(const std::string& name);
bool IsUndoMarkerName(const std::string& name);
// The file names that `name` may be a temporary file or backup of (from now or from an earlier version,
// which kept backups as ".<name>.former"): none, one, or two when the name reads both ways.
std::vector<std::string> LeftoverOf(const std::string& name);
bool IsTemporaryNameFor(const std::string& name, const std::string& fileName);
bool IsBackupNameFor(const std::string& name, const std::string& fileName);

}  // namespace framework::journal
