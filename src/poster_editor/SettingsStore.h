#pragma once

#include "framework/files/Files.h"
#include "framework/files/FolderLock.h"
#include "framework/files/OpenedFile.h"
#include "framework/files/TransactionRecovery.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// Whether the settings folder looks settled: no other editor holds it now, and it holds nothing a save
// leaves behind (a journal, a temporary file or backup). A glance for the start, to know whether template
// 0's layout comes at once: no file is read, and the listing ends at the first such name. Never raises.
bool FolderSettledNow();

// A template's layout as read from its files, before it is shown. Read on a worker under the folder's
// shared lock, so that no save (of this editor or another) is ever seen half done; shown on the window's
// thread. Each block keeps what its reading got before its first failure.
struct LayoutValues {
    enum class Outcome {
        Read,        // the files as they stand (missing ones included): the template's remembered layout
        LockNotHad,  // another editor kept the folder for the whole wait: nothing read
        Unfinished,  // an earlier save of this template could not be finished: nothing read
    };
    Outcome outcome = Outcome::Read;
    // Block 1: the four texts, then the twelve numbers (x1..x4, y1..y4, sizes 1..4); how many of these
    // sixteen values were read before the first failure (16: all).
    int lineValuesRead = 0;
    std::array<std::string, 4> texts;
    std::array<std::int64_t, 12> numbers{};
    // Block 2: the own picture's file, opened now and decoded later; none when absent or not openable.
    std::shared_ptr<framework::OpenedFile> ownPicture;
    // Block 3: the own picture's position, x then y; how many were read.
    int stickerValuesRead = 0;
    std::array<std::int64_t, 2> sticker{};
};

// Reads template N's layout from the settings folder (none: no Documents folder, so nothing remembered)
// under the folder's shared lock, waiting for it no longer than `patience` and giving up early once
// `stale` says the layout is no longer wanted. A save of this template that was left unfinished is
// finished first (under the exclusive lock); if that cannot be done the layout is not read. Runs on any
// thread; never raises.
LayoutValues ReadLayout(const std::optional<framework::FolderItem>& folder, std::int64_t templateNumber,
                        std::chrono::milliseconds patience, const std::function<bool()>& stale = {});

// How long a load waits for the folder: far longer than any save, so only a stuck editor makes it give up.
inline constexpr std::chrono::milliseconds kLoadingPatience{30000};

namespace settings_testing {
// Shortens the loads' wait for the folder, so a test can outwait it.
void SetLoadingPatience(std::chrono::milliseconds patience);
std::chrono::milliseconds LoadingPatience();
}  // namespace settings_testing
