/*
 * Computes XXH64 over bytes held in memory or streamed in pieces, and builds a ContentKey from two
 * such hashes with different seeds plus the byte count. StreamHash updates four 64-bit lanes for
 * each full 32-byte stripe and holds a partial stripe until more bytes arrive, so Hash64,
 * ContentKeyOf and ContentKeyOfFile give the same numbers for the same bytes. ContentKeyOfFile
 * feeds both hashes from a single read loop, so the file is read only once.
 */
#include "framework/ContentKey.h"

#include "framework/Exceptions.h"
#include "framework/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace framework {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;

// r must be 1 to 63: a shift by 64 is undefined; every call here passes 1 to 31.
std::uint64_t Rotl(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

// Little-endian reads, so a key names the same content on every machine.
std::uint64_t Read64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

std::uint32_t Read32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

std::uint64_t Round(std::uint64_t acc, std::uint64_t input) {
    acc += input * kPrime2;
    acc = Rotl(acc, 31);
    return acc * kPrime1;
}

std::uint64_t Merge(std::uint64_t acc, std::uint64_t value) {
    acc ^= Round(0, value);
    return acc * kPrime1 + kPrime4;
}

// XXH64 over bytes that arrive in pieces: the same result as hashing them in one go.
class StreamHash {
public:
    // The four lanes start from the seed as XXH64 prescribes; unsigned wrap-around is intended.
    explicit StreamHash(std::uint64_t seed)
        : seed_(seed), v1_(seed + kPrime1 + kPrime2), v2_(seed + kPrime2), v3_(seed), v4_(seed - kPrime1) {}

    void Add(const unsigned char* p, std::size_t size) {
        total_ += size;
        // A stripe begun by an earlier call is completed first: with 20 held and 40 added, 12
        // finish it, the remaining 28 are held.
        if (held_ > 0) {
            const std::size_t take = std::min(size, sizeof stripe_ - held_);
            std::memcpy(stripe_ + held_, p, take);
            held_ += take;
            p += take;
            size -= take;
            if (held_ < sizeof stripe_) return;
            Stripe(stripe_);
            held_ = 0;
        }
        // Whole stripes are hashed straight from the input; fewer than 32 leftover bytes are kept
        // for the next call or for Digest.
        for (; size >= 32; p += 32, size -= 32) Stripe(p);
        std::memcpy(stripe_, p, size);
        held_ = size;
    }

    std::uint64_t Digest() const {
        std::uint64_t h;
        // Below 32 bytes in total no stripe ever ran, so the lanes are skipped and the seed alone
        // starts the hash.
        if (total_ >= 32) {
            h = Rotl(v1_, 1) + Rotl(v2_, 7) + Rotl(v3_, 12) + Rotl(v4_, 18);
            h = Merge(h, v1_);
            h = Merge(h, v2_);
            h = Merge(h, v3_);
            h = Merge(h, v4_);
        } else {
            h = seed_ + kPrime5;
        }
        h += total_;
        const unsigned char* p = stripe_;
        const unsigned char* const end = stripe_ + held_;
        // The held tail is taken 8, then 4, then 1 byte at a time: 13 held bytes give one 8-byte,
        // one 4-byte and one single-byte step.
        for (; p + 8 <= end; p += 8) {
            h ^= Round(0, Read64(p));
            h = Rotl(h, 27) * kPrime1 + kPrime4;
        }
        if (p + 4 <= end) {
            h ^= static_cast<std::uint64_t>(Read32(p)) * kPrime1;
            h = Rotl(h, 23) * kPrime2 + kPrime3;
            p += 4;
        }
        for (; p < end; ++p) {
            h ^= (*p) * kPrime5;
            h = Rotl(h, 11) * kPrime1;
        }
        h ^= h >> 33;
        h *= kPrime2;
        h ^= h >> 29;
        h *= kPrime3;
        h ^= h >> 32;
        return h;
    }

private:
    void Stripe(const unsigned char* p) {
        v1_ = Round(v1_, Read64(p));
        v2_ = Round(v2_, Read64(p + 8));
        v3_ = Round(v3_, Read64(p + 16));
        v4_ = Round(v4_, Read64(p + 24));
    }

    std::uint64_t seed_, v1_, v2_, v3_, v4_;
    std::uint64_t total_ = 0;
    unsigned char stripe_[32];
    std::size_t held_ = 0;
};

// The second hash's seed differs from the first's 0, so the key carries two different hashes of
// the same bytes.
constexpr std::uint64_t kSecondSeed = 0x676c696d62617264ULL;

}  // namespace

std::uint64_t Hash64(const void* data, std::size_t size, std::uint64_t seed) {
    StreamHash hash(seed);
    hash.Add(static_cast<const unsigned char*>(data), size);
    return hash.Digest();
}

ContentKey ContentKeyOf(std::string_view bytes) {
    return {Hash64(bytes.data(), bytes.size(), 0), Hash64(bytes.data(), bytes.size(), kSecondSeed), bytes.size()};
}

ContentKey ContentKeyOfFile(const FolderItem& file, std::int64_t maxBytes) {
    QFile in;
    OpenRegularFile(in, file.Path(), QIODevice::Unbuffered);
    // One small buffer, reused: the file passes through the processor's cache, never whole into memory.
    static thread_local std::vector<unsigned char> piece(256 * 1024);
    StreamHash first(0), second(kSecondSeed);
    std::int64_t total = 0;
    for (qint64 count; (count = in.read(reinterpret_cast<char*>(piece.data()), qint64(piece.size()))) != 0;) {
        if (count < 0)
            throw IOException("Nie można odczytać pliku " + file.Path() + ": " + in.errorString().toStdString(),
                              in.error());
        total += count;
        // The check follows the addition: a file of exactly maxBytes passes, one byte more fails
        // before that piece is hashed.
        if (total > maxBytes) throw IOException("Plik jest za duży: " + file.Path());
        first.Add(piece.data(), static_cast<std::size_t>(count));
        second.Add(piece.data(), static_cast<std::size_t>(count));
    }
    return {first.Digest(), second.Digest(), static_cast<std::uint64_t>(total)};
}

std::string ContentKey::Name() const {
    // Three 16-digit hexadecimal numbers plus the terminating zero make 49.
    char text[49];
    std::snprintf(text, sizeof text, "%016llx%016llx%016llx", static_cast<unsigned long long>(first),
                  static_cast<unsigned long long>(second), static_cast<unsigned long long>(size));
    return text;
}

}  // namespace framework
