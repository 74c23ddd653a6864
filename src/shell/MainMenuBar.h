#pragma once

#include "framework/widgets/Menu.h"

#include <memory>

// The menu bar: File (Quit) and Edit (Undo, Cut, Copy, Paste, Delete, Select All).
class MainMenuBar : public framework::MenuBar {
public:
    MainMenuBar();

private:
    void Untitled0();  // File
    void Untitled1();  // Edit
};

// The one menu bar, built on the first call.
std::shared_ptr<MainMenuBar> MainMenuBar_instance();
