#pragma once

#include <optional>
#include <string>
#include <vector>

namespace framework::journal {

// One file of a transaction. The new contents wait in `temporary`, the former file (when there was one) is
// kept as the hard link `backup`; both lie beside the file they stand for.
struct Entry {
    std::string name;        // the file's name in the transaction's folder
    std::string target;      // the file actually replaced: the folder's own file, or where its link points
    std::string temporary;   // name inside the target's folder
    std::string backup;      // name inside the target's folder; empty when the file did not exist
};

// Forward: every temporary file is complete, so the transaction is finished by putting the rest in place.
// Undo: the transaction failed, so every former file goes back.
enum class Direction { Forward, Undo };

struct Journal {
    Direction direction = Direction::Forward;
    std::vector<Entry> entries;
};

std::string Encode(const Journal& journal);
// None when the text is not a whole journal.
std::optional<Journal> Decode(const std::string& text);

// Names of our own making, each with a random part so that two saves never meet: ".<name>.<random>.tmp",
// ".<name>.<random>.former" and ".<random>.journal".
std::string TemporaryName(const std::string& fileName);
std::string BackupName(const std::string& fileName);
std::string JournalName();
bool IsJournalName(const std::string& name);
// Whether `name` is a temporary file or a backup of ours (from now or from an earlier version); with
// `fileName`, only one that stands for that file.
bool IsLeftoverName(const std::string& name);
bool IsLeftoverNameFor(const std::string& name, const std::string& fileName);

}  // namespace framework::journal
