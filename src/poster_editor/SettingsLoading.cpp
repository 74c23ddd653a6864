#include "poster_editor/SettingsStore.h"

#include "main_window/okienko.h"

#include "framework/files/OpenedFile.h"
#include "framework/widgets/Dialogs.h"
#include "framework/widgets/Text.h"
#include "framework/widgets/WindowThread.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

const char* const kPlaceholder = "Popraw tekst....";
const char* const kUnfinishedSaveMessage =
    "Nie udało się dokończyć wcześniejszego zapisu wyglądu. Pokazano teksty wzoru bez zapamiętanego wyglądu.";

// The lock is asked for in slices of this length, so that a load the user has moved on from stops waiting.
constexpr std::chrono::milliseconds kLockSlice{100};

std::atomic<std::chrono::milliseconds::rep> loadingPatience{kLoadingPatience.count()};

bool IsOurs(const std::string& name) {
    return IsSettingFileName(name);
}

std::int64_t ReadNumber(const framework::FolderItem& folder, std::int64_t templateNumber, std::string_view key) {
    return framework::StringToInteger(folder.Child(SettingFileName(templateNumber, key)).ReadAll(kMaxNumberFileBytes));
}

// The folder's shared lock within the patience; none once the layout is no longer wanted, or when the
// folder is not there (then there is nothing to read either).
std::unique_ptr<framework::FolderLock> SharedLock(const framework::FolderItem& folder, std::chrono::milliseconds patience,
                                                 const std::function<bool()>& stale) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + patience;
    for (;;) {
        const auto attempt = Clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - attempt);
        auto lock = std::make_unique<framework::FolderLock>(folder.Path(), framework::FolderLock::Kind::Shared,
                                                            std::clamp(left, std::chrono::milliseconds(0), kLockSlice));
        if (lock->Held()) return lock;
        if (Clock::now() >= deadline || (stale && stale()) || !folder.IsFolder()) return nullptr;
        // A folder that could not even be opened is tried again after a pause, not in a busy loop.
        if (Clock::now() - attempt < kLockSlice / 2) std::this_thread::sleep_for(kLockSlice / 2);
    }
}

bool MayBeUnfinished(const framework::RecoveryOutcome& outcome, std::int64_t templateNumber) {
    return std::any_of(kSettingKeys.begin(), kSettingKeys.end(), [&](std::string_view key) {
        return outcome.MayBeUnfinished(SettingFileName(templateNumber, key));
    });
}

// The three blocks' readings, each on its own: a failure ends its block, and the next one runs.
void ReadBlocks(const framework::FolderItem& folder, std::int64_t n, LayoutValues& values) {
    try {
        for (std::size_t line = 0; line < 4; ++line) {
            values.texts[line] = folder.Child(SettingFileName(n, kSettingKeys[line])).ReadAll(kMaxTextFileBytes);
            ++values.lineValuesRead;
        }
        for (std::size_t i = 0; i < values.numbers.size(); ++i) {
            values.numbers[i] = ReadNumber(folder, n, kSettingKeys[4 + i]);
            ++values.lineValuesRead;
        }
    } catch (...) {
    }
    try {
        const framework::FolderItem file = folder.Child(SettingFileName(n, ".obrazek"));
        if (file.Exists()) values.ownPicture = std::make_shared<framework::OpenedFile>(file);
    } catch (...) {
        values.ownPicture.reset();
    }
    try {
        values.sticker[0] = ReadNumber(folder, n, ".naklejka_x");
        ++values.stickerValuesRead;
        values.sticker[1] = ReadNumber(folder, n, ".naklejka_y");
        ++values.stickerValuesRead;
    } catch (...) {
    }
}

}  // namespace

LayoutValues ReadLayout(const std::optional<framework::FolderItem>& folder, std::int64_t templateNumber,
                        std::chrono::milliseconds patience, const std::function<bool()>& stale) {
    LayoutValues values;
    if (!folder) return values;  // no Documents folder: nothing remembered
    try {
        for (bool finishedOnce = false;; finishedOnce = true) {
            auto lock = SharedLock(*folder, patience, stale);
            if (!lock) {
                if (folder->IsFolder()) values.outcome = LayoutValues::Outcome::LockNotHad;
                return values;
            }
            // Under the lock no save runs: a journal found now is one left unfinished, and what it names
            // may hold some values of the new layout and some of the former.
            if (!MayBeUnfinished(framework::UnfinishedWrites(*folder, IsOurs), templateNumber)) {
                ReadBlocks(*folder, templateNumber, values);
                return values;
            }
            lock.reset();
            if (finishedOnce) {
                values.outcome = LayoutValues::Outcome::Unfinished;
                return values;
            }
            framework::FinishInterruptedWrites(*folder, IsOurs, patience);
        }
    } catch (...) {
        // Out of memory, say: nothing is shown rather than part of a layout.
        values = {};
        values.outcome = LayoutValues::Outcome::LockNotHad;
        return values;
    }
}

namespace settings_testing {

void SetLoadingPatience(std::chrono::milliseconds patience) {
    loadingPatience = patience.count();
}

std::chrono::milliseconds LoadingPatience() {
    return std::chrono::milliseconds(loadingPatience.load());
}

}  // namespace settings_testing

// A layout on its way: read by the layout reader, then shown by the window that asked for it, unless that
// window has asked for another since.
struct okienko::LayoutLoad {
    std::uint64_t ticket = 0;
    std::int64_t templateNumber = 0;
    std::optional<framework::FolderItem> folder;
    std::weak_ptr<std::atomic<std::uint64_t>> wanted;
    std::shared_ptr<std::atomic<bool>> unsettled;

    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    LayoutValues values;

    bool Stale() const {
        const auto window = wanted.lock();
        return !window || window->load() != ticket;
    }

    // Runs on the layout reader.
    void Read() {
        LayoutValues read;
        const auto patience = settings_testing::LoadingPatience();
        bool settled = true;
        if (folder && unsettled->load()) {
            // The first load since the start: nothing is read before every save left half done (by a crash,
            // or by another editor holding the folder now) is finished. This is the start's recovery, off
            // the window's thread, so that the window shows without waiting for the folder's history.
            try {
                settled = framework::FinishInterruptedWrites(*folder, IsOurs, patience).lockHeld;
            } catch (...) {
                settled = false;
            }
            if (settled) unsettled->store(false);
            else read.outcome = LayoutValues::Outcome::LockNotHad;
        }
        if (settled) read = ReadLayout(folder, templateNumber, patience, [this] { return Stale(); });
        {
            std::lock_guard lock(mutex);
            values = std::move(read);
            done = true;
        }
        arrived.notify_all();
    }
};

namespace {

// One thread of its own reads the layouts, one after the other: a load may wait long for the folder, and
// must hold up neither the window nor the pictures on the workers. Layouts no longer wanted are skipped.
class LayoutReader {
public:
    static LayoutReader& Instance() {
        static LayoutReader* const reader = new LayoutReader;  // its thread runs to the process's end
        return *reader;
    }

    void Read(std::shared_ptr<okienko::LayoutLoad> load, std::function<void()> report) {
        {
            std::lock_guard lock(mutex_);
            queue_.emplace_back(std::move(load), std::move(report));
        }
        waiting_.notify_one();
    }

private:
    LayoutReader() {
        // The application object goes before the process ends: from then on no report is handed over.
        qAddPostRoutine([] {
            std::lock_guard lock(ReportMutex());
            Closed() = true;
        });
        std::thread([this] { Run(); }).detach();
    }

    static std::mutex& ReportMutex() {
        static std::mutex* const mutex = new std::mutex;  // in use until the process's very end
        return *mutex;
    }
    static bool& Closed() {
        static bool closed = false;
        return closed;
    }

    [[noreturn]] void Run() {
        for (;;) {
            std::pair<std::shared_ptr<okienko::LayoutLoad>, std::function<void()>> next;
            {
                std::unique_lock lock(mutex_);
                waiting_.wait(lock, [this] { return !queue_.empty(); });
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            if (next.first->Stale()) continue;
            next.first->Read();
            std::lock_guard lock(ReportMutex());
            if (!Closed()) framework::RunOnWindowThread(std::move(next.second));
        }
    }

    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<std::pair<std::shared_ptr<okienko::LayoutLoad>, std::function<void()>>> queue_;
};

}  // namespace

// The template's layout is read under the folder's lock on the layout reader, and shown when it comes:
// the window never waits for the folder. Until then the template shows what pokaz_wzor left, and the
// controls that change its layout take no input: what they did would vanish when the layout comes.
void okienko::wczytaj_ustawienia() {
    auto load = std::make_shared<LayoutLoad>();
    load->ticket = ++layout_tickets_;
    load->templateNumber = aktualny_wzor;
    try {
        load->folder = SettingsFolder();
    } catch (...) {
        // No Documents folder: nothing is remembered.
    }
    load->wanted = layout_wanted_;
    load->unsettled = folder_unsettled_;
    layout_wanted_->store(load->ticket);
    layout_on_its_way_ = load;
    for (framework::RectControl* input : LayoutInputs()) input->SetWaiting(true);
    // What was on its way belongs to the template shown before.
    OwnPictureChanged();
    wlasny_obrazek_png = {};
    const int refused = RefuseSavesAwaitingLayout();
    LayoutReader::Instance().Read(load, lifetime_.Guard([this, load] { ShowLayout(load); }));
    for (int i = 0; i < refused; ++i) framework::MessageBox("Nie udało się zapisać danych");
}

void okienko::AwaitLayout(std::chrono::milliseconds patience) {
    const std::shared_ptr<LayoutLoad> load = layout_on_its_way_;
    if (!load) return;
    {
        std::unique_lock lock(load->mutex);
        if (!load->arrived.wait_for(lock, patience, [&] { return load->done; })) return;
    }
    ShowLayout(load);
}

// The layout read, put in the window as the three blocks say. The controls that change it took no input
// meanwhile; an own picture still being decoded from before the switch gives way to it.
void okienko::ShowLayout(const std::shared_ptr<LayoutLoad>& load) {
    if (load != layout_on_its_way_) return;  // shown already, or another template asked for since
    layout_on_its_way_.reset();
    for (framework::RectControl* input : LayoutInputs()) input->SetWaiting(false);
    const LayoutValues& values = load->values;
    const std::int64_t n = load->templateNumber;

    OwnPictureChanged();
    wlasny_obrazek = nullptr;
    wlasny_obrazek_png = {};
    if (values.outcome != LayoutValues::Outcome::Read) {
        // Not shown half: the texts as of a template never remembered, and no save over it (it would
        // write back what is not its layout) until it has been loaded whole.
        not_loaded_whole_.insert(n);
        for (int line = 1; line <= 4; ++line) TextLine(line).SetText(kPlaceholder);
        wzor().Refresh(true);
        if (values.outcome == LayoutValues::Outcome::Unfinished && !told_unfinished_save_) {
            told_unfinished_save_ = true;  // once a run: every template it names would say it again
            framework::MessageBox(kUnfinishedSaveMessage);
        }
        TakeAwaitedLayouts();
        return;
    }
    not_loaded_whole_.erase(n);

    // Block 1: the sixteen text-line values.
    try {
        for (int line = 1; line <= 4; ++line) {
            if (values.lineValuesRead < line) throw std::runtime_error("tekst");
            TextLine(line).SetText(values.texts[static_cast<std::size_t>(line - 1)]);
        }
        for (int i = 0; i < 12; ++i) {
            if (values.lineValuesRead < 5 + i) throw std::runtime_error("liczba");
            const int line = i % 4 + 1;
            std::int64_t& field = i < 4 ? TextX(line) : i < 8 ? TextY(line) : TextSize(line);
            field = values.numbers[static_cast<std::size_t>(i)];
        }
    } catch (...) {
        for (int line = 1; line <= 4; ++line) TextLine(line).SetText(kPlaceholder);
    }

    // Block 2: the own picture (none when the file is empty or no picture). The file was opened with the
    // rest of the layout, under the lock; it is read and decoded on a worker, and shows when decoded. Its
    // PNG bytes stay beside it as the data a later remembering writes.
    if (values.ownPicture) {
        DecodeOwnPictureOnWorker(
            [opened = values.ownPicture] {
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

    // Block 3: the own picture's position.
    if (values.stickerValuesRead >= 1) naklejka_x = values.sticker[0];
    if (values.stickerValuesRead >= 2) naklejka_y = values.sticker[1];

    wzor().Refresh(true);
    TakeAwaitedLayouts();
}
