#pragma once

#include "framework/pictures/PendingPicture.h"
#include "framework/pictures/Picture.h"
#include "framework/pictures/PngData.h"
#include "framework/widgets/BusyCursor.h"
#include "framework/widgets/Controls.h"
#include "framework/widgets/Window.h"
#include "framework/widgets/WindowThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The poster editor's one window. It holds the whole poster state in its fields and carries every event
// handler of the program; the handlers live in src/poster_editor.
class okienko : public framework::Window {
public:
    using Canvas = framework::Canvas;
    using TextArea = framework::TextArea;
    using PushButton = framework::PushButton;
    using Label = framework::Label;
    using Graphics = framework::Graphics;
    using PicturePtr = framework::PicturePtr;

    static constexpr const char* kClassName = "okienko.okienko";

    okienko() = default;
    ~okienko() override;

    // ---- State (starting values as a new window has them) ----
    framework::PendingPicture tlo;                  // the template file just read, before it joins zestaw
    std::vector<framework::PendingPicture> zestaw;  // the template set; index = template number
    PicturePtr wlasny_obrazek;                      // the own picture, or none
    framework::PngData wlasny_obrazek_png;          // its PNG data for remembering, made beforehand
    std::int64_t naklejka_x = 100;
    std::int64_t naklejka_y = 100;

    // Text line fields are private below; the handlers and the tests reach them through these.
    std::int64_t& TextX(int line);
    std::int64_t& TextY(int line);
    std::int64_t& TextSize(int line);
    std::int64_t& AktualnyWzor() { return aktualny_wzor; }
    TextArea& TextLine(int line);  // tekst1 .. tekst4
    // The controls that change the template's layout in the window: the four text boxes, the 28 arrows and
    // the own picture's two buttons. They take no input while its layout is on its way, which would
    // overwrite what they did.
    std::vector<framework::RectControl*> LayoutInputs() const;
    // True while the template's layout or an own picture is on its way, or a click on "ZAPAMIĘTAJ WYGLĄD"
    // waits for them or for the own picture's PNG data.
    bool OwnPictureBusy() const {
        return layout_on_its_way_ || !own_picture_pending_.empty() || !saves_waiting_.empty();
    }

    // ---- Control accessors, in creation order ----
    Canvas& wzor() const;
    TextArea& tekst1() const;
    Canvas& gora1() const;
    Canvas& powieksz1() const;
    Canvas& pomniejsz1() const;
    Canvas& dol1() const;
    Canvas& lewo1() const;
    Canvas& prawo1() const;
    TextArea& tekst2() const;
    Canvas& gora2() const;
    Canvas& powieksz2() const;
    Canvas& pomniejsz2() const;
    Canvas& dol2() const;
    Canvas& lewo2() const;
    Canvas& prawo2() const;
    TextArea& tekst3() const;
    Canvas& gora3() const;
    Canvas& powieksz3() const;
    Canvas& pomniejsz3() const;
    Canvas& dol3() const;
    Canvas& lewo3() const;
    Canvas& prawo3() const;
    TextArea& tekst4() const;
    Canvas& gora4() const;
    Canvas& powieksz4() const;
    Canvas& pomniejsz4() const;
    Canvas& dol4() const;
    Canvas& lewo4() const;
    Canvas& prawo4() const;
    PushButton& wlasny() const;
    PushButton& gotowe() const;
    Canvas& lewo_wzor() const;
    Canvas& prawo_wzor() const;
    PushButton& zapamietaj() const;
    Canvas& gora5() const;
    Canvas& dol5() const;
    Canvas& lewo5() const;
    Canvas& prawo5() const;
    PushButton& usun_logo() const;
    PushButton& koniec() const;
    Canvas& logo_brantwel() const;
    Label& Label1() const;
    Label& adres_strony() const;

    // ---- Event handlers ----
    void wzor_Paint(Canvas& canvas, Graphics& g);
    void wzor_Open(Canvas& canvas);
    void wzor_DoubleClick(Canvas& canvas, std::int64_t x, std::int64_t y);
    // One nudge handler serves the 28 arrows: the arrow's name picks its field and step.
    bool Nudge_MouseDown(Canvas& arrow, std::int64_t x, std::int64_t y);
    void tekst_TextChange(TextArea& area);
    void wlasny_Action(PushButton& button);
    void gotowe_Action(PushButton& button);
    bool lewo_wzor_MouseDown(Canvas& canvas, std::int64_t x, std::int64_t y);
    bool prawo_wzor_MouseDown(Canvas& canvas, std::int64_t x, std::int64_t y);
    void zapamietaj_Action(PushButton& button);
    void usun_logo_Action(PushButton& button);
    void koniec_Action(PushButton& button);
    void Label1_Open(Label& label);
    bool adres_strony_MouseDown(Label& label, std::int64_t x, std::int64_t y);

    // ---- Steps shared by the handlers ----
    void wczytaj_zestaw();
    void pokaz_wzor();
    void wczytaj_ustawienia();
    // Waits up to `patience` for the layout on its way and shows it if it came (the opening, so that the
    // first frame shows it; and the fuzz target).
    void AwaitLayout(std::chrono::milliseconds patience);

    struct LayoutLoad;  // a template's layout on its way from the layout reader

protected:
    void Layout() override;
    void CreateControls() override;
    void Open() override;   // Event_Open
    void Close() override;  // Event_Close

    // Creation of one control: added under its name, given its backdrop, its settings, then its handlers.
    virtual void CreateControl(std::size_t index);

private:
    // An own picture decoded on a worker, with its PNG data; or why there is none.
    struct OwnPictureResult {
        framework::DecodedPicture decoded;
        framework::PngData png;
        std::exception_ptr failure;  // raised where the synchronous step would have raised it
    };
    // A click on "ZAPAMIĘTAJ WYGLĄD": the layout as it stood then, its ".obrazek" file still to be filled in
    // with the own picture's PNG data once those are ready.
    struct LayoutSave {
        std::vector<std::pair<std::string, std::string>> files;
        framework::PngData ownPicture;
        // The own pictures that were on their way at the click (their decodes' tickets): the save waits for
        // them, and writes the latest that turns out a picture (its ticket here, 0: the one shown then).
        std::set<std::uint64_t> awaitedTickets;
        std::uint64_t pictureTicket = 0;
        // Clicked while the template's layout was on its way: taken once it has been shown.
        bool awaitingLayout = false;
        bool waiting = false;
    };

    // Runs `decode` on a worker; `show` then gets its result on the window's thread, and returns whether it
    // changed the own picture. A result that comes after the own picture was changed since (chosen, removed,
    // or dropped by a switch) is dropped, so the last change the user made stays the one shown.
    void DecodeOwnPictureOnWorker(std::function<OwnPictureResult()> decode,
                                  std::function<bool(OwnPictureResult&)> show);
    // The own picture has just been changed here (removed, or dropped by a switch): whatever is on its way
    // is stale.
    void OwnPictureChanged();
    framework::PngData OwnPictureData();
    LayoutSave TakeLayout();
    void zapisz_ustawienia(const LayoutSave& layout);
    void WriteWaitingSaves();
    void SettleAwaitingSaves(std::uint64_t ticket, const OwnPictureResult& result);
    // The clicks that waited for the layout just shown take it now (or are refused, with their message).
    void TakeAwaitedLayouts();
    // Drops the clicks that waited for a layout that will not be shown now; says how many.
    int RefuseSavesAwaitingLayout();
    void ShowLayout(const std::shared_ptr<LayoutLoad>& load);
    void ShowBusyCursor();

    void Event_Open();
    void Event_Close();

    std::int64_t tekst1_x = 100;
    std::int64_t tekst1_y = 300;
    std::int64_t tekst1_wielkosc = 30;
    std::int64_t aktualny_wzor = 0;
    std::int64_t tekst2_wielkosc = 30;
    std::int64_t tekst3_wielkosc = 30;
    std::int64_t tekst4_wielkosc = 30;
    std::int64_t tekst2_x = 120;
    std::int64_t tekst3_x = 140;
    std::int64_t tekst4_x = 160;
    std::int64_t tekst2_y = 350;
    std::int64_t tekst3_y = 400;
    std::int64_t tekst4_y = 450;

    std::uint64_t own_picture_tickets_ = 0;       // handed out, one for every change and every decode
    std::uint64_t own_picture_shown_ticket_ = 0;  // that of the last change made to the own picture
    std::set<std::uint64_t> own_picture_pending_;  // the tickets of the decodes on the workers
    std::deque<LayoutSave> saves_waiting_;
    std::unique_ptr<framework::BusyCursor> busy_cursor_;

    std::uint64_t layout_tickets_ = 0;
    std::shared_ptr<LayoutLoad> layout_on_its_way_;
    // The ticket of the layout wanted now, for the reader to skip those the user has moved on from.
    std::shared_ptr<std::atomic<std::uint64_t>> layout_wanted_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    // Set at the start: the next load finishes what earlier saves left (the start's recovery) before it reads.
    std::shared_ptr<std::atomic<bool>> folder_unsettled_ = std::make_shared<std::atomic<bool>>(false);
    // Templates whose layout could not be loaded whole: a save of them is refused until it has been.
    std::set<std::int64_t> not_loaded_whole_;
    bool told_unfinished_save_ = false;
    framework::Lifetime lifetime_;
};

// The implicit instance: the one live window, created (and built) on the first request.
std::shared_ptr<okienko> okienko_instance();
