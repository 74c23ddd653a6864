#include "poster_editor/SettingsStore.h"

#include "main_window/okienko.h"

#include "framework/Dialogs.h"
#include "framework/Exceptions.h"
#include "framework/FileTransaction.h"
#include "framework/TransactionRecovery.h"
#include "framework/Text.h"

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

void FinishInterruptedSave() {
    try {
        framework::FinishInterruptedWrites(SettingsFolder(), [](const std::string& name) { return IsSettingFileName(name); });
    } catch (...) {
        // No Documents folder: then there is nothing to finish either.
    }
}

SettingsReadingLock::SettingsReadingLock() {
    try {
        lock_ = std::make_unique<framework::FolderLock>(SettingsFolder().Path(), framework::FolderLock::Kind::Shared);
    } catch (...) {
        // No Documents folder: nothing to read either.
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
