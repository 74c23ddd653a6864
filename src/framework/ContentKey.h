#pragma once

#include "framework/Files.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace framework {

// Names a file's content: two 64-bit hashes of its bytes and their count. A file rewritten with other
// bytes gets another key, whatever its name, size or modification time. Fast enough to key every template
// before the first frame (several gigabytes a second); not meant to withstand a deliberate collision.
struct ContentKey {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint64_t size = 0;

    std::string Name() const;  // 48 hexadecimal digits, fit for a file name
    bool operator==(const ContentKey&) const = default;
};

ContentKey ContentKeyOf(std::string_view bytes);
// The key of a file's content, read through a small buffer; raises where FolderItem::ReadAll would.
ContentKey ContentKeyOfFile(const FolderItem& file, std::int64_t maxBytes);

// The 64-bit hash under the key (XXH64), for checksums of our own files too.
std::uint64_t Hash64(const void* data, std::size_t size, std::uint64_t seed);

}  // namespace framework
