#include "poster_editor/SettingsStore.h"

#include "main_window/okienko.h"

#include "framework/Text.h"

namespace {

const char* const kPlaceholder = "Popraw tekst....";

framework::FolderItem ValueFile(std::int64_t templateNumber, std::string_view key) {
    return SettingsFolder().Child(SettingFileName(templateNumber, key));
}

std::int64_t ReadNumber(std::int64_t templateNumber, std::string_view key) {
    return framework::StringToInteger(ValueFile(templateNumber, key).ReadAll(kMaxNumberFileBytes));
}

}  // namespace

// Three blocks, each on its own: a failure ends its block with that block's response, and the next runs.
void okienko::wczytaj_ustawienia() {
    const SettingsReadingLock lock;
    // Block 1: the sixteen text-line values.
    try {
        for (int line = 1; line <= 4; ++line)
            TextLine(line).SetText(ValueFile(aktualny_wzor, kSettingKeys[line - 1]).ReadAll(kMaxTextFileBytes));
        for (int line = 1; line <= 4; ++line) TextX(line) = ReadNumber(aktualny_wzor, kSettingKeys[3 + line]);
        for (int line = 1; line <= 4; ++line) TextY(line) = ReadNumber(aktualny_wzor, kSettingKeys[7 + line]);
        for (int line = 1; line <= 4; ++line) TextSize(line) = ReadNumber(aktualny_wzor, kSettingKeys[11 + line]);
    } catch (...) {
        for (int line = 1; line <= 4; ++line) TextLine(line).SetText(kPlaceholder);
    }

    // Block 2: the own picture (none when the file is empty or no picture).
    try {
        const framework::FolderItem file = ValueFile(aktualny_wzor, ".obrazek");
        if (file.Exists()) wlasny_obrazek = framework::Picture::Open(file.Path());
    } catch (...) {
        wlasny_obrazek = nullptr;
    }

    // Block 3: the own picture's position.
    try {
        naklejka_x = ReadNumber(aktualny_wzor, ".naklejka_x");
        naklejka_y = ReadNumber(aktualny_wzor, ".naklejka_y");
    } catch (...) {
    }
}
