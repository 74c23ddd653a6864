#include "poster_editor/SettingsStore.h"
#include "poster_editor/TemplateReading.h"

#include "main_window/PictureResources.h"
#include "main_window/okienko.h"

#include "framework/Exceptions.h"
#include "framework/widgets/Text.h"
#include "framework/widgets/WindowThread.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace {

// A template file larger than this is refused (an A4 page at 300 dpi is a few tens of megabytes).
constexpr std::int64_t kMaxTemplateFileBytes = 512LL * 1024 * 1024;
// Files are read ahead of their decoding up to this many bytes: twenty A4 pages at 300 dpi and more, so a
// first start waits for the decoding of none but the template it shows.
constexpr std::int64_t kTemplateBytesReadAhead = 256LL * 1024 * 1024;

// How long the opening waits for template 0's layout before the window shows without it.
constexpr std::chrono::milliseconds kOpeningPatience{1000};

// Decodings at once besides template 0's, each holding a whole picture (an A4 page at 300 dpi: 33 MiB).
int DecodesAtOnce() {
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 2, 1, 3);
}

// The last two steps of showing a template: its picture as the backdrop, and a redraw.
void ShowTemplate(okienko& window, const framework::ReducedPicturePtr& picture) {
    window.wzor().SetBackdrop(picture ? picture->StandIn() : nullptr);
    window.wzor().Refresh(true);
}

}  // namespace

void okienko::Event_Open() {
    try {
        SettingsFolder().CreateFolder();
    } catch (...) {
        // Usually it is there already; if it cannot be made, saving will say so.
    }
    // Whatever a save left half done is finished by the first load, before it reads anything, on the layout
    // reader: the window never waits for the folder's recovery, whose cost grows with its history, nor for
    // another editor holding the folder. Only a glance at the folder is taken here.
    const bool settled = FolderSettledNow();
    folder_unsettled_->store(true);
    wczytaj_zestaw();
    if (zestaw.empty()) {
        // Bundled pictures are small and held by their getters anyway: kept whole.
        for (auto getter : {w0, w1, w2, w3, w4})
            zestaw.push_back(framework::PendingPicture::Deferred([getter] { return framework::ReducedPicture::Whole(getter()); }));
    }
    // The first frame shows template 0: it is made before the window is ever on screen (by the worker
    // that has started on it, or here when none has yet, which is quicker than waiting for one). A switch
    // later waits for none.
    if (!zestaw.empty()) zestaw.front().Get();
    pokaz_wzor();
    wczytaj_ustawienia();
    // The first frame shows the remembered layout too: in a folder that is free and holds nothing left by a
    // save it is read in a moment. Should another editor keep the folder, or the recovery have work to do,
    // the window opens without it, and it shows when it comes.
    if (settled) AwaitLayout(kOpeningPatience);
    // The user's other templates are on the workers already; the built-in ones follow once the window is
    // on screen.
    AfterFirstFrame(framework::PendingPicture::StartDeferred);
}

// The user's templates w0.png, w1.png, ... up to the first missing number, taken in order, so a file that
// cannot be read ends the scan where it stands, with the templates before it in the set. What is read here
// is what each template shows for the whole run; the file itself is never looked at again.
void okienko::wczytaj_zestaw() {
    const std::int64_t width = wzor().Width();
    TemplateReader reader({width, wzor().Height(), width}, {1.0, framework::ScreenPixelRatio()},
                          {kMaxTemplateFileBytes, kTemplateBytesReadAhead, DecodesAtOnce()});
    // The names are probed first, so that the workers can look every file up in the cache side by side.
    std::vector<framework::FolderItem> files;
    std::exception_ptr probeFailure;
    try {
        for (std::int64_t n = 0;; ++n) {
            framework::FolderItem file = SettingsFolder().Child("w" + framework::Int64ToString(n) + ".png");
            if (!file.Exists()) break;
            files.push_back(std::move(file));
        }
    } catch (...) {
        probeFailure = std::current_exception();  // raised once the files before it are in the set
    }
    reader.LookUp(files);
    for (std::size_t n = 0; n < files.size(); ++n) {
        tlo = reader.ReadNext();
        zestaw.push_back(tlo);
    }
    if (probeFailure) std::rethrow_exception(probeFailure);
}

void okienko::pokaz_wzor() {
    wzor().SetBackdrop(nullptr);
    wlasny_obrazek = nullptr;
    wzor().Refresh(true);
    if (aktualny_wzor < 0 || aktualny_wzor >= static_cast<std::int64_t>(zestaw.size()))
        throw framework::OutOfBoundsException("Nie ma wzoru " + framework::Int64ToString(aktualny_wzor));
    const framework::PendingPicture entry = zestaw[static_cast<std::size_t>(aktualny_wzor)];
    if (entry.IsMade()) {
        ShowTemplate(*this, entry.IfMade());
        return;
    }
    // Not decoded yet: the poster, its texts and settings show without it now, and the template joins
    // them once its worker is done, unless the user has moved on to another template by then.
    const std::int64_t shown = aktualny_wzor;
    entry.WhenMade([show = lifetime_.Guard([this, shown, entry] {
                        if (aktualny_wzor == shown) ShowTemplate(*this, entry.IfMade());
                    })] { framework::RunOnWindowThread(show); });
}

