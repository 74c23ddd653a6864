#pragma once

#include "framework/files/Files.h"

#include "framework/files/FolderLock.h"

#include <chrono>
#include <functional>
#include <set>
#include <string>

namespace framework {

// Completes or undoes every transaction of the folder that a crash or a failure left unfinished, and
// removes whatever else such a transaction left (nothing at all while a journal cannot be read: its
// leftovers cannot be told from the others). Holds the folder's lock meanwhile; when another holder
// keeps it, does nothing this time. Acts only on what is ours: the files a transaction may write (the
// names `isTransactionFile` accepts), the temporary files and backups named for them (beside a linked
// one's target: only those named for that target), and journals. A journal that names anything else is
// left alone (and reported in the log), and so is everything it names. What cannot be finished now stays
// with its journal for the next call, and so does a journal that cannot be read. Reads only regular files,
// without ever waiting on one, and no journal larger than any a save writes. Never raises.
struct RecoveryOutcome {
    bool lockHeld = true;               // false: another holder kept the lock for the whole wait; nothing done
    bool unreadable = false;            // a journal could not be read: it is kept, and what it names is unknown
    std::set<std::string> unfinished;   // names in the folder that a journal kept for a later try still names

    // Nothing of ours is left half done: a save may go ahead, and every layout may be read.
    bool Settled() const { return lockHeld && !unreadable && unfinished.empty(); }
    // Whether a file of the folder may still be left half done.
    bool MayBeUnfinished(const std::string& name) const { return !lockHeld || unreadable || unfinished.count(name) > 0; }
};

RecoveryOutcome FinishInterruptedWrites(const FolderItem& folder,
                                        const std::function<bool(const std::string&)>& isTransactionFile,
                                        std::chrono::milliseconds patience = FolderLock::kPatience);

// For a reader that holds the folder's lock (shared or exclusive): the transactions left unfinished in the
// folder, as FinishInterruptedWrites would report them, without changing anything. Under the lock no save
// is running, so every journal found is one that a later recovery must finish.
RecoveryOutcome UnfinishedWrites(const FolderItem& folder, const std::function<bool(const std::string&)>& isTransactionFile);

namespace transaction {
// FinishInterruptedWrites for a caller that holds the folder's exclusive lock already (a save, before it
// writes: a lock taken twice in one process would be the same lock). May raise std::bad_alloc.
RecoveryOutcome SettleLockedFolder(const std::string& folder, const std::function<bool(const std::string&)>& isTransactionFile);
}  // namespace transaction

}  // namespace framework
