/*
 * The 28 arrows share Nudge_MouseDown: it finds the arrow's row in kNudges by name, picks the
 * field named by the row's line and Field, adds the step with wrapping, and repaints wzor. A text
 * change repaints wzor as well, so the poster always shows the current fields and text.
 */
#include "main_window/okienko.h"

#include "framework/Exceptions.h"

#include <array>
#include <string_view>

namespace {

enum class Field { X, Y, Size };

struct Nudge {
    std::string_view arrow;
    int line;  // 1..4 the text lines, 5 the own picture
    Field field;
    std::int64_t step;
};

constexpr std::array<Nudge, 28> kNudges = {{
    {"gora1", 1, Field::Y, -5},      {"dol1", 1, Field::Y, +5},       {"lewo1", 1, Field::X, -5},
    {"prawo1", 1, Field::X, +5},     {"powieksz1", 1, Field::Size, +1}, {"pomniejsz1", 1, Field::Size, -1},
    {"gora2", 2, Field::Y, -5},      {"dol2", 2, Field::Y, +5},       {"lewo2", 2, Field::X, -5},
    {"prawo2", 2, Field::X, +5},     {"powieksz2", 2, Field::Size, +1}, {"pomniejsz2", 2, Field::Size, -1},
    {"gora3", 3, Field::Y, -5},      {"dol3", 3, Field::Y, +5},       {"lewo3", 3, Field::X, -5},
    {"prawo3", 3, Field::X, +5},     {"powieksz3", 3, Field::Size, +1}, {"pomniejsz3", 3, Field::Size, -1},
    {"gora4", 4, Field::Y, -5},      {"dol4", 4, Field::Y, +5},       {"lewo4", 4, Field::X, -5},
    {"prawo4", 4, Field::X, +5},     {"powieksz4", 4, Field::Size, +1}, {"pomniejsz4", 4, Field::Size, -1},
    {"gora5", 5, Field::Y, -5},      {"dol5", 5, Field::Y, +5},       {"lewo5", 5, Field::X, -5},
    {"prawo5", 5, Field::X, +5},
}};

// Plain 64-bit two's complement addition: nothing is bounded, and the far ends wrap instead of being
// undefined.
std::int64_t AddWrapping(std::int64_t value, std::int64_t step) {
    // The add is done on unsigned values so an overflow wraps: INT64_MAX plus 5 gives INT64_MIN
    // plus 4.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) + static_cast<std::uint64_t>(step));
}

}  // namespace

bool okienko::Nudge_MouseDown(Canvas& arrow, std::int64_t, std::int64_t) {
    for (const Nudge& nudge : kNudges) {
        if (nudge.arrow != arrow.Name()) continue;
        std::int64_t& field = nudge.line == 5 ? (nudge.field == Field::X ? naklejka_x : naklejka_y)
                              : nudge.field == Field::X ? TextX(nudge.line)
                              : nudge.field == Field::Y ? TextY(nudge.line)
                                                        : TextSize(nudge.line);
        field = AddWrapping(field, nudge.step);
        // The repaint follows the change so the next paint draws the new value.
        wzor().Refresh(true);
        return true;
    }
    // A canvas whose name is in none of the rows raises RuntimeException naming it.
    throw framework::RuntimeException("Nieznana strzałka " + arrow.Name());
}

void okienko::tekst_TextChange(TextArea&) {
    wzor().Refresh(true);
}
