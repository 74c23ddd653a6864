#pragma once

#include "framework/files/Files.h"

#include <optional>

namespace framework {

// The user's folders (XDG user folders on Linux), as the system names them, bytes unchanged: read from
// user-dirs.dirs, else ~/Documents and ~/Desktop. Never none on Linux.
std::optional<FolderItem> DocumentsFolder();
std::optional<FolderItem> DesktopFolder();
// $XDG_CACHE_HOME, else ~/.cache.
FolderItem CacheFolder();

}  // namespace framework
