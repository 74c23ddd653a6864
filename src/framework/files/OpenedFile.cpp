/*
 * Holds one unbuffered QFile, opened through OpenRegularFile when the object is made; ReadAll
 * rewinds it and reads to the end with ReadRest, so every call gives the whole file.
 */
#include "framework/files/OpenedFile.h"

#include "framework/Exceptions.h"
#include "framework/files/RegularFile.h"

#include <QFile>

namespace framework {

OpenedFile::OpenedFile(const FolderItem& file) : path_(file.Path()), file_(std::make_unique<QFile>()) {
    OpenRegularFile(*file_, path_, QIODevice::Unbuffered);
}

OpenedFile::~OpenedFile() = default;

std::string OpenedFile::ReadAll(std::int64_t maxBytes) {
    if (!file_->seek(0)) throw IOException("Nie można odczytać pliku " + path_, file_->error());
    return ReadRest(*file_, path_, maxBytes);
}

}  // namespace framework
