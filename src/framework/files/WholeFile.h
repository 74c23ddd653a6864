#pragma once

#include <string>
#include <string_view>

namespace framework {

// Writes `bytes` as the whole file at `path` (its bytes, as the system names it): under a name of its own
// beside it, synced, then renamed to it, so the path holds the whole new file or what it held before. With
// `replace`, a file there is replaced; without, the new file goes only where no file is, also against one
// made there at the very moment: false then, and nothing of ours is left behind. Raises IOException.
bool WriteWholeFile(const std::string& path, std::string_view bytes, bool replace);

}  // namespace framework
