/*
 * Turns a MenuBar tree into a Qt menu bar. Each visible top-level item becomes a menu, and
 * AddItems walks its children recursively to make separators, submenus or actions. An action named
 * after a standard Edit command acts on the focused plain text editor through the EditCommands
 * table. When the item is AutoEnabled, the action also works out its enabled state again each time
 * its menu is about to open. A QuitMenuItem quits the application instead.
 */
#include "framework/widgets/MenuBarView.h"

#include "framework/widgets/Application.h"
#include "framework/widgets/Menu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <functional>
#include <map>

namespace framework {

namespace {

QKeySequence ToKeySequence(const std::string& shortcut) {
    QString text = QString::fromStdString(shortcut);
    // Qt's "Ctrl" is the command key on macOS and Control elsewhere.
    text.replace("Cmd+", "Ctrl+");
    // For example "Cmd+Shift+Z" becomes "Ctrl+Shift+Z" before Qt parses it.
    return QKeySequence(text);
}

// What each standard Edit item does to a plain text editor, and when it can act.
struct EditCommand {
    std::function<void(QPlainTextEdit&)> act;
    std::function<bool(QPlainTextEdit&)> enabled;
};

bool HasSelection(QPlainTextEdit& edit) {
    return edit.textCursor().hasSelection();
}

const std::map<std::string, EditCommand>& EditCommands() {
    // Built once, on first use, and keyed by MenuItem::Name, so only items with exactly these
    // names get any behaviour. Each entry that changes the text also requires the editor not to be
    // read-only.
    static const std::map<std::string, EditCommand> commands = {
        {"EditUndo", {[](QPlainTextEdit& e) { e.undo(); },
                      [](QPlainTextEdit& e) { return !e.isReadOnly() && e.document()->isUndoAvailable(); }}},
        {"EditCut", {[](QPlainTextEdit& e) { e.cut(); },
                     [](QPlainTextEdit& e) { return !e.isReadOnly() && HasSelection(e); }}},
        {"EditCopy", {[](QPlainTextEdit& e) { e.copy(); }, HasSelection}},
        {"EditPaste", {[](QPlainTextEdit& e) { e.paste(); },
                       [](QPlainTextEdit& e) { return !e.isReadOnly() && e.canPaste(); }}},
        {"EditClear", {[](QPlainTextEdit& e) { e.textCursor().removeSelectedText(); },
                       [](QPlainTextEdit& e) { return !e.isReadOnly() && HasSelection(e); }}},
        {"EditSelectAll", {[](QPlainTextEdit& e) { e.selectAll(); },
                           [](QPlainTextEdit& e) { return !e.document()->isEmpty(); }}},
    };
    return commands;
}

QPlainTextEdit* FocusedEditor() {
    // Null when nothing has focus or the focused widget is not a QPlainTextEdit; Edit actions then
    // do nothing and show as disabled.
    return qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
}

// The order of the checks matters. A hidden item is dropped together with its children. An item
// whose text is "-" is a separator even if it has children. An item with children becomes a
// submenu, so its own Name and Shortcut are not used.
void AddItems(const MenuItem& parent, QMenu* menu) {
    for (const auto& item : parent.Items()) {
        if (!item->Visible) continue;
        if (item->IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        if (!item->Items().empty()) {
            AddItems(*item, menu->addMenu(QString::fromStdString(item->Text)));
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item->Text));
        action->setObjectName(QString::fromStdString(item->Name));
        // A missing or empty shortcut leaves the action without one.
        if (item->Shortcut && !item->Shortcut->empty()) action->setShortcut(ToKeySequence(*item->Shortcut));
        // QuitRole lets Qt place the item where the platform expects Quit, such as the application
        // menu on macOS.
        if (dynamic_cast<const QuitMenuItem*>(item.get())) {
            action->setMenuRole(QAction::QuitRole);
            QObject::connect(action, &QAction::triggered, action, [] { Quit(0); });
            continue;
        }
        const auto command = EditCommands().find(item->Name);
        // Any other leaf stays a plain action, with no handler attached here.
        if (command == EditCommands().end()) continue;
        // The lambda holds its own copy of the command's function and looks up the focused editor
        // when the action is triggered, not when the menu is built; the connection ends when the
        // action is destroyed.
        QObject::connect(action, &QAction::triggered, action, [act = command->second.act] {
            if (QPlainTextEdit* edit = FocusedEditor()) act(*edit);
        });
        if (item->AutoEnabled) {
            // Connected to the menu's aboutToShow, so the state is fresh each time the menu opens.
            // Without AutoEnabled the action is never disabled here and acts only when triggered.
            QObject::connect(menu, &QMenu::aboutToShow, action, [action, enabled = command->second.enabled] {
                QPlainTextEdit* edit = FocusedEditor();
                action->setEnabled(edit && enabled(*edit));
            });
        }
    }
}

}  // namespace

QMenuBar* BuildMenuBarView(const MenuBar& bar, QWidget* parent) {
    // The bar is parented to parent, which then owns it. Top-level items become menus even when
    // they have no children.
    auto* view = new QMenuBar(parent);
    for (const auto& menu : bar.Items()) {
        if (!menu->Visible) continue;
        QMenu* qmenu = view->addMenu(QString::fromStdString(menu->Text));
        qmenu->setObjectName(QString::fromStdString(menu->Name));
        AddItems(*menu, qmenu);
    }
    return view;
}

}  // namespace framework
