/*
 * Describes the designer settings of one fixed-size window and its controls, and encodes them as
 * record lists. Each row of the control table supplies a control's name, class, position, size,
 * tab index and text. ControlDesignerList joins the records shared by every control with those of
 * its class and encodes the result. WindowDesignerList encodes the window's own settings. Both
 * encode once, on their first call, and return the same string afterwards, ready for SetProperties
 * on a target whose table knows each name.
 */
#include "main_window/ControlTable.h"

#include "main_window/MakerSettings.h"

#include "framework/widgets/RecordList.h"

#include <vector>

namespace {

using framework::Color;
using framework::FontUnits;
using framework::Record;
using C = ControlClass;

// Row order is the index ControlDesignerList takes, so moving a row changes which list an index
// returns.
constexpr std::array<ControlRow, kControlCount> kControls = {{
    {"wzor", C::Canvas, 50, 19, 495, 700, 2, "", ""},
    {"tekst1", C::TextArea, 607, 180, 278, 92, 20, "Glimbard", ""},
    {"gora1", C::Canvas, 570, 179, 25, 25, 7, "", "s_gora"},
    {"powieksz1", C::Canvas, 570, 213, 25, 25, 8, "", "t_plus"},
    {"pomniejsz1", C::Canvas, 891, 214, 25, 25, 32, "", "t_minus"},
    {"dol1", C::Canvas, 891, 249, 25, 25, 33, "", "s_dol"},
    {"lewo1", C::Canvas, 570, 248, 25, 25, 9, "", "s_lewo"},
    {"prawo1", C::Canvas, 891, 180, 25, 25, 31, "", "s_prawo"},
    {"tekst2", C::TextArea, 607, 291, 278, 92, 21, "przygotuj", ""},
    {"gora2", C::Canvas, 570, 290, 25, 25, 10, "", "s_gora"},
    {"powieksz2", C::Canvas, 570, 324, 25, 25, 11, "", "t_plus"},
    {"pomniejsz2", C::Canvas, 891, 325, 25, 25, 35, "", "t_minus"},
    {"dol2", C::Canvas, 891, 360, 25, 25, 36, "", "s_dol"},
    {"lewo2", C::Canvas, 570, 359, 25, 25, 12, "", "s_lewo"},
    {"prawo2", C::Canvas, 891, 291, 25, 25, 34, "", "s_prawo"},
    {"tekst3", C::TextArea, 607, 399, 278, 92, 22, "szybko", ""},
    {"gora3", C::Canvas, 570, 398, 25, 25, 13, "", "s_gora"},
    {"powieksz3", C::Canvas, 570, 432, 25, 25, 14, "", "t_plus"},
    {"pomniejsz3", C::Canvas, 891, 433, 25, 25, 38, "", "t_minus"},
    {"dol3", C::Canvas, 891, 468, 25, 25, 39, "", "s_dol"},
    {"lewo3", C::Canvas, 570, 467, 25, 25, 15, "", "s_lewo"},
    {"prawo3", C::Canvas, 891, 399, 25, 25, 37, "", "s_prawo"},
    {"tekst4", C::TextArea, 607, 509, 278, 92, 23, "glimba", ""},
    {"gora4", C::Canvas, 570, 508, 25, 25, 16, "", "s_gora"},
    {"powieksz4", C::Canvas, 570, 542, 25, 25, 17, "", "t_plus"},
    {"pomniejsz4", C::Canvas, 891, 543, 25, 25, 41, "", "t_minus"},
    {"dol4", C::Canvas, 891, 578, 25, 25, 42, "", "s_dol"},
    {"lewo4", C::Canvas, 570, 577, 25, 25, 18, "", "s_lewo"},
    {"prawo4", C::Canvas, 891, 509, 25, 25, 40, "", "s_prawo"},
    {"wlasny", C::PushButton, 767, 50, 149, 20, 26, "DODATKOWE LOGO", ""},
    {"gotowe", C::PushButton, 570, 50, 158, 20, 4, "ZAPISZ NA PULPICIE", ""},
    {"lewo_wzor", C::Canvas, 20, 19, 25, 25, 0, "", "s_lewo"},
    {"prawo_wzor", C::Canvas, 20, 50, 25, 25, 1, "", "s_prawo"},
    {"zapamietaj", C::PushButton, 570, 20, 158, 20, 3, "ZAPAMIĘTAJ WYGLĄD", ""},
    {"gora5", C::Canvas, 770, 20, 25, 25, 25, "", "s_gora"},
    {"dol5", C::Canvas, 888, 20, 25, 25, 30, "", "s_dol"},
    {"lewo5", C::Canvas, 804, 20, 25, 25, 28, "", "s_lewo"},
    {"prawo5", C::Canvas, 854, 20, 25, 25, 29, "", "s_prawo"},
    {"usun_logo", C::PushButton, 767, 80, 149, 20, 27, "USUŃ LOGO", ""},
    {"koniec", C::PushButton, 570, 82, 158, 20, 5, "WYJDŹ Z APLIKACJI", ""},
    {"logo_brantwel", C::Canvas, 649, 639, 193, 55, 24, "", "male250x50"},
    {"Label1", C::Label, 570, 110, 346, 57, 6, "Glimbard", ""},
    {"adres_strony", C::Label, 570, 690, 346, 20, 19, kMakerWebAddressShown, ""},
}};

// Every control's Index record carries this same value.
constexpr std::int64_t kIndexNone = -2147483648LL;
// One shared empty string, copied into each of the many empty String records.
const std::string kEmpty;

// Takes the bytes in stored order. Color reads b2 as red, b1 as green and b0 as blue, and does not
// read b3.
Color Bytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return Color{{b0, b1, b2, b3}};
}

// The 14 records every control's list begins with.
std::vector<Record> CommonRecords(const ControlRow& c) {
    // Only the name, position, size and tab index come from the row; the other ten records are the
    // same for every control. These records come first in every list, before the class records.
    return {{"Name", std::string(c.name)}, {"Index", kIndexNone},   {"Left", c.left},
            {"Top", c.top},                {"Width", c.width},      {"Height", c.height},
            {"LockLeft", true},            {"LockTop", true},       {"LockRight", false},
            {"LockBottom", false},         {"TabIndex", c.tabIndex}, {"TabPanelIndex", std::int64_t{0}},
            {"TabStop", true},             {"AllowAutoDeactivate", true}};
}

// The row's text is copied once and used only by the classes that carry text: TextArea and Label
// as Text, PushButton as Caption. Canvas lists carry no text.
std::vector<Record> ClassRecords(const ControlRow& c) {
    const std::string text(c.text);
    switch (c.kind) {
    case C::Canvas:
        return {{"Enabled", true},      {"Tooltip", kEmpty},     {"AllowFocusRing", true},
                {"Visible", true},      {"AllowFocus", false},   {"AllowTabs", false},
                {"Transparent", true},  {"DoubleBuffer", false}, {"Transparent", true},
                {"InitialParent", kEmpty}};
    // Only the area named tekst4 gets TextAlignment 1; every other text area gets 0.
    case C::TextArea:
        return {{"BackgroundColor", Bytes(0xFF, 0xFF, 0xFF, 0x00)},
                {"HasBorder", true},
                {"Enabled", true},
                {"Format", kEmpty},
                {"Tooltip", kEmpty},
                {"HideSelection", true},
                {"LineHeight", 0.0},
                {"LineSpacing", 1.0},
                {"Multiline", true},
                {"HasHorizontalScrollbar", false},
                {"HasVerticalScrollbar", true},
                {"AllowStyledText", true},
                {"TextColor", Bytes(0x00, 0x00, 0x00, 0x00)},
                {"Transparent", false},
                {"AllowFocusRing", true},
                {"Visible", true},
                {"Bold", false},
                {"Italic", false},
                {"FontName", std::string("System")},
                {"FontSize", 0.0f},
                {"FontUnit", FontUnits{0}},
                {"Underline", false},
                {"Text", text},
                {"AllowTabs", false},
                {"TextAlignment", std::int64_t{c.name == "tekst4" ? 1 : 0}},
                {"AllowSpellChecking", true},
                {"MaximumCharactersAllowed", std::int64_t{0}},
                {"ValidationMask", kEmpty},
                {"ReadOnly", false},
                {"UnicodeMode", std::int64_t{1}},
                {"DataSource", kEmpty},
                {"DataField", kEmpty}};
    case C::PushButton:
        return {{"MacButtonStyle", std::int64_t{0}}, {"Cancel", false},      {"Caption", text},
                {"Default", false},                  {"Enabled", true},      {"Tooltip", kEmpty},
                {"Transparent", false},              {"Visible", true},      {"FontName", std::string("System")},
                {"FontSize", 0.0f},                  {"FontUnit", FontUnits{0}}, {"Bold", false},
                {"Italic", false},                   {"Underline", false},   {"InitialParent", kEmpty}};
    // Label1 is the one label with its own text colour and a FontSize of 20; every other label
    // gets the other colour and size 0.
    case C::Label: {
        const bool isVersion = c.name == "Label1";
        return {{"Enabled", true},
                {"Tooltip", kEmpty},
                {"Multiline", false},
                {"Selectable", false},
                {"TextAlignment", std::int64_t{2}},
                {"TextColor", isVersion ? Bytes(0x5D, 0x5D, 0x5D, 0x00) : Bytes(0x6E, 0x6D, 0x6A, 0x00)},
                {"Transparent", false},
                {"Text", text},
                {"Visible", true},
                {"Bold", true},
                {"Italic", false},
                {"FontName", std::string("System")},
                {"Underline", false},
                {"FontSize", isVersion ? 20.0f : 0.0f},
                {"FontUnit", FontUnits{0}},
                {"DataSource", kEmpty},
                {"DataField", kEmpty},
                {"InitialParent", kEmpty}};
    }
    }
    // Reached only for a kind outside the four cases, which then gets just the common records.
    return {};
}

}  // namespace

const std::array<ControlRow, kControlCount>& ControlTable() {
    // Hands out the constexpr table itself, which stays valid for the whole program.
    return kControls;
}

const std::string& WindowDesignerList() {
    // Encoded once, on the first call. Every name here appears in Window::PropertyTypes with the
    // same type, so Window decodes the list without error. Resizeable and HasMaximizeButton are
    // both false and HasMinimizeButton is false, so ApplyFrameSettings gives a 936 by 739 content
    // area with a close button only.
    static const std::string list = framework::EncodeRecordList({
        {"Width", std::int64_t{936}},
        {"Height", std::int64_t{739}},
        {"MinimumWidth", std::int64_t{936}},
        {"MinimumHeight", std::int64_t{739}},
        {"MaximumWidth", std::int64_t{936}},
        {"MaximumHeight", std::int64_t{739}},
        {"Type", std::int64_t{0}},
        {"Title", std::string("Glimbard")},
        {"HasCloseButton", true},
        {"HasMaximizeButton", false},
        {"HasMinimizeButton", false},
        {"HasFullScreenButton", false},
        {"Resizeable", false},
        {"Composite", false},
        {"MacProcID", std::int64_t{0}},
        {"FullScreen", false},
        {"DefaultLocation", std::int64_t{0}},
        {"Visible", true},
        {"HasBackgroundColor", true},
        {"BackgroundColor", Bytes(0xE0, 0xDB, 0xDB, 0x00)},
        {"MenuBarVisible", true},
    });
    return list;
}

const std::string& ControlDesignerList(std::size_t index) {
    // Built once for every row, on the first call with any index.
    static const std::vector<std::string> lists = [] {
        std::vector<std::string> encoded;
        for (const ControlRow& control : kControls) {
            std::vector<Record> records = CommonRecords(control);
            // Class records follow the common ones, so applying the list in order sets the common
            // properties first.
            for (Record& record : ClassRecords(control)) records.push_back(std::move(record));
            encoded.push_back(framework::EncodeRecordList(records));
        }
        return encoded;
    }();
    // at throws std::out_of_range for an index at or past the number of rows.
    return lists.at(index);
}
