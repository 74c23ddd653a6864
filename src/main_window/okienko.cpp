/*
 * Builds the main window from the control table and wires its events. Layout applies the window's
 * designer list, CreateControls creates every table row in order, and each CreateControl adds the
 * control, gives it its backdrop, applies its designer list, then attaches handlers picked by its
 * name or kind. The accessors fetch controls by name, and TextX, TextY, TextSize and TextLine map
 * line numbers 1 to 4 to the text fields and boxes. Closing the window quits the program, and
 * okienko_instance hands out the one registered window, building it on the first request.
 */
#include "main_window/okienko.h"

#include "main_window/ControlTable.h"
#include "main_window/PictureResources.h"

#include "framework/Exceptions.h"
#include "framework/widgets/Application.h"
#include "framework/widgets/RecordList.h"

#include <set>

using framework::Canvas;
using framework::Label;
using framework::PushButton;
using framework::TextArea;

okienko::~okienko() = default;

// ---- Text line fields ----

std::int64_t& okienko::TextX(int line) {
    // Expects a line from 1 to 4: TextX(3) reads index 2, giving tekst3_x, which is 140 in a new
    // window.
    std::int64_t* fields[] = {&tekst1_x, &tekst2_x, &tekst3_x, &tekst4_x};
    return *fields[line - 1];
}

std::int64_t& okienko::TextY(int line) {
    std::int64_t* fields[] = {&tekst1_y, &tekst2_y, &tekst3_y, &tekst4_y};
    return *fields[line - 1];
}

std::int64_t& okienko::TextSize(int line) {
    std::int64_t* fields[] = {&tekst1_wielkosc, &tekst2_wielkosc, &tekst3_wielkosc, &tekst4_wielkosc};
    return *fields[line - 1];
}

TextArea& okienko::TextLine(int line) {
    switch (line) {
    case 1: return tekst1();
    case 2: return tekst2();
    case 3: return tekst3();
    case 4: return tekst4();
    }
    // Any line outside 1 to 4 raises OutOfBoundsException naming the line.
    throw framework::OutOfBoundsException("Nie ma wiersza tekstu " + std::to_string(line));
}

// ---- Accessors ----

#define GLIMBARD_ACCESSOR(name, type) \
    type& okienko::name() const { return ControlAs<type>(#name); }

// Each accessor looks its control up by the stringified name, so the name must match that
// control's row name in the table.
GLIMBARD_ACCESSOR(wzor, Canvas)
GLIMBARD_ACCESSOR(tekst1, TextArea)
GLIMBARD_ACCESSOR(gora1, Canvas)
GLIMBARD_ACCESSOR(powieksz1, Canvas)
GLIMBARD_ACCESSOR(pomniejsz1, Canvas)
GLIMBARD_ACCESSOR(dol1, Canvas)
GLIMBARD_ACCESSOR(lewo1, Canvas)
GLIMBARD_ACCESSOR(prawo1, Canvas)
GLIMBARD_ACCESSOR(tekst2, TextArea)
GLIMBARD_ACCESSOR(gora2, Canvas)
GLIMBARD_ACCESSOR(powieksz2, Canvas)
GLIMBARD_ACCESSOR(pomniejsz2, Canvas)
GLIMBARD_ACCESSOR(dol2, Canvas)
GLIMBARD_ACCESSOR(lewo2, Canvas)
GLIMBARD_ACCESSOR(prawo2, Canvas)
GLIMBARD_ACCESSOR(tekst3, TextArea)
GLIMBARD_ACCESSOR(gora3, Canvas)
GLIMBARD_ACCESSOR(powieksz3, Canvas)
GLIMBARD_ACCESSOR(pomniejsz3, Canvas)
GLIMBARD_ACCESSOR(dol3, Canvas)
GLIMBARD_ACCESSOR(lewo3, Canvas)
GLIMBARD_ACCESSOR(prawo3, Canvas)
GLIMBARD_ACCESSOR(tekst4, TextArea)
GLIMBARD_ACCESSOR(gora4, Canvas)
GLIMBARD_ACCESSOR(powieksz4, Canvas)
GLIMBARD_ACCESSOR(pomniejsz4, Canvas)
GLIMBARD_ACCESSOR(dol4, Canvas)
GLIMBARD_ACCESSOR(lewo4, Canvas)
GLIMBARD_ACCESSOR(prawo4, Canvas)
GLIMBARD_ACCESSOR(wlasny, PushButton)
GLIMBARD_ACCESSOR(gotowe, PushButton)
GLIMBARD_ACCESSOR(lewo_wzor, Canvas)
GLIMBARD_ACCESSOR(prawo_wzor, Canvas)
GLIMBARD_ACCESSOR(zapamietaj, PushButton)
GLIMBARD_ACCESSOR(gora5, Canvas)
GLIMBARD_ACCESSOR(dol5, Canvas)
GLIMBARD_ACCESSOR(lewo5, Canvas)
GLIMBARD_ACCESSOR(prawo5, Canvas)
GLIMBARD_ACCESSOR(usun_logo, PushButton)
GLIMBARD_ACCESSOR(koniec, PushButton)
GLIMBARD_ACCESSOR(logo_brantwel, Canvas)
GLIMBARD_ACCESSOR(Label1, Label)
GLIMBARD_ACCESSOR(adres_strony, Label)

#undef GLIMBARD_ACCESSOR

// ---- Hooks ----

void okienko::Layout() {
    // The window's own designer list is applied to the window itself, separately from the
    // per-control lists.
    framework::SetProperties(*this, WindowDesignerList());
}

void okienko::Close() {
    // Close always goes through Event_Close, so closing the window ends the program with code 0.
    Event_Close();
}

void okienko::Event_Close() {
    framework::Quit(0);
}

void okienko::Open() {
    Event_Open();
}

void okienko::CreateControls() {
    // The loop index selects both the table row and that control's designer list, so creation
    // follows table order.
    for (std::size_t index = 0; index < kControlCount; ++index) CreateControl(index);
}

namespace {

std::unique_ptr<framework::RectControl> NewControl(ControlClass kind) {
    switch (kind) {
    case ControlClass::Canvas: return std::make_unique<Canvas>();
    case ControlClass::TextArea: return std::make_unique<TextArea>();
    case ControlClass::PushButton: return std::make_unique<PushButton>();
    case ControlClass::Label: return std::make_unique<Label>();
    }
    // A kind outside the four cases gives no control.
    return nullptr;
}

bool IsNudgeArrow(std::string_view name) {
    // The set is built once, on the first call, and then reused.
    static const std::set<std::string_view> arrows = [] {
        std::set<std::string_view> names;
        for (const char* n : {"gora1", "powieksz1", "pomniejsz1", "dol1", "lewo1", "prawo1", "gora2", "powieksz2",
                              "pomniejsz2", "dol2", "lewo2", "prawo2", "gora3", "powieksz3", "pomniejsz3", "dol3",
                              "lewo3", "prawo3", "gora4", "powieksz4", "pomniejsz4", "dol4", "lewo4", "prawo4",
                              "gora5", "dol5", "lewo5", "prawo5"})
            names.insert(n);
        return names;
    }();
    return arrows.count(name) > 0;
}

}  // namespace

// Text areas are picked by type, while the 28 arrows and the two own-picture buttons are picked by
// name; the result follows the order of Controls().
std::vector<framework::RectControl*> okienko::LayoutInputs() const {
    std::vector<framework::RectControl*> inputs;
    for (const auto& control : Controls())
        if (dynamic_cast<TextArea*>(control.get()) || IsNudgeArrow(control->Name()) || control->Name() == "wlasny" ||
            control->Name() == "usun_logo")
            inputs.push_back(control.get());
    return inputs;
}

void okienko::CreateControl(std::size_t index) {
    const ControlRow& row = ControlTable()[index];
    const std::string name(row.name);
    AddControl(name, NewControl(row.kind));

    // An empty backdrop leaves the control as created; a name with no getter sets a null backdrop.
    // Only canvas rows may name a backdrop, since the control is taken as a Canvas.
    if (!row.backdrop.empty()) {
        const PictureGetter getter = PictureGetterByName(row.backdrop);
        ControlAs<Canvas>(name).SetBackdrop(getter ? getter() : nullptr);
    }

    // The designer list is applied after the backdrop is set, and handlers are attached only after
    // both.
    framework::RectControl* control = ControlByName(name);
    framework::SetProperties(*control, ControlDesignerList(index));

    // Handlers, in the order of the control's events.
    if (name == "wzor") {
        // wzor alone gets paint, open and double-click handlers.
        Canvas& canvas = ControlAs<Canvas>(name);
        canvas.Paint = [this](Canvas& c, framework::Graphics& g) { wzor_Paint(c, g); };
        canvas.Open = [this](Canvas& c) { wzor_Open(c); };
        canvas.DoubleClick = [this](Canvas& c, std::int64_t x, std::int64_t y) { wzor_DoubleClick(c, x, y); };
    } else if (row.kind == ControlClass::TextArea) {
        // Every text area shares one handler, which repaints wzor.
        ControlAs<TextArea>(name).TextChange = [this](TextArea& area) { tekst_TextChange(area); };
    } else if (IsNudgeArrow(name)) {
        // All 28 arrows share Nudge_MouseDown, whose result is passed back to the framework; it
        // picks the field from the arrow's name.
        ControlAs<Canvas>(name).MouseDown = [this](Canvas& c, std::int64_t x, std::int64_t y) {
            return Nudge_MouseDown(c, x, y);
        };
    } else if (name == "lewo_wzor") {
        ControlAs<Canvas>(name).MouseDown = [this](Canvas& c, std::int64_t x, std::int64_t y) {
            return lewo_wzor_MouseDown(c, x, y);
        };
    } else if (name == "prawo_wzor") {
        ControlAs<Canvas>(name).MouseDown = [this](Canvas& c, std::int64_t x, std::int64_t y) {
            return prawo_wzor_MouseDown(c, x, y);
        };
    } else if (name == "wlasny") {
        ControlAs<PushButton>(name).Action = [this](PushButton& b) { wlasny_Action(b); };
    } else if (name == "gotowe") {
        ControlAs<PushButton>(name).Action = [this](PushButton& b) { gotowe_Action(b); };
    } else if (name == "zapamietaj") {
        ControlAs<PushButton>(name).Action = [this](PushButton& b) { zapamietaj_Action(b); };
    } else if (name == "usun_logo") {
        ControlAs<PushButton>(name).Action = [this](PushButton& b) { usun_logo_Action(b); };
    } else if (name == "koniec") {
        ControlAs<PushButton>(name).Action = [this](PushButton& b) { koniec_Action(b); };
    } else if (name == "Label1") {
        ControlAs<Label>(name).Open = [this](Label& l) { Label1_Open(l); };
    } else if (name == "adres_strony") {
        ControlAs<Label>(name).MouseDown = [this](Label& l, std::int64_t x, std::int64_t y) {
            return adres_strony_MouseDown(l, x, y);
        };
    }
    // logo_brantwel has no handler: a click on it reaches no code of ours.
}

std::shared_ptr<okienko> okienko_instance() {
    // A window already registered under the class name is reused, but it must be an okienko or
    // IllegalCastException is raised.
    if (auto live = framework::ImplicitWindow(okienko::kClassName)) {
        auto window = std::dynamic_pointer_cast<okienko>(live);
        if (!window) throw framework::IllegalCastException("okno nie jest klasy okienko");
        return window;
    }
    auto window = std::make_shared<okienko>();
    // Construct runs before registration, so if it throws nothing is registered and the next
    // request builds again.
    window->Construct();
    framework::SetImplicitWindow(okienko::kClassName, window);
    return window;
}
