/*
 * Handles the end button, which quits with code 0, the version label, and the maker's address
 * label.
 */
#include "main_window/MakerSettings.h"
#include "main_window/okienko.h"

#include "framework/Exceptions.h"
#include "framework/widgets/Application.h"
#include "framework/widgets/Dialogs.h"
#include "framework/widgets/Text.h"

void okienko::koniec_Action(PushButton&) {
    framework::Quit(0);
}

void okienko::Label1_Open(Label& label) {
    const auto app = framework::GetAppObject();
    // Without an application object the version cannot be read, so NilObjectException is raised.
    if (!app) throw framework::NilObjectException("obiekt aplikacji");
    label.SetText("Glimbard v.1." + framework::Int64ToString(app->NonReleaseVersion()));
}

bool okienko::adres_strony_MouseDown(Label&, std::int64_t, std::int64_t) {
    framework::ShowURL(kMakerWebAddress);
    return false;
}
