#include "framework/files/UserFolders.h"

// The user's folders by the bytes the system names them. Nothing here passes through text: a folder whose
// name is not UTF-8 (a Latin-1 "é") would come back from text as a look-alike beside it.

#include "framework/Exceptions.h"

#include <QByteArray>

#include <string_view>

namespace framework {

namespace {

// user-dirs.dirs is a few hundred bytes; a larger file is no such file.
constexpr std::int64_t kMaxUserDirsBytes = 1 << 20;

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string Under(const std::string& folder, std::string_view rest) {
    return WithoutTrailingSlashes((folder == "/" ? std::string() : folder) + std::string(rest));
}

// HOME's bytes; an empty one is the root, as Qt takes it.
std::string Home() {
    const QByteArray home = qgetenv("HOME");
    return WithoutTrailingSlashes(home.isEmpty() ? std::string("/") : home.toStdString());
}

// An XDG base folder from its variable; a relative one counts as unset, as the base folders' rules say.
std::string BaseFolder(const char* variable, std::string_view underHome) {
    const QByteArray value = qgetenv(variable);
    if (value.startsWith('/')) return WithoutTrailingSlashes(value.toStdString());
    return Under(Home(), underHome);
}

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// The path one line gives for `key`, or none. A line reads KEY="$HOME/path" or KEY="/path", the value
// shell-quoted: a backslash takes the next byte as it is. A value without quotes (which Qt takes too)
// ends at a blank. Anything else (a relative path, another variable) names no folder.
std::optional<std::string> ValueOfLine(std::string_view line, std::string_view key, const std::string& home) {
    std::size_t at = 0;
    auto skipBlanks = [&] {
        while (at < line.size() && Blank(line[at])) ++at;
    };
    skipBlanks();
    if (line.substr(at, key.size()) != key) return std::nullopt;
    at += key.size();
    skipBlanks();
    if (at >= line.size() || line[at] != '=') return std::nullopt;
    ++at;
    skipBlanks();
    const bool quoted = at < line.size() && line[at] == '"';
    if (quoted) ++at;
    std::string value;
    bool closed = !quoted;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (quoted ? c == '"' : Blank(c)) {
            closed = true;
            break;
        }
        if (c == '\\' && at + 1 < line.size()) ++at;
        value += line[at];
    }
    if (!closed || value.find('\0') != std::string::npos) return std::nullopt;
    constexpr std::string_view kHome = "$HOME";
    if (value.compare(0, kHome.size(), kHome) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/'))
        return Under(home, std::string_view(value).substr(kHome.size()));
    if (!value.empty() && value.front() == '/') return WithoutTrailingSlashes(value);
    return std::nullopt;
}

// The folder user-dirs.dirs names for XDG_<name>_DIR (the last line that names one, as the shell reading
// the file would take it), else ~/<fallback>.
FolderItem UserFolder(std::string_view name, std::string_view fallback) {
    const std::string home = Home();
    const std::string key = "XDG_" + std::string(name) + "_DIR";
    std::optional<std::string> found;
    try {
        const std::string content =
            FolderItem(BaseFolder("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs").ReadAll(kMaxUserDirsBytes);
        std::string_view rest = content;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (auto value = ValueOfLine(line, key, home)) found = std::move(value);
        }
    } catch (const IOException&) {
        // No such file, or not one to read: the usual folder.
    }
    return FolderItem(found ? *found : Under(home, "/" + std::string(fallback)));
}

}  // namespace

std::optional<FolderItem> DocumentsFolder() {
    return UserFolder("DOCUMENTS", "Documents");
}

std::optional<FolderItem> DesktopFolder() {
    return UserFolder("DESKTOP", "Desktop");
}

FolderItem CacheFolder() {
    return FolderItem(BaseFolder("XDG_CACHE_HOME", "/.cache"));
}

}  // namespace framework
