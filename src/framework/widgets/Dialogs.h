#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framework {

// A kind of file an open-file dialog offers.
struct FileType {
    std::string name;        // "image/png"
    std::string extensions;  // "jpg;jpeg"
};

// Everything that asks the user or the desktop something. Replaceable, so tests can answer dialogs and read
// the messages.
class SystemDialogs {
public:
    virtual ~SystemDialogs() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    // The chosen file's path, or nothing when the user cancels.
    virtual std::optional<std::string> ShowOpenFileDialog(const std::vector<FileType>& types) = 0;
    // False when the desktop could not open it.
    virtual bool ShowURL(const std::string& address) = 0;
};

SystemDialogs& Dialogs();
// Installs other dialogs (tests); gives back the ones in place.
std::unique_ptr<SystemDialogs> SetDialogs(std::unique_ptr<SystemDialogs> dialogs);

void MessageBox(const std::string& text);
// Raises IOException, naming the address, when the desktop cannot open it.
void ShowURL(const std::string& address);

}  // namespace framework
