#pragma once

class QMenuBar;
class QWidget;

namespace framework {

class MenuBar;

// The platform's menu bar for our menu items. The standard Edit items (by name) act on the focused text
// field; the Quit item quits.
QMenuBar* BuildMenuBarView(const MenuBar& bar, QWidget* parent);

}  // namespace framework
