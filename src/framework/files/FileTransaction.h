#pragma once

#include "framework/files/Files.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framework {

// Each file's name in the folder and its new contents (which the caller keeps alive for the call).
using FileContents = std::vector<std::pair<std::string, std::string_view>>;

// Writes several files of one folder as one transaction: whatever moment a crash or a power loss cuts it
// short, the next FinishInterruptedWrites (TransactionRecovery.h) leaves every file with its new contents
// or every file with its former contents. The folder is locked for the whole write (FolderLock), so that
// two writers never mix; a lock that stays taken fails the write. A file that exists but is read-only (by
// its permission bits), or is no plain file, makes the whole write fail before anything changes; any later
// failure puts every former file back, or leaves the transaction for the next FinishInterruptedWrites to
// undo. A replaced file keeps its mode, a new one gets the mode of any new file, and a file that is a
// symbolic link is written where the link points (the link stays). Returns only when every new file is in
// place and synced and the write's one last mark, which decides that it is kept, is made; raises
// IOException otherwise, and then the former files are back or will be put back by the next
// FinishInterruptedWrites, even when nothing more could be written after the failure.
// Before anything of its own, under the same lock, the write finishes or undoes whatever an earlier write
// left unfinished in the folder, exactly as FinishInterruptedWrites does with `isTransactionFile`: a write
// never goes past a journal, which a later recovery would replay over it. When that cannot be done (a
// journal stays, or cannot be read), the write raises IOException before anything of its own changes.
void WriteFilesAtomically(const FolderItem& folder, const FileContents& files,
                          const std::function<bool(const std::string&)>& isTransactionFile);

namespace transaction_testing {
// Called after every step of a transaction that changes the disk, with a short description of it (the
// tests stop a save there). Never set by the program.
void SetStepHook(std::function<void(const std::string& step)> hook);
// Off only to measure what syncing costs.
void SetSyncing(bool on);
// Off only to measure what the commit step costs: the write then runs its steps as before that step (the
// folders synced once more before the journal goes in place, and no commit mark).
void SetCommitting(bool on);
}  // namespace transaction_testing

}  // namespace framework
