#pragma once

#include "framework/files/Files.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace framework {

// Names a file's content: a 128-bit hash of its bytes (XXH3, from libxxhash) and their count. A file
// rewritten with other bytes gets another key, whatever its name, size or modification time. Fast enough
// to key every template before the first frame; not meant to withstand a deliberate collision.
struct ContentKey {
    std::uint64_t high = 0;  // the two halves of the hash
    std::uint64_t low = 0;
    std::uint64_t size = 0;

    std::string Name() const;  // 48 hexadecimal digits (hash, then size), fit for a file name
    bool operator==(const ContentKey&) const = default;
};

ContentKey ContentKeyOf(std::string_view bytes);
// The key of a file's content, read through a small buffer in one pass; raises where FolderItem::ReadAll
// would.
ContentKey ContentKeyOfFile(const FolderItem& file, std::int64_t maxBytes);

// A 64-bit hash (XXH3) for checksums of our own files; chain pieces by passing the last result as seed.
std::uint64_t Hash64(const void* data, std::size_t size, std::uint64_t seed);

}  // namespace framework
