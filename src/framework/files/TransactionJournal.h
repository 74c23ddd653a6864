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

// Forward: the transaction is finished by putting the rest in place. Undo: every former file goes back.
// A journal of the third format (the one written now) says "undo" and means it until its commit marker
// appears beside it: that one empty file, made and synced once every new file is in place, is the whole
// decision to keep the transaction, so a transaction cut short or failed at any earlier point is undone
// without any write after the failure. Journals of the second format (older versions) were written forward
// and turned to undo by an undo marker beside them; those of the first format wrote "undo" into themselves.
enum class Direction { Forward, Undo };

struct Journal {
    Direction direction = Direction::Undo;
    std::vector<Entry> entries;
    int format = 3;
};

// Always in the third format, which says "undo".
std::string Encode(const Journal& journal);
// None when the text is not a whole journal of any format (one of the third that says "forward" is none).
std::optional<Journal> Decode(const std::string& text);

// Names of our own making, each with a random part so that two saves never meet: ".<name>.<random>.tmp",
// ".<name>.<random>.former", ".<random>.journal" and its markers ".<random>.journal.commit" and (of the
// second format) ".<random>.journal.undo".
std::string TemporaryName(const std::string& fileName);
std::string BackupName(const std::string& fileName);
std::string JournalName();
std::string UndoMarkerName(const std::string& journalName);
std::string CommitMarkerName(const std::string& journalName);
bool IsJournalName(const std::string& name);
// The journal that `name` is a marker of (undo or commit), or none.
std::optional<std::string> JournalOfMarker(const std::string& name);
// The file names that `name` may be a temporary file or backup of (from now or from an earlier version,
// which kept backups as ".<name>.former"): none, one, or two when the name reads both ways.
std::vector<std::string> LeftoverOf(const std::string& name);
bool IsTemporaryNameFor(const std::string& name, const std::string& fileName);
bool IsBackupNameFor(const std::string& name, const std::string& fileName);

}  // namespace framework::journal
