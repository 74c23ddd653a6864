#include "main_window/MakerSettings.h"
#include "main_window/okienko.h"

#include "framework/Exceptions.h"
#include "framework/files/Files.h"
#include "framework/files/UserFolders.h"
#include "framework/files/Random.h"
#include "framework/widgets/Dialogs.h"
#include "framework/widgets/Text.h"

namespace {

// A free name is found long before this unless the Desktop holds nearly all 90,000 names.
constexpr int kMaxNameDraws = 1000;

std::string SupportMessage() {
    return std::string("Jeżeli błąd będzie się powtarzał wyślij wiadomość na adres ") + kMakerSupportEmail;
}

}  // namespace

void okienko::gotowe_Action(PushButton&) {
    const std::optional<framework::FolderItem> desktop = framework::DesktopFolder();
    if (!desktop) return;
    // Many Linux desktops have no Desktop folder until something puts a file there.
    try {
        desktop->CreateFolder();
    } catch (const framework::IOException&) {
        framework::MessageBox(SupportMessage());
        return;
    }

    // An earlier poster is never replaced: draw again until the name is free.
    int draws = 0;
    auto drawFreeName = [&]() -> std::optional<std::string> {
        while (draws < kMaxNameDraws) {
            ++draws;
            const std::string candidate =
                "Glimbard-" + framework::Int64ToString(framework::RandomInRange(10000, 99999)) + ".png";
            if (!desktop->Child(candidate).Exists()) return candidate;
        }
        return std::nullopt;
    };
    std::optional<std::string> name = drawFreeName();
    if (!name) {
        framework::MessageBox(SupportMessage());
        return;
    }

    // The poster saved has its template, even when the user is quicker than the template's decoding.
    if (aktualny_wzor >= 0 && aktualny_wzor < static_cast<std::int64_t>(zestaw.size()))
        zestaw[static_cast<std::size_t>(aktualny_wzor)].WaitMade();
    const PicturePtr poster = framework::Picture::New(wzor().Width(), wzor().Height());
    // A poster that was not drawn whole is never saved, nor reported as saved.
    try {
        Graphics g(*poster);
        wzor().DrawInto(g, 0, 0);
    } catch (...) {
        framework::MessageBox(SupportMessage());
        return;
    }
    try {
        // A name taken since it was drawn (by another program, or another editor exporting at the same
        // moment) is drawn again too.
        while (!poster->SaveAsNew(desktop->Child(*name).Path(), framework::kPictureFormatPNG, 100))
            if (!(name = drawFreeName())) throw framework::IOException("Brak wolnej nazwy na pulpicie");
    } catch (const framework::IOException&) {
        framework::MessageBox(SupportMessage());
        return;
    }
    framework::MessageBox("Zapisano na pulpicie..." + std::string(framework::EndOfLine) + *name);
}
