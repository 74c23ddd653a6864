#include "poster_editor/SettingsStore.h"

#include "main_window/okienko.h"

#include "framework/Dialogs.h"
#include "framework/Exceptions.h"
#include "framework/FileTransaction.h"
#include "framework/TransactionRecovery.h"
#include "framework/Text.h"
#include "framework/WindowThread.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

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

framework::RecoveryOutcome FinishInterruptedSave() {
    try {
        return framework::FinishInterruptedWrites(SettingsFolder(),
                                                  [](const std::string& name) { return IsSettingFileName(name); });
    } catch (...) {
        // No Documents folder: then there is nothing to finish either.
        return {};
    }
}

SettingsReadingLock::SettingsReadingLock() {
    try {
        lock_ = std::make_unique<framework::FolderLock>(SettingsFolder().Path(), framework::FolderLock::Kind::Shared);
    } catch (...) {
        // No Documents folder: nothing to read either.
    }
}

// The layout shown, as it stands at the click. Its own picture is the one the poster shows then; that
// picture's PNG data were made when it came (so the click only writes), and ".obrazek" is filled in with
// them when the layout is written.
okienko::LayoutSave okienko::TakeLayout() {
    const std::int64_t n = aktualny_wzor;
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
    // A picture still on its way (a remembered one loading, or one just chosen) is part of the layout the
    // user sees coming: writing the one shown now would drop a remembered picture for good.
    if (own_picture_decodes_ > 0 && own_picture_tickets_ > own_picture_shown_ticket_)
        layout.awaitedTicket = own_picture_tickets_;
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

// A click while the own picture's PNG data are still being made (a large picture chosen a moment ago) does
// not wait for them: it keeps the layout as it stood at the click and is written, with its message, once
// they are ready, under a busy cursor meanwhile. Clicks are written in the order they were made. Quitting
// meanwhile drops such a click unwritten: the layout remembered before stays whole.
void okienko::zapamietaj_Action(PushButton&) {
    try {
        saves_waiting_.push_back(TakeLayout());
    } catch (...) {
        framework::MessageBox("Nie udało się zapisać danych");
        return;
    }
    WriteWaitingSaves();
}

void okienko::SettleAwaitingSaves(std::uint64_t ticket, const OwnPictureResult& result) {
    bool settled = false;
    for (LayoutSave& save : saves_waiting_) {
        if (save.awaitedTicket != ticket) continue;
        if (result.decoded.picture && !result.failure) save.ownPicture = result.png;
        save.awaitedTicket = 0;
        settled = true;
    }
    if (settled) framework::RunOnWindowThread(lifetime_.Guard([this] { WriteWaitingSaves(); }));
}

void okienko::WriteWaitingSaves() {
    while (!saves_waiting_.empty()) {
        LayoutSave& next = saves_waiting_.front();
        if (next.awaitedTicket != 0) {
            ShowBusyCursor();
            return;  // SettleAwaitingSaves() carries on
        }
        if (!next.ownPicture.Ready()) {
            if (!next.waiting) next.ownPicture.WhenReady(lifetime_.Guard([this] { WriteWaitingSaves(); }));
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
