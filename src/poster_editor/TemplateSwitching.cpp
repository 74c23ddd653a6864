#include "main_window/okienko.h"

// Every press is a complete switch: also at either end of the set, where it reloads the template shown.
bool okienko::lewo_wzor_MouseDown(Canvas&, std::int64_t, std::int64_t) {
    aktualny_wzor = aktualny_wzor - 1;
    if (aktualny_wzor < 0) aktualny_wzor = 0;
    pokaz_wzor();
    wczytaj_ustawienia();
    return true;
}

bool okienko::prawo_wzor_MouseDown(Canvas&, std::int64_t, std::int64_t) {
    aktualny_wzor = aktualny_wzor + 1;
    const std::int64_t last = static_cast<std::int64_t>(zestaw.size()) - 1;
    if (last < aktualny_wzor) aktualny_wzor = last;
    pokaz_wzor();
    wczytaj_ustawienia();
    return true;
}
