#pragma once

#include "framework/Files.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace framework {

// Writes several files of one folder as one transaction: whatever moment a crash or a power loss cuts it
// short, the next FinishInterruptedWrites leaves every file with its new contents or every file with its
// former contents. A file that exists but is read-only (by its permission bits), or is no plain file, makes
// the whole write fail before anything changes; any later failure puts every former file back. A replaced
// file keeps its mode, a new one gets the mode of any new file, and a file that is a symbolic link is
// written where the link points (the link stays). Raises IOException; nothing of ours is left behind.
void WriteFilesAtomically(const FolderItem& folder, const std::vector<std::pair<std::string, std::string>>& files);

// Completes or undoes a transaction of the folder that a crash cut short, and removes whatever else such a
// crash left of ours. Never raises: what cannot be done now is tried again by the next call.
void FinishInterruptedWrites(const FolderItem& folder);

namespace transaction_testing {
// Called after every step of a transaction that changes the disk, with a short description of it (the
// tests stop a save there). Never set by the program.
void SetStepHook(std::function<void(const std::string& step)> hook);
// Off only to measure what syncing costs.
void SetSyncing(bool on);
}  // namespace transaction_testing

}  // namespace framework
