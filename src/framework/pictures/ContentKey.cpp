/*
 * Keys content by a 128-bit XXH3 hash plus its byte count, either from bytes in memory or from a
 * file streamed in one pass through a reused thread-local buffer; Name turns a key into
 * fixed-width hex, and Hash64 gives a seeded 64-bit hash.
 */
#include "framework/pictures/ContentKey.h"

#include "framework/Exceptions.h"
#include "framework/files/RegularFile.h"

#include <QFile>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include <xxhash.h>

namespace framework {

namespace {

// The high half goes first, then the low half, then the byte count; Name prints them in that
// order.
ContentKey KeyOf(XXH128_hash_t hash, std::uint64_t size) {
    return {static_cast<std::uint64_t>(hash.high64), static_cast<std::uint64_t>(hash.low64), size};
}

// Lets unique_ptr free the streaming state on every exit, throws included.
struct FreeState {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

}  // namespace

std::uint64_t Hash64(const void* data, std::size_t size, std::uint64_t seed) {
    return XXH3_64bits_withSeed(data, size, seed);
}

ContentKey ContentKeyOf(std::string_view bytes) {
    return KeyOf(XXH3_128bits(bytes.data(), bytes.size()), bytes.size());
}

ContentKey ContentKeyOfFile(const FolderItem& file, std::int64_t maxBytes) {
    QFile in;
    OpenRegularFile(in, file.Path(), QIODevice::Unbuffered);
    const std::unique_ptr<XXH3_state_t, FreeState> state(XXH3_createState());
    // A missing state or failed reset is reported as out of memory.
    if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) throw std::bad_alloc();
    // One small buffer, reused: the file passes through the processor's cache, never whole into memory.
    static thread_local std::vector<char> piece(256 * 1024);
    std::int64_t total = 0;
    for (qint64 count; (count = in.read(piece.data(), qint64(piece.size()))) != 0;) {
        if (count < 0)
            throw IOException("Nie można odczytać pliku " + file.Path() + ": " + in.errorString().toStdString(),
                              in.error());
        total += count;
        // Checked before hashing the piece: a file of exactly maxBytes passes, one byte more
        // throws.
        if (total > maxBytes) throw IOException("Plik jest za duży: " + file.Path());
        XXH3_128bits_update(state.get(), piece.data(), static_cast<std::size_t>(count));
    }
    return KeyOf(XXH3_128bits_digest(state.get()), static_cast<std::uint64_t>(total));
}

std::string ContentKey::Name() const {
    // 48 digits plus the terminating null; each field pads to 16, so size 5 prints as fifteen
    // zeros then 5.
    char text[49];
    std::snprintf(text, sizeof text, "%016llx%016llx%016llx", static_cast<unsigned long long>(high),
                  static_cast<unsigned long long>(low), static_cast<unsigned long long>(size));
    return text;
}

}  // namespace framework
