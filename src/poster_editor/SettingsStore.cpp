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

// All 19 files or none: a failure anywhere leaves every former file as it was.
void okienko::zapisz_ustawienia() {
    const std::int64_t n = aktualny_wzor;
    std::vector<std::pair<std::string, std::string>> files;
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

    std::string picture;
    if (wlasny_obrazek) {
        picture = wlasny_obrazek->ToData(framework::kPictureFormatPNG, 80);
        if (picture.empty()) throw framework::IOException("Nie można zakodować własnego obrazka");
    }
    add(".obrazek", std::move(picture));

    // The folder is made when the window opens; saving never makes it.
    framework::WriteFilesAtomically(SettingsFolder(), files);
}

void okienko::zapamietaj_Action(PushButton&) {
    try {
        zapisz_ustawienia();
        framework::MessageBox("Zapamiętane!");
    } catch (...) {
        framework::MessageBox("Nie udało się zapisać danych");
    }
}
