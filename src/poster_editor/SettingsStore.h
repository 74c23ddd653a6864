#pragma once

#include "framework/Files.h"
#include "framework/FolderLock.h"
#include "framework/TransactionRecovery.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One layout per template: 19 files "w" + template number + key in the settings folder, each holding
// just its value (texts as UTF-8, integers in decimal, the own picture as PNG, empty when none).
inline constexpr std::array<std::string_view, 19> kSettingKeys = {
    ".tekst1",   ".tekst2",   ".tekst3",   ".tekst4",   ".tekst1_x",    ".tekst2_x",    ".tekst3_x",
    ".tekst4_x", ".tekst1_y", ".tekst2_y", ".tekst3_y", ".tekst4_y",    ".tekst1_w",    ".tekst2_w",
    ".tekst3_w", ".tekst4_w", ".naklejka_x", ".naklejka_y", ".obrazek"};

inline constexpr const char* kSettingsFolderName = "Glimbard";

// Far beyond any value we write; a larger file fails its block instead of being read whole. Saving refuses
// a text above the limit, so nothing is saved that could not be loaded again.
inline constexpr std::int64_t kMaxTextFileBytes = 1024 * 1024;
inline constexpr std::int64_t kMaxNumberFileBytes = 4096;
// Far beyond any logo, remembered or chosen.
inline constexpr std::int64_t kMaxOwnPictureFileBytes = 256LL * 1024 * 1024;

// Raises NilObjectException when the user has no Documents folder.
framework::FolderItem SettingsFolder();
std::string SettingFileName(std::int64_t templateNumber, std::string_view key);
// Whether the name is one of the 19 value files of some template: "w" + N + key, N as SettingFileName
// writes it.
bool IsSettingFileName(std::string_view name);

// A save that a crash cut short is completed or undone, and nothing of it is left behind; run at start
// before any layout is loaded. Says what could not be finished now. Never raises.
framework::RecoveryOutcome FinishInterruptedSave();

// Held while a template's values are read, so that a save (of this editor or another) is never seen half
// done. A save holds the folder for milliseconds; should one hold it for the whole wait, the values are
// read as they stand.
class SettingsReadingLock {
public:
    SettingsReadingLock();

private:
    std::unique_ptr<framework::FolderLock> lock_;
};
