#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

// A menu or a menu item. A menu's items are added with AddMenu and found by name with Child.
class MenuItem {
public:
    MenuItem() = default;
    virtual ~MenuItem() = default;
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    std::string Name;
    std::string Text;  // "&" marks the mnemonic; "-" alone is a separator
    std::optional<std::string> Shortcut;  // "Cmd+Q": Cmd is the platform's command key
    bool Visible = true;
    bool AutoEnabled = true;

    void AddMenu(std::shared_ptr<MenuItem> item);
    // The direct child of that name, or nullptr.
    std::shared_ptr<MenuItem> Child(std::string_view name) const;
    const std::vector<std::shared_ptr<MenuItem>>& Items() const { return items_; }
    bool IsSeparator() const { return Text == "-"; }

private:
    std::vector<std::shared_ptr<MenuItem>> items_;
};

// Its action quits the application.
class QuitMenuItem : public MenuItem {};

class MenuBar : public MenuItem {};

}  // namespace framework
