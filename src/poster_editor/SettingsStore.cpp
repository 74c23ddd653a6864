#include "poster_editor/SettingsStore.h"

#include "main_window/okienko.h"

#include "framework/Dialogs.h"
#include "framework/Exceptions.h"
#include "framework/FileTransaction.h"
#include "framework/Text.h"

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

void FinishInterruptedSave() {
    try {
        framework::FinishInterruptedWrites(SettingsFolder());
    } catch (...) {
        // No Documents folder: then there is nothing to finish either.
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
    return layout;
}

// All 19 files or none: a failure anywhere leaves every former file as it was. The own picture's PNG data
// are ready by now.
void okienko::zapisz_ustawienia(const LayoutSave& layout) {
    std::vector<std::pair<std::string, std::string>> files = layout.files;
    if (!layout.ownPicture.Empty()) {
        const std::shared_ptr<const std::string> picture = layout.ownPicture.Bytes();
        if (picture->empty()) throw framework::IOException("Nie można zakodować własnego obrazka");
        files.back().second = *picture;
    }

    // The folder is made when the window opens; saving never makes it.
    framework::WriteFilesAtomically(SettingsFolder(), files);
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

void okienko::WriteWaitingSaves() {
    while (!saves_waiting_.empty()) {
        LayoutSave& next = saves_waiting_.front();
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
