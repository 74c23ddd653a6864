#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class QString;

namespace framework {

// A file or folder by path; it need not exist.
class FolderItem {
public:
    explicit FolderItem(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }
    std::string Name() const;
    FolderItem Child(const std::string& name) const;
    bool Exists() const;
    bool IsFolder() const;

    // Makes the folder and any missing folder above it; raises IOException when it cannot.
    void CreateFolder() const;
    // The whole file, bytes unchanged. Raises IOException when it cannot be opened or read, or when it is
    // larger than maxBytes (so no file makes us allocate without bound).
    std::string ReadAll(std::int64_t maxBytes) const;
    // Reads the file through without keeping it: raises exactly where ReadAll would, at a fraction of the
    // memory.
    void CheckReadable(std::int64_t maxBytes) const;

private:
    std::string path_;
};

// A path Qt gives as text, as the bytes the system names it by. Text cannot hold a name's bytes that are
// not in the file-name encoding (a Latin-1 "é" in a UTF-8 system): the home folder's part is taken from
// HOME itself, so the home, Documents and Desktop folders are always the real ones.
std::string SystemPath(const QString& path);
// Whether a path's bytes survive being named by text (what Qt's file classes need).
bool NamedByText(const std::string& path);

// The user's folders (XDG user folders on Linux), as the system names them; none when the platform has
// no such folder.
std::optional<FolderItem> DocumentsFolder();
std::optional<FolderItem> DesktopFolder();

}  // namespace framework
