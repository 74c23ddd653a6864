#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Plain file operations on paths, with the syncing that makes a rename survive a crash or a power loss.
// POSIX only: the program writes its transactions on Linux and macOS.
namespace framework::synced {

// Creates a file that must not exist yet, with `bytes` as its whole contents, and syncs it when asked.
// mode < 0: the mode of any new file (0666 less the umask); otherwise exactly that mode. A file left half
// written is removed again. Raises IOException.
void WriteNewFile(const std::string& path, std::string_view bytes, int mode, bool sync);
// Writes `bytes` as the whole contents of an empty file of ours that exists already, and syncs it when
// asked. Raises IOException.
void FillFile(const std::string& path, std::string_view bytes, bool sync);
// Raises IOException.
void SyncFolder(const std::string& path);

// What lstat says; none of these follows a link unless it says so.
bool Exists(const std::string& path);
bool IsSymLink(const std::string& path);

// Each returns 0 or the error number. A missing file counts as removed.
int Remove(const std::string& path);
int Rename(const std::string& from, const std::string& to);
int Link(const std::string& existing, const std::string& newName);

std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string ErrorText(int errorNumber);

}  // namespace framework::synced
