#include "shell/MainMenuBar.h"

#include "framework/Exceptions.h"

#include <optional>
#include <string>

namespace {

struct ItemSpec {
    const char* menu;  // nullptr: attached to the bar itself
    const char* name;
    bool quits;
    const char* text;
    std::optional<const char*> shortcut;  // nullopt: never assigned (separators)
};

constexpr ItemSpec kFileItems[] = {
    {nullptr, "FileMenu", false, "&File", ""},
    {"FileMenu", "FileQuit", true, "&Quit", "Cmd+Q"},
};

constexpr ItemSpec kEditItems[] = {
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
void Build(MainMenuBar& bar, const ItemSpec (&items)[N]) {
    for (const ItemSpec& spec : items) {
        std::shared_ptr<framework::MenuItem> item;
        if (spec.quits) item = std::make_shared<framework::QuitMenuItem>();
        else item = std::make_shared<framework::MenuItem>();
        item->Name = spec.name;
        item->AutoEnabled = true;
        item->Text = spec.text;
        item->Visible = true;
        if (spec.shortcut) item->Shortcut = std::string(*spec.shortcut);
        if (!spec.menu) {
            bar.AddMenu(item);
            continue;
        }
        const auto menu = bar.Child(spec.menu);
        if (!menu) throw framework::NilObjectException(std::string("menu ") + spec.menu);
        menu->AddMenu(item);
    }
}

std::shared_ptr<MainMenuBar> implicitInstance;

}  // namespace

MainMenuBar::MainMenuBar() {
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
