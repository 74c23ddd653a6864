#include "poster_editor/SettingsStore.h"

#include "main_window/okienko.h"

#include "framework/Exceptions.h"
#include "framework/files/FileTransaction.h"
#include "framework/files/TransactionJournal.h"
#include "framework/files/TransactionRecovery.h"
#include "framework/files/UserFolders.h"
#include "framework/widgets/Dialogs.h"
#include "framework/widgets/Text.h"
#include "framework/widgets/WindowThread.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include <dirent.h>

framework::FolderItem SettingsFolder() {
    const std::optional<framework::FolderItem> documents = framework::DocumentsFolder();
    if (!documents) throw framework::NilObjectException("folder Dokumenty");
    return documents->Child(kSettingsFolderName);
}

std::string SettingFileName(std::int64_t templateNumber, std::string_view key) {
    return "w" + framework::Int64ToString(templateNumber) + std::string(key);
}

bool IsSettingFileName(std::string_view name) {
    if (name.size() < 2 || name[0] != 'w') return false;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), number, 10);
    if (error != std::errc() || number < 0) return false;
    const std::string_view key = name.substr(static_cast<std::size_t>(end - name.data()));
    // Compared with the name written back, so "w01.tekst1" is no value file.
    return std::find(kSettingKeys.begin(), kSettingKeys.end(), key) != kSettingKeys.end() &&
           SettingFileName(number, key) == name;
}

namespace {

// A journal, or a file a save makes beside one of its files or its journal while it runs.
bool LeftBySave(const std::string& name) {
    namespace js = framework::journal;
    if (js::IsJournalName(name) || js::JournalOfMarker(name)) return true;
    const std::vector<std::string> files = js::LeftoverOf(name);
    return std::any_of(files.begin(), files.end(),
                       [](const std::string& file) { return IsSettingFileName(file) || js::IsJournalName(file); });
}

}  // namespace

bool FolderSettledNow() {
    try {
        const framework::FolderItem folder = SettingsFolder();
        if (!folder.IsFolder()) return true;  // nothing there to finish
        const framework::FolderLock lock(folder.Path(), framework::FolderLock::Kind::Exclusive, std::chrono::milliseconds(0));
        if (!lock.Held()) return false;
        DIR* listing = ::opendir(folder.Path().c_str());
        if (!listing) return false;
        bool left = false;
        while (!left) {
            const dirent* entry = ::readdir(listing);
            if (!entry) break;
            left = LeftBySave(entry->d_name);
        }
        ::closedir(listing);
        return !left;
    } catch (...) {
        // No Documents folder: then there is nothing to finish either.
        return true;
    }
}

// The layout shown, as it stands at the click. Its own picture is the one the poster shows then; that
// picture's PNG data were made when it came (so the click only writes), and ".obrazek" is filled in with
// them when the layout is written.
okienko::LayoutSave okienko::TakeLayout() {
    const std::int64_t n = aktualny_wzor;
    // What the template shows is not its layout (another editor kept the folder, or an earlier save could
    // not be finished): writing it would drop the remembered one for good.
    if (not_loaded_whole_.count(n) > 0) throw framework::IOException("Wygląd wzoru nie został wczytany");
    LayoutSave layout;
    auto& files = layout.files;
    auto add = [&](std::string_view key, std::string value) { files.emplace_back(SettingFileName(n, key), std::move(value)); };

    for (int line = 1; line <= 4; ++line) {
        std::string text = TextLine(line).Text();
        if (static_cast<std::int64_t>(text.size()) > kMaxTextFileBytes)
            throw framework::IOException("Tekst " + std::to_string(line) + " jest za długi, by go zapamiętać");
        add(kSettingKeys[line - 1], std::move(text));
    }
    for (int line = 1; line <= 4; ++line) add(kSettingKeys[3 + line], framework::Int64ToString(TextX(line)));
    for (int line = 1; line <= 4; ++line) add(kSettingKeys[7 + line], framework::Int64ToString(TextY(line)));
    for (int line = 1; line <= 4; ++line) add(kSettingKeys[11 + line], framework::Int64ToString(TextSize(line)));
    add(".naklejka_x", framework::Int64ToString(naklejka_x));
    add(".naklejka_y", framework::Int64ToString(naklejka_y));
    add(".obrazek", {});
    layout.ownPicture = OwnPictureData();
    // Pictures still on their way (a remembered one loading, one just chosen) are part of the layout the
    // user sees coming: the save writes the one that will be shown once they have come, which is the
    // latest of them that turns out a picture, or else the one shown now. Writing the one shown now
    // instead would drop a remembered picture for good.
    for (const std::uint64_t ticket : own_picture_pending_)
        if (ticket > own_picture_shown_ticket_) layout.awaitedTickets.insert(ticket);
    return layout;
}

// All 19 files or none: a failure anywhere leaves every former file as it was. The own picture's PNG data
// are ready by now.
void okienko::zapisz_ustawienia(const LayoutSave& layout) {
    // Views of what the layout holds: a large picture's PNG data are written, never copied.
    framework::FileContents files(layout.files.begin(), layout.files.end());
    std::shared_ptr<const std::string> picture;
    if (!layout.ownPicture.Empty()) {
        picture = layout.ownPicture.Bytes();
        if (picture->empty()) throw framework::IOException("Nie można zakodować własnego obrazka");
        files.back().second = *picture;
    }

    // The folder is made when the window opens; saving never makes it.
    framework::WriteFilesAtomically(SettingsFolder(), files, [](const std::string& name) { return IsSettingFileName(name); });
}

// A click while the template's layout is on its way waits for it, and then takes the layout as shown. A
// click while the own picture's PNG data are still being made (a large picture chosen a moment ago) does
// not wait for them: it keeps the layout as it stood at the click and is written, with its message, once
// they are ready, under a busy cursor meanwhile. Clicks are written in the order they were made. Quitting
// meanwhile drops such a click unwritten: the layout remembered before stays whole.
void okienko::zapamietaj_Action(PushButton&) {
    if (layout_on_its_way_) {
        LayoutSave save;
        save.awaitingLayout = true;
        saves_waiting_.push_back(std::move(save));
        ShowBusyCursor();
        return;
    }
    try {
        saves_waiting_.push_back(TakeLayout());
    } catch (...) {
        framework::MessageBox("Nie udało się zapisać danych");
        return;
    }
    WriteWaitingSaves();
}

void okienko::TakeAwaitedLayouts() {
    int refused = 0;
    for (auto save = saves_waiting_.begin(); save != saves_waiting_.end();) {
        if (!save->awaitingLayout) {
            ++save;
            continue;
        }
        try {
            *save = TakeLayout();
            ++save;
        } catch (...) {
            save = saves_waiting_.erase(save);
            ++refused;
        }
    }
    ShowBusyCursor();
    for (int i = 0; i < refused; ++i) framework::MessageBox("Nie udało się zapisać danych");
    WriteWaitingSaves();
}

int okienko::RefuseSavesAwaitingLayout() {
    const auto before = saves_waiting_.size();
    std::erase_if(saves_waiting_, [](const LayoutSave& save) { return save.awaitingLayout; });
    ShowBusyCursor();
    return static_cast<int>(before - saves_waiting_.size());
}

void okienko::SettleAwaitingSaves(std::uint64_t ticket, const OwnPictureResult& result) {
    bool settled = false;
    for (LayoutSave& save : saves_waiting_) {
        if (save.awaitedTickets.erase(ticket) == 0) continue;
        if (result.decoded.picture && !result.failure && ticket > save.pictureTicket) {
            save.ownPicture = result.png;
            save.pictureTicket = ticket;
        }
        settled = settled || save.awaitedTickets.empty();
    }
    if (settled) framework::RunOnWindowThread(lifetime_.Guard([this] { WriteWaitingSaves(); }));
}

void okienko::WriteWaitingSaves() {
    while (!saves_waiting_.empty()) {
        LayoutSave& next = saves_waiting_.front();
        if (next.awaitingLayout || !next.awaitedTickets.empty()) {
            ShowBusyCursor();
            return;  // ShowLayout() or SettleAwaitingSaves() carries on
        }
        if (!next.ownPicture.Ready()) {
            if (!next.waiting)
                next.ownPicture.WhenReady([written = lifetime_.Guard([this] { WriteWaitingSaves(); })] {
                    framework::RunOnWindowThread(written);
                });
            next.waiting = true;
            ShowBusyCursor();
            return;
        }
        const LayoutSave save = std::move(next);
        saves_waiting_.pop_front();
        ShowBusyCursor();
        try {
            zapisz_ustawienia(save);
            framework::MessageBox("Zapamiętane!");
        } catch (...) {
            framework::MessageBox("Nie udało się zapisać danych");
        }
    }
}
