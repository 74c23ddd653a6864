#pragma once

#include <cstdint>
#include <string>
#include <utility>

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

// Whether a path's bytes survive being named by text (what Qt's file classes need).
bool NamedByText(const std::string& path);

}  // namespace framework
