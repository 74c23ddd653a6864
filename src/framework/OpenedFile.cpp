/*
 * Keeps one file open, unbuffered, for the object's lifetime and reads it whole on request,
 * rewinding first so that every ReadAll call returns the full contents.
 */
#include "framework/OpenedFile.h"

#include "framework/Exceptions.h"
#include "framework/RegularFile.h"

#include <QFile>

namespace framework {

OpenedFile::OpenedFile(const FolderItem& file) : path_(file.Path()), file_(std::make_unique<QFile>()) {
    OpenRegularFile(*file_, path_, QIODevice::Unbuffered);
}

OpenedFile::~OpenedFile() = default;

std::string OpenedFile::ReadAll(std::int64_t maxBytes) {
    const auto tooLarge = [&] { throw IOException("Plik jest za duży: " + path_); };
    if (!file_->seek(0)) throw IOException("Nie można odczytać pliku " + path_, file_->error());
    const qint64 size = file_->size();
    // The reported size is refused before anything is reserved, so an oversized file never causes
    // a large allocation.
    if (size > maxBytes) tooLarge();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char piece[64 * 1024];
    for (qint64 count; (count = file_->read(piece, sizeof piece)) != 0;) {
        if (count < 0)
            throw IOException("Nie można odczytać pliku " + path_ + ": " + file_->errorString().toStdString(), file_->error());
        bytes.append(piece, static_cast<std::size_t>(count));
        // This per-piece check bounds the string even when the bytes read exceed the size taken
        // before reading.
        if (static_cast<std::int64_t>(bytes.size()) > maxBytes) tooLarge();
    }
    return bytes;
}

}  // namespace framework
