/*
 * Builds the File and Edit menus from one table of rows per menu. Each table starts with a row
 * that attaches its menu to the bar, and later rows find that menu by its name.
 * MainMenuBar_instance builds the bar on the first call and hands out that same bar after that.
 */
#include "shell/MainMenuBar.h"

#include "framework/Exceptions.h"

#include <optional>
#include <string>

namespace {

struct ItemRow {
    const char* menu;  // nullptr: attached to the bar itself
    const char* name;
    bool quits;
    const char* text;
    std::optional<const char*> shortcut;  // nullopt: never assigned (separators)
};

constexpr ItemRow kFileItems[] = {
    {nullptr, "FileMenu", false, "&File", ""},
    {"FileMenu", "FileQuit", true, "&Quit", "Cmd+Q"},
};

constexpr ItemRow kEditItems[] = {
    {nullptr, "EditMenu", false, "&Edit", ""},
    {"EditMenu", "EditUndo", false, "&Undo", "Cmd+Z"},
    {"EditMenu", "EditSeparator1", false, "-", std::nullopt},
    {"EditMenu", "EditCut", false, "Cu&t", "Cmd+X"},
    {"EditMenu", "EditCopy", false, "&Copy", "Cmd+C"},
    {"EditMenu", "EditPaste", false, "&Paste", "Cmd+V"},
    {"EditMenu", "EditClear", false, "&Delete", ""},
    {"EditMenu", "EditSeparator2", false, "-", std::nullopt},
    {"EditMenu", "EditSelectAll", false, "Select &All", "Cmd+A"},
};

template <std::size_t N>
void Build(MainMenuBar& bar, const ItemRow (&items)[N]) {
    for (const ItemRow& row : items) {
        std::shared_ptr<framework::MenuItem> item;
        // The Quit row becomes a QuitMenuItem and every other row a plain MenuItem.
        if (row.quits) item = std::make_shared<framework::QuitMenuItem>();
        else item = std::make_shared<framework::MenuItem>();
        item->Name = row.name;
        item->AutoEnabled = true;
        item->Text = row.text;
        item->Visible = true;
        // An empty shortcut is still assigned, so only separators keep whatever shortcut the item
        // starts with.
        if (row.shortcut) item->Shortcut = std::string(*row.shortcut);
        if (!row.menu) {
            bar.AddMenu(item);
            continue;
        }
        // A menu's own row must come before its items in the table, or this lookup finds nothing
        // and raises.
        const auto menu = bar.Child(row.menu);
        if (!menu) throw framework::NilObjectException(std::string("menu ") + row.menu);
        menu->AddMenu(item);
    }
}

std::shared_ptr<MainMenuBar> implicitInstance;

}  // namespace

MainMenuBar::MainMenuBar() {
    // File's rows reach the bar before Edit's.
    Untitled0();
    Untitled1();
}

void MainMenuBar::Untitled0() {
    Build(*this, kFileItems);
}

void MainMenuBar::Untitled1() {
    Build(*this, kEditItems);
}

std::shared_ptr<MainMenuBar> MainMenuBar_instance() {
    // Kept only once it has been built whole.
    if (!implicitInstance) implicitInstance = std::make_shared<MainMenuBar>();
    return implicitInstance;
}
