#include "poster_editor/SettingsStore.h"

#include "main_window/PictureResources.h"
#include "main_window/okienko.h"

#include "framework/Exceptions.h"
#include "framework/Text.h"

namespace {
// A template file larger than this is refused (an A4 page at 300 dpi is a few tens of megabytes).
constexpr std::int64_t kMaxTemplateFileBytes = 512LL * 1024 * 1024;
}  // namespace

void okienko::Event_Open() {
    try {
        SettingsFolder().CreateFolder();
    } catch (...) {
        // Usually it is there already; if it cannot be made, saving will say so.
    }
    FinishInterruptedSave();
    wczytaj_zestaw();
    if (zestaw.empty()) {
        for (auto getter : {w0, w1, w2, w3, w4}) zestaw.push_back(framework::PendingPicture::Deferred(getter));
    }
    pokaz_wzor();
    wczytaj_ustawienia();
    // Template 0 is decoded by now (showing it needed it); the others are decoded in parallel once the
    // window is on screen, and a switch to one that is not ready yet waits for just that one.
    AfterFirstFrame(framework::PendingPicture::StartDeferred);
}

// The user's templates w0.png, w1.png, ... up to the first missing number, read one after the other in
// order, so a file that cannot be read ends the scan where it stands. Each file is only read through here;
// it is decoded from the file when it is first needed or once the window is up, so that twenty large
// templates cost the first frame little more than one.
void okienko::wczytaj_zestaw() {
    for (std::int64_t n = 0;; ++n) {
        const framework::FolderItem file = SettingsFolder().Child("w" + framework::Int64ToString(n) + ".png");
        if (!file.Exists()) break;
        file.CheckReadable(kMaxTemplateFileBytes);
        tlo = framework::PendingPicture::DeferredOpen(file.Path());
        zestaw.push_back(tlo);
    }
}

void okienko::pokaz_wzor() {
    wzor().SetBackdrop(nullptr);
    wlasny_obrazek = nullptr;
    wzor().Refresh(true);
    if (aktualny_wzor < 0 || aktualny_wzor >= static_cast<std::int64_t>(zestaw.size()))
        throw framework::OutOfBoundsException("Nie ma wzoru " + framework::Int64ToString(aktualny_wzor));
    wzor().SetBackdrop(zestaw[static_cast<std::size_t>(aktualny_wzor)].Get());
    wzor().Refresh(true);
}
