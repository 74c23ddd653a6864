#include "framework/pictures/Picture.h"

#include "framework/Exceptions.h"
#include "framework/files/RegularFile.h"
#include "framework/files/WholeFile.h"
#include "framework/pictures/JpegDecoder.h"
#include "framework/pictures/PictureHeader.h"
#include "framework/pictures/PictureWorkProbe.h"
#include "framework/pictures/PngDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>

#include <map>

namespace framework {

namespace {

// Qt takes 0..100 here and maps it onto zlib's 0..9; 67 is zlib's level 6, most of the size gain of 9 at a
// fraction of its time. (The quality value would map 100 to no compression at all.)
constexpr int kPngCompression = 67;

// The most any one picture may reserve while it is decoded and held, decoder buffers included.
constexpr int kAllocationLimitMB = 256;
constexpr std::int64_t kAllocationLimitBytes = std::int64_t{kAllocationLimitMB} * 1024 * 1024;

// The one decoder policy: PNG or JPEG judged by content, refused when its header announces more than the
// limit (in memory, or in scans to decode), and never a throw (an allocation that fails all the same is no
// picture too).
DecodedPicture DecodeDevice(QIODevice& device) noexcept {
    try {
        static const bool limited = (QImageReader::setAllocationLimit(kAllocationLimitMB), true);
        (void)limited;
        const PictureHeader header = InspectPictureHeader(device);
        if (header.kind == PictureKind::None) return {};
        if (header.decodeBytes > kAllocationLimitBytes || header.scans > kMaxJpegScans)
            return {nullptr, PictureRefusal::TooLarge};
        // A JPEG comes out upright: turned while it is decoded, as its header's orientation says.
        QImage image = header.kind == PictureKind::Png ? DecodePng(device) : DecodeJpeg(device, header.orientation);
        if (image.isNull()) return {};
        auto picture = std::make_shared<Picture>(std::move(image));
        // A picture of another size than its header said was never weighed.
        if (picture->Image().isNull() || picture->Width() != header.width || picture->Height() != header.height)
            return {};
        picture_testing::NoteWork(picture_testing::PictureWork::Decode, picture->Width(), picture->Height());
        return {std::move(picture), PictureRefusal::None};
    } catch (...) {
        return {};
    }
}

QMutex bundleCountMutex;
std::map<std::string, int>& BundleCounts() {
    // Never destroyed: a worker may still open a bundled picture while the process ends.
    static auto* const counts = new std::map<std::string, int>;
    return *counts;
}

bool EncodePng(const QImage& image, QIODevice& device) {
    QImageWriter writer(&device, "png");
    writer.setCompression(kPngCompression);
    const bool written = writer.write(image);
    picture_testing::NoteWork(picture_testing::PictureWork::Encode, image.width(), image.height());
    return written;
}

void CheckFormat(int format, int quality) {
    if (format != kPictureFormatPNG) throw UnsupportedFormatException("Nieobsługiwany format obrazu");
    if (quality < -1 || quality > 100) throw OutOfBoundsException("Jakość obrazu poza zakresem 0..100");
}

}  // namespace

Picture::Picture(QImage image)
    : image_(image.format() == QImage::Format_ARGB32_Premultiplied
                 ? std::move(image)
                 : std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied)) {}  // in place where it can

PicturePtr Picture::New(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        throw RuntimeException("Nie można utworzyć obrazu " + std::to_string(width) + " x " + std::to_string(height));
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw RuntimeException("Brak pamięci na obraz");
    image.fill(Qt::transparent);
    return std::make_shared<Picture>(std::move(image));
}

PicturePtr Picture::FromData(std::string_view bytes) {
    return Decode(bytes).picture;
}

PicturePtr Picture::Open(const std::string& path) {
    return DecodeFile(path).picture;
}

DecodedPicture Picture::Decode(std::string_view bytes) {
    try {
        QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        if (!buffer.open(QIODevice::ReadOnly)) return {};
        return DecodeDevice(buffer);
    } catch (...) {
        return {};
    }
}

DecodedPicture Picture::DecodeFile(const std::string& path) {
    try {
        // The decoders read through buffers of their own, and pass over what they skip within them.
        QFile file;
        OpenRegularFile(file, path, QIODevice::Unbuffered);
        return DecodeDevice(file);
    } catch (...) {
        return {};
    }
}

PicturePtr Picture::OpenFromApp(const std::string& name) {
    try {
        {
            QMutexLocker lock(&bundleCountMutex);
            ++BundleCounts()[name];
        }
        QFile file(":/images/" + QString::fromStdString(name) + ".png");
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        return DecodeDevice(file).picture;
    } catch (...) {
        return nullptr;
    }
}

int Picture::OpenFromAppCount(const std::string& name) {
    QMutexLocker lock(&bundleCountMutex);
    const auto found = BundleCounts().find(name);
    return found == BundleCounts().end() ? 0 : found->second;
}

std::string Picture::ToData(int format, int quality) const {
    CheckFormat(format, quality);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!EncodePng(image_, buffer)) return {};
    return buffer.data().toStdString();
}

// The path is bytes, as the system names the folder; the file is the whole new picture or not there at all.
bool Picture::Write(const std::string& path, int format, int quality, bool replace) const {
    CheckFormat(format, quality);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!EncodePng(image_, buffer)) throw IOException("Nie można zapisać obrazu do pliku " + path);
    return WriteWholeFile(path, std::string_view(png.constData(), std::size_t(png.size())), replace);
}

void Picture::Save(const std::string& path, int format, int quality) const {
    Write(path, format, quality, true);
}

bool Picture::SaveAsNew(const std::string& path, int format, int quality) const {
    return Write(path, format, quality, false);
}

}  // namespace framework
