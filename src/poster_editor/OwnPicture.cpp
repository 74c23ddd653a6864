#include "poster_editor/SettingsStore.h"

#include "main_window/okienko.h"

#include "framework/Exceptions.h"
#include "framework/files/Files.h"
#include "framework/pictures/PendingPicture.h"
#include "framework/widgets/BusyCursor.h"
#include "framework/widgets/Dialogs.h"

namespace {

std::string RefusalMessage(const std::string& name, framework::PictureRefusal refusal) {
    if (refusal == framework::PictureRefusal::TooLarge) return "Plik „" + name + "” jest zbyt duży.";
    return "Plik „" + name + "” nie jest obrazem JPEG ani PNG.";
}

}  // namespace

// The file is read and decoded on a worker (a photo takes seconds); the window goes on meanwhile under a
// busy cursor, and the picture, or what is wrong with the file, comes when the worker is done.
void okienko::wlasny_Action(PushButton&) {
    const std::vector<framework::FileType> types = {{"image/jpeg", "jpg;jpeg"}, {"image/png", "png"}};
    const std::optional<std::string> chosen = framework::Dialogs().ShowOpenFileDialog(types);
    if (!chosen) return;

    const framework::FolderItem file(*chosen);
    DecodeOwnPictureOnWorker(
        [file] {
            // Fails where reading it whole would (the reason then goes to the last-resort message); the
            // picture is decoded straight from the file, so its bytes are never held beside it.
            file.CheckReadable(kMaxOwnPictureFileBytes);
            OwnPictureResult result;
            result.decoded = framework::Picture::DecodeFile(file.Path());
            if (result.decoded.picture) result.png = framework::PngData::EncodeOnWorker(result.decoded.picture);
            return result;
        },
        [this, name = file.Name()](OwnPictureResult& result) {
            // Choosing a wrong file is an ordinary mistake: say so plainly, and keep the earlier logo.
            if (!result.decoded.picture) {
                framework::MessageBox(RefusalMessage(name, result.decoded.refusal));
                return false;
            }
            wlasny_obrazek = std::move(result.decoded.picture);
            wlasny_obrazek_png = std::move(result.png);
            wzor().Refresh(true);
            return true;
        });
}

void okienko::usun_logo_Action(PushButton&) {
    wlasny_obrazek = nullptr;
    wlasny_obrazek_png = {};
    OwnPictureChanged();
    wzor().Refresh(true);
}

void okienko::OwnPictureChanged() {
    own_picture_shown_ticket_ = ++own_picture_tickets_;
}

void okienko::DecodeOwnPictureOnWorker(std::function<OwnPictureResult()> decode,
                                       std::function<bool(OwnPictureResult&)> show) {
    const std::uint64_t ticket = ++own_picture_tickets_;
    own_picture_pending_.insert(ticket);
    ShowBusyCursor();
    auto result = std::make_shared<OwnPictureResult>();
    std::function<void()> report = lifetime_.Guard([this, ticket, result, show = std::move(show)] {
        own_picture_pending_.erase(ticket);
        SettleAwaitingSaves(ticket, *result);  // before show() takes the result's data
        ShowBusyCursor();
        if (ticket < own_picture_shown_ticket_) return;
        if (result->failure) std::rethrow_exception(result->failure);
        if (show(*result)) own_picture_shown_ticket_ = ticket;
    });
    framework::RunOnWorker([decode = std::move(decode), result, report = std::move(report)]() mutable {
        try {
            *result = decode();
        } catch (...) {
            result->failure = std::current_exception();
        }
        framework::RunOnWindowThread(std::move(report));
    });
}

// PNG data made beforehand for the own picture shown. A picture put there by other means than choosing or
// loading has none yet: it is encoded here when that costs little, on a worker otherwise.
framework::PngData okienko::OwnPictureData() {
    if (!wlasny_obrazek) return {};
    if (!wlasny_obrazek_png.Of(wlasny_obrazek)) {
        const bool small = wlasny_obrazek->Width() <= wzor().Width() && wlasny_obrazek->Height() <= wzor().Height();
        wlasny_obrazek_png = small ? framework::PngData::EncodeHere(wlasny_obrazek)
                                   : framework::PngData::EncodeOnWorker(wlasny_obrazek);
    }
    return wlasny_obrazek_png;
}

void okienko::ShowBusyCursor() {
    // Not for a layout on its way alone: that takes milliseconds, unless another editor holds the folder.
    if (own_picture_pending_.empty() && saves_waiting_.empty()) busy_cursor_.reset();
    else if (!busy_cursor_) busy_cursor_ = std::make_unique<framework::BusyCursor>();
}
