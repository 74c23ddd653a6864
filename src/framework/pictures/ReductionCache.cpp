#include "framework/pictures/ReductionCache.h"

#include "framework/files/Files.h"
#include "framework/files/UserFolders.h"

#include "framework/Exceptions.h"
#include "framework/files/RegularFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace framework {

namespace {

// Entry: Header, then per reduction a Record and its packed pixels, then the checksum of everything
// before it. Native byte order: the cache never leaves this machine.
constexpr char kMagic[8] = {'G', 'L', 'M', 'B', 'R', 'E', 'D', '\n'};
constexpr std::uint32_t kVersion = 4;  // raise when the reductions or the keys would come out differently
constexpr std::uint32_t kMaxReductions = 4;
constexpr int kMaxSide = 16384;
constexpr std::uint64_t kChecksumSeed = 0x5245445543455321ULL;

struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t count;
    std::uint64_t keyHigh, keyLow, keySize;
    std::int64_t width, height;
};

struct Record {
    std::int32_t width, height;
    double pixelRatio;
    std::uint64_t packedBytes;
};

QMutex storeMutex;
std::atomic<std::int64_t> maxBytes{256LL * 1024 * 1024};  // workers store side by side; the size bound is kept by one of them at a time

QString EntryPath(const ContentKey& key) {
    return ReductionCache::Folder() + "/" + QString::fromStdString(key.Name()) + ".reductions";
}

bool ReadExactly(QFile& file, void* into, qint64 size, std::uint64_t& checksum) {
    if (file.read(static_cast<char*>(into), size) != size) return false;
    checksum = Hash64(into, static_cast<std::size_t>(size), checksum);
    return true;
}

bool WriteAll(QSaveFile& file, const void* data, qint64 size, std::uint64_t& checksum) {
    checksum = Hash64(data, static_cast<std::size_t>(size), checksum);
    return file.write(static_cast<const char*>(data), size) == size;
}

// Oldest first past the bound; the entry just written stays.
void KeepWithinBound(const QString& kept) {
    QDir folder(ReductionCache::Folder());
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Time);  // newest first
    std::int64_t total = 0;
    for (const QFileInfo& entry : entries) {
        total += entry.size();
        if (total > ReductionCache::MaxBytes() && entry.absoluteFilePath() != kept)
            QFile::remove(entry.absoluteFilePath());
    }
}

}  // namespace

std::int64_t ReductionCache::MaxBytes() {
    return maxBytes.load();
}

void ReductionCache::SetMaxBytes(std::int64_t bytes) {
    maxBytes.store(bytes);
}

QString ReductionCache::Folder() {
    // The application's own folder in the cache, as Qt would name it, built on the cache folder's bytes.
    std::string folder = CacheFolder().Path();
    for (const QString& part : {QCoreApplication::organizationName(), QCoreApplication::applicationName()})
        if (!part.isEmpty()) folder += "/" + QFile::encodeName(part).toStdString();
    folder += "/reductions";
    // Qt's file classes name files by text: a folder whose name text cannot hold has no cache, rather than
    // one in a look-alike folder beside it.
    return NamedByText(folder) ? QFile::decodeName(QByteArray::fromStdString(folder)) : QString();
}

ReducedPicturePtr ReductionCache::Find(const ContentKey& key) {
    if (Folder().isEmpty()) return nullptr;
    QFile file;
    try {
        OpenRegularFile(file, EntryPath(key).toStdString());
    } catch (const IOException&) {
        return nullptr;  // missing, or not a file of ours
    }
    std::uint64_t checksum = kChecksumSeed;
    Header header{};
    if (!ReadExactly(file, &header, sizeof header, checksum)) return nullptr;
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion) return nullptr;
    if (header.keyHigh != key.high || header.keyLow != key.low || header.keySize != key.size) return nullptr;
    if (header.count < 1 || header.count > kMaxReductions || header.width <= 0 || header.height <= 0) return nullptr;

    std::vector<ReducedPicture::Packed> reductions;
    qint64 expected = qint64(sizeof header) + qint64(sizeof checksum);
    for (std::uint32_t i = 0; i < header.count; ++i) {
        Record record{};
        if (!ReadExactly(file, &record, sizeof record, checksum)) return nullptr;
        if (record.width < 1 || record.height < 1 || record.width > kMaxSide || record.height > kMaxSide ||
            !std::isfinite(record.pixelRatio) || record.pixelRatio <= 0 || record.pixelRatio > 16 ||
            record.packedBytes > std::uint64_t(file.size()))
            return nullptr;
        const auto bytes = static_cast<qint64>(record.packedBytes);
        expected += qint64(sizeof record) + bytes;
        if (expected > file.size()) return nullptr;  // cut short: no allocation for bytes that are not there
        QByteArray packed(bytes, Qt::Uninitialized);
        if (!ReadExactly(file, packed.data(), bytes, checksum)) return nullptr;
        reductions.push_back({QSize(record.width, record.height), record.pixelRatio, std::move(packed)});
    }
    std::uint64_t stored = 0;
    if (expected != file.size() || file.read(reinterpret_cast<char*>(&stored), sizeof stored) != sizeof stored ||
        stored != checksum)
        return nullptr;
    // Recently used entries are the last to go when the cache is trimmed.
    file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return std::make_shared<const ReducedPicture>(static_cast<std::int64_t>(header.width),
                                                  static_cast<std::int64_t>(header.height), std::move(reductions));
}

void ReductionCache::Store(const ContentKey& key, const ReducedPicture& picture) {
    const std::vector<ReducedPicture::Packed>& reductions = picture.PackedReductions();
    if (picture.WholePicture() || reductions.empty() || reductions.size() > kMaxReductions) return;
    QMutexLocker lock(&storeMutex);
    if (Folder().isEmpty() || !QDir().mkpath(Folder())) return;
    const QString path = EntryPath(key);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    std::uint64_t checksum = kChecksumSeed;
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.count = static_cast<std::uint32_t>(reductions.size());
    header.keyHigh = key.high;
    header.keyLow = key.low;
    header.keySize = key.size;
    header.width = picture.Width();
    header.height = picture.Height();
    bool ok = WriteAll(file, &header, sizeof header, checksum);
    for (const ReducedPicture::Packed& packed : reductions) {
        const Record record{packed.size.width(), packed.size.height(), packed.pixelRatio,
                            static_cast<std::uint64_t>(packed.bytes.size())};
        ok = ok && WriteAll(file, &record, sizeof record, checksum) &&
             WriteAll(file, packed.bytes.constData(), packed.bytes.size(), checksum);
    }
    ok = ok && file.write(reinterpret_cast<const char*>(&checksum), sizeof checksum) == sizeof checksum;
    if (!ok) {
        file.cancelWriting();
        return;
    }
    if (file.commit()) KeepWithinBound(QFileInfo(path).absoluteFilePath());
}

}  // namespace framework
