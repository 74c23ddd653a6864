#include "main_window/okienko.h"

#include "framework/Dialogs.h"
#include "framework/Exceptions.h"
#include "framework/Files.h"

namespace {
// Far beyond any logo; a larger file is refused before it is decoded.
constexpr std::int64_t kMaxOwnPictureFileBytes = 256LL * 1024 * 1024;
}  // namespace

void okienko::wlasny_Action(PushButton&) {
    const std::vector<framework::FileType> types = {{"image/jpeg", "jpg;jpeg"}, {"image/png", "png"}};
    const std::optional<std::string> chosen = framework::Dialogs().ShowOpenFileDialog(types);
    if (!chosen) return;

    const framework::FolderItem file(*chosen);
    // Fails where reading it whole would; the picture is then decoded straight from the file, so its bytes
    // are never held beside the decoded picture.
    file.CheckReadable(kMaxOwnPictureFileBytes);
    PicturePtr picture = framework::Picture::Open(file.Path());
    // Choosing a wrong file is an ordinary mistake: say so plainly, and keep the earlier logo.
    if (!picture) {
        framework::MessageBox("Plik „" + file.Name() + "” nie jest obrazem JPEG ani PNG.");
        return;
    }
    wlasny_obrazek = std::move(picture);
    wzor().Refresh(true);
}

void okienko::usun_logo_Action(PushButton&) {
    wlasny_obrazek = nullptr;
    wzor().Refresh(true);
}
