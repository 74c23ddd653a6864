#pragma once

#include "framework/Files.h"

#include <functional>
#include <string>

namespace framework {

// Completes or undoes every transaction of the folder that a crash or a failure left unfinished, and
// removes whatever else such a transaction left. Holds the folder's lock meanwhile; when another holder
// keeps it, does nothing this time. Acts only on what is ours: the files a transaction may write (the
// names `isTransactionFile` accepts), the temporary files and backups named for them (beside a linked
// one's target: only those named for that target), and journals. A journal that names anything else is
// left alone (and reported in the log), and so is everything it names. What cannot be finished now stays
// with its journal for the next call. Reads only regular files, without ever waiting on one. Never raises.
void FinishInterruptedWrites(const FolderItem& folder, const std::function<bool(const std::string&)>& isTransactionFile);

}  // namespace framework
