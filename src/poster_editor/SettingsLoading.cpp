#include "poster_editor/SettingsStore.h"

#include "main_window/okienko.h"

#include "framework/OpenedFile.h"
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

    // Block 2: the own picture (none when the file is empty or no picture). The file is opened now, with the
    // rest of the layout, and read and decoded on a worker: the template and the texts show at once, the
    // picture when it is decoded. Its PNG bytes stay beside it as the data a later remembering writes.
    OwnPictureChanged();  // what was on its way belongs to the template shown before
    wlasny_obrazek_png = {};
    try {
        const framework::FolderItem file = ValueFile(aktualny_wzor, ".obrazek");
        if (file.Exists()) {
            auto opened = std::make_shared<framework::OpenedFile>(file);
            DecodeOwnPictureOnWorker(
                [opened] {
                    OwnPictureResult result;
                    try {
                        const auto bytes = std::make_shared<const std::string>(opened->ReadAll(kMaxOwnPictureFileBytes));
                        result.decoded = framework::Picture::Decode(*bytes);
                        if (!result.decoded.picture) return result;
                        result.png = framework::PngData::IsPng(*bytes)
                                         ? framework::PngData::FromBytes(result.decoded.picture, bytes)
                                         : framework::PngData::EncodeOnWorker(result.decoded.picture);
                    } catch (...) {
                        result = {};  // as any failure of the block: no own picture, and no message
                    }
                    return result;
                },
                [this](OwnPictureResult& result) {
                    if (!result.decoded.picture) return false;
                    wlasny_obrazek = std::move(result.decoded.picture);
                    wlasny_obrazek_png = std::move(result.png);
                    wzor().Refresh(true);
                    return true;
                });
        }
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
