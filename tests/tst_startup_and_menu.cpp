// Start-up: the application object and its version data, the menu bar and what its items do, and a start-up
// that fails before the event loop.
#include "main_window/okienko.h"
#include "shell/App.h"
#include "shell/MainMenuBar.h"
#include "shell/Startup.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include "framework/Exceptions.h"
#include "framework/widgets/Application.h"
#include "framework/widgets/Menu.h"

#include <QAction>
#include <QClipboard>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <iostream>
#include <unistd.h>

using namespace testing_support;

namespace {

// One expected menu entry: its name, whether it is a framework::QuitMenuItem, the item text, and
// the shortcut in Cmd+ form. An empty string means a blank shortcut, while nullopt, used for the
// separators, means none was ever assigned.
struct ExpectedItem {
    const char* name;
    bool quits;
    const char* text;
    std::optional<std::string> shortcut;  // nullopt: never assigned
};

// Everything the process writes to stderr while `run` runs.
QString CaptureStderr(const std::function<void()>& run) {
    // If no temporary file can be opened, run is never called and the fixed message comes back as
    // the captured text.
    QTemporaryFile file;
    if (!file.open()) return "cannot capture stderr";
    // Both the C++ stream and the C stdio buffer are flushed before the swap, so earlier output
    // goes to the real stderr and not into the file.
    std::cerr.flush();
    std::fflush(stderr);
    // A duplicate of the original descriptor 2 is kept so that dup2 can put it back once run
    // returns.
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    run();
    // Flushed again before restoring, so output still buffered from run lands in the file and not
    // on the terminal.
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The writes went through descriptor 2, which shares the file's offset, so reading starts
    // again from offset 0.
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

// What RunStartup saw: the value GlimbardMain returned, everything it wrote to stderr, and whether
// the probe fired inside an event loop.
struct StartupOutcome {
    int status = 0;
    QString errors;
    bool loopRan = false;
};

// Runs the whole start-up with another default view. Had the event loop been entered, a zero-time timer
// posted before would fire in it, and end it.
StartupOutcome RunStartup(const std::function<void()>& makeDefaultView) {
    StartupOutcome outcome;
    // The probe is started before GlimbardMain runs. A zero-interval single-shot timer fires only
    // when a loop processes events, so loopRan becomes true only if start-up got that far.
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, [&outcome] {
        outcome.loopRan = true;
        // The exit code 99 lets a test tell a loop ended by the probe apart from a status that
        // GlimbardMain returned itself.
        QCoreApplication::exit(99);
    });
    probe.start(0);
    // A writable argv holding one argument and a terminating null, laid out as main would receive
    // it.
    char name[] = "glimbard";
    char* argv[] = {name, nullptr};
    outcome.errors = CaptureStderr([&] { outcome.status = GlimbardMain(1, argv, makeDefaultView); });
    return outcome;
}

// The real window, failing at the creation of its control with that index.
class FailingWindow : public okienko {
public:
    // failAt is the zero-based index whose CreateControl call throws: FailingWindow(5) throws on
    // the sixth control, after indices 0 to 4.
    explicit FailingWindow(std::size_t failAt) : failAt_(failAt) {}
    // Set only if Open is reached, so a test can show that a failed Construct never opened the
    // window.
    bool opened = false;

protected:
    // Throws before the base is called, so the control at failAt is never made. Every other index
    // goes on to okienko::CreateControl.
    void CreateControl(std::size_t index) override {
        if (index == failAt_) throw framework::RuntimeException("kontrolka numer 6 nie powstała");
        okienko::CreateControl(index);
    }
    void Open() override {
        opened = true;
        okienko::Open();
    }

private:
    std::size_t failAt_;
};

// findChild searches all descendants of the frame's menu bar by object name, so items inside the
// submenus are found too. It returns null when no object has that name.
QAction* ActionNamed(okienko& window, const char* name) {
    return window.Frame()->menuBar()->findChild<QAction*>(name);
}

QMenu* EditMenu(okienko& window) {
    return window.Frame()->menuBar()->findChild<QMenu*>("EditMenu");
}

// Which Edit items the menu offers as it opens.
QStringList EnabledEditItems(okienko& window) {
    // aboutToShow is emitted without showing the menu, so whatever is connected to it sets the
    // items' enabled state before they are read.
    QMenu* menu = EditMenu(window);
    Q_EMIT menu->aboutToShow();
    QStringList enabled;
    // Separators are skipped, and the object names come out in menu order. For example, with
    // nothing selected and nothing to undo the result is EditPaste, EditSelectAll.
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled()) enabled << action->objectName();
    return enabled;
}

// Chooses an Edit item as the user does: the menu opens (and enables its items), then the item is chosen.
bool Choose(okienko& window, const char* name) {
    Q_EMIT EditMenu(window)->aboutToShow();
    QAction* action = ActionNamed(window, name);
    // A missing or disabled item is not triggered and yields false, so the caller's QVERIFY fails
    // instead of silently acting on nothing.
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
}

// A child runs the real start-up, the platform's application object included, with a default view that
// asks to quit (with the code in the scenario's name) or fails once the window exists.
int ChildMain(const QString& scenario, int argc, char** argv) {
    framework::SetDialogs(std::make_unique<RecordingDialogs>());
    if (scenario.startsWith("quit-during-startup-")) {
        // The exit code is the text after the last hyphen, so quit-during-startup-3 gives 3.
        const int code = scenario.section('-', -1).toInt();
        return GlimbardMain(argc, argv, [code] {
            // The default view is made first, so the quit is requested while a window already
            // exists.
            MakeDefaultView();
            framework::Quit(code);
        });
    }
    if (scenario == "fail-after-window")
        return GlimbardMain(argc, argv, [] {
            MakeDefaultView();
            throw framework::RuntimeException("po oknie");
        });
    // An unknown scenario returns 2, which differs from the codes the scenario tests compare
    // against (0, 3 and 1).
    return 2;
}

// Activates the widget's top-level window, gives the widget focus, then waits with qWaitFor's
// default timeout. It returns false if the application never reports that widget as focused.
bool Focus(QWidget* widget) {
    QApplication::setActiveWindow(widget->window());
    widget->setFocus();
    return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; });
}

}  // namespace

// In-process tests share one TempHome and one DialogsScope, made in initTestCase and kept for the
// whole run. The child-process scenarios give each child a TempHome of its own as HOME.
class StartupAndMenuTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;
    std::unique_ptr<DialogsScope> dialogs_;

private slots:
    void initTestCase() {
        home_ = std::make_unique<TempHome>();
        dialogs_ = std::make_unique<DialogsScope>();
    }

    // Without this reset, a quit requested by one test would still be reported by
    // framework::RequestedQuit in the next one.
    void cleanup() { framework::ResetRequestedQuit(); }

    void applicationObjectHasItsVersionData() {
        NewAppInstance();
        // The cast yields null unless the object GetAppObject returns is an App, and QVERIFY
        // catches that.
        const auto app = std::dynamic_pointer_cast<App>(framework::GetAppObject());
        QVERIFY(app);
        QCOMPARE(app->MajorVersion(), std::int64_t(1));
        QCOMPARE(app->MinorVersion(), std::int64_t(0));
        QCOMPARE(app->BugVersion(), std::int64_t(0));
        QCOMPARE(app->NonReleaseVersion(), std::int64_t(8));
        QCOMPARE(app->StageCode(), std::int64_t(3));
        QVERIFY(app->LongVersion().empty());
        QVERIFY(app->ShortVersion().empty());
        QVERIFY(app->PackageInfo().empty());
        // The app's menu bar must be the very object that MainMenuBar_instance returns, compared
        // by pointer.
        QCOMPARE(app->GetMenuBar().get(), static_cast<framework::MenuBar*>(MainMenuBar_instance().get()));
    }

    void menuBarItemsInOrder() {
        const auto bar = MainMenuBar_instance();
        // A second call returns the same pointer, so there is one shared bar.
        QCOMPARE(MainMenuBar_instance().get(), bar.get());

        // Each pair is a top-level menu and its items, in order. quits is true only for FileQuit.
        const std::vector<std::pair<ExpectedItem, std::vector<ExpectedItem>>> expected = {
            {{"FileMenu", false, "&File", ""}, {{"FileQuit", true, "&Quit", "Cmd+Q"}}},
            {{"EditMenu", false, "&Edit", ""},
             {{"EditUndo", false, "&Undo", "Cmd+Z"},
              {"EditSeparator1", false, "-", std::nullopt},
              {"EditCut", false, "Cu&t", "Cmd+X"},
              {"EditCopy", false, "&Copy", "Cmd+C"},
              {"EditPaste", false, "&Paste", "Cmd+V"},
              {"EditClear", false, "&Delete", ""},
              {"EditSeparator2", false, "-", std::nullopt},
              {"EditSelectAll", false, "Select &All", "Cmd+A"}}}};
        const auto check = [](const framework::MenuItem& item, const ExpectedItem& want) {
            QCOMPARE(item.Name, std::string(want.name));
            QCOMPARE(item.Text, std::string(want.text));
            QCOMPARE(item.Shortcut, want.shortcut);
            // An item counts as quitting only if its dynamic type is QuitMenuItem.
            QCOMPARE(dynamic_cast<const framework::QuitMenuItem*>(&item) != nullptr, want.quits);
            QVERIFY(item.Visible);
            QVERIFY(item.AutoEnabled);
        };
        QCOMPARE(bar->Items().size(), expected.size());
        for (std::size_t m = 0; m < expected.size(); ++m) {
            const auto& menu = *bar->Items()[m];
            check(menu, expected[m].first);
            QCOMPARE(bar->Child(expected[m].first.name).get(), &menu);
            QCOMPARE(menu.Items().size(), expected[m].second.size());
            for (std::size_t i = 0; i < expected[m].second.size(); ++i) {
                check(*menu.Items()[i], expected[m].second[i]);
                // A failing QCOMPARE inside the lambda returns only from the lambda. The loop
                // therefore checks afterwards and fails with the name of the item that did not
                // match.
                if (QTest::currentTestFailed()) QFAIL(expected[m].second[i].name);
            }
        }
        QVERIFY(!bar->Child("FileQuit"));  // items are the menus' children, not the bar's
    }

    void windowShowsTheMenuBar() {
        const auto window = MakeWindow();
        // The Qt widgets built from the bar are checked next: the model's Cmd+ shortcuts are
        // expected as Ctrl+ key sequences on the QActions.
        QMenuBar* view = window->Frame()->menuBar();
        const QList<QAction*> menus = view->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QString("&File"));
        QCOMPARE(menus[1]->text(), QString("&Edit"));

        const QList<QAction*> file = menus[0]->menu()->actions();
        QCOMPARE(file.size(), 1);
        QCOMPARE(file[0]->text(), QString("&Quit"));
        QCOMPARE(file[0]->shortcut(), QKeySequence("Ctrl+Q"));
        // QuitRole lets Qt move Quit into the platform's application menu where one exists.
        QCOMPARE(file[0]->menuRole(), QAction::QuitRole);

        const QList<QAction*> edit = menus[1]->menu()->actions();
        // An empty text marks a separator position. Separators and Delete carry no key, so their
        // entries are empty sequences.
        const QStringList texts = {"&Undo", "", "Cu&t", "&Copy", "&Paste", "&Delete", "", "Select &All"};
        const QList<QKeySequence> keys = {QKeySequence("Ctrl+Z"), {}, QKeySequence("Ctrl+X"), QKeySequence("Ctrl+C"),
                                          QKeySequence("Ctrl+V"), {}, {}, QKeySequence("Ctrl+A")};
        QCOMPARE(edit.size(), texts.size());
        for (int i = 0; i < edit.size(); ++i) {
            // Separators are matched by position only; their text and shortcut are not compared.
            QCOMPARE(edit[i]->isSeparator(), texts[i].isEmpty());
            if (edit[i]->isSeparator()) continue;
            QCOMPARE(edit[i]->text(), texts[i]);
            QCOMPARE(edit[i]->shortcut(), keys[i]);
        }
    }

    void editItemsActOnTheFocusedTextArea() {
        const auto window = MakeWindow();
        // tekst1's widget must be a QPlainTextEdit, because the checks below read its text cursor.
        auto* area = qobject_cast<QPlainTextEdit*>(window->tekst1().Widget());
        QVERIFY(area);
        window->tekst1().SetText("Ala ma kota");
        window->tekst2().SetText("drugi");
        // The clipboard holds text before any cut, so Paste is offered from the start.
        QGuiApplication::clipboard()->setText("schowek");
        // The Edit items act on the focused text area, so tekst1 gets focus before the menu is
        // first opened.
        QVERIFY(Focus(area));

        // Nothing selected, nothing to undo yet.
        QCOMPARE(EnabledEditItems(*window), QStringList({"EditPaste", "EditSelectAll"}));

        QVERIFY(Choose(*window, "EditSelectAll"));
        QCOMPARE(area->textCursor().selectedText(), QString("Ala ma kota"));
        QCOMPARE(EnabledEditItems(*window),
                 QStringList({"EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"}));

        // Copy puts the whole selection on the clipboard and leaves tekst1 unchanged.
        QVERIFY(Choose(*window, "EditCopy"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("Ala ma kota"));
        QCOMPARE(window->tekst1().Text(), std::string("Ala ma kota"));

        // Cut empties tekst1. It is the first edit, so Undo is offered afterwards.
        QVERIFY(Choose(*window, "EditCut"));
        QCOMPARE(window->tekst1().Text(), std::string());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("Ala ma kota"));
        QVERIFY(EnabledEditItems(*window).contains("EditUndo"));

        // Pasting twice appends the clipboard text twice, giving Ala ma kotaAla ma kota. The Undo
        // below removes only the second paste.
        QVERIFY(Choose(*window, "EditPaste"));
        QVERIFY(Choose(*window, "EditPaste"));
        QCOMPARE(window->tekst1().Text(), std::string("Ala ma kotaAla ma kota"));

        QVERIFY(Choose(*window, "EditUndo"));
        QCOMPARE(window->tekst1().Text(), std::string("Ala ma kota"));

        // Delete removes the selection without touching the clipboard.
        QGuiApplication::clipboard()->setText("schowek");
        QVERIFY(Choose(*window, "EditSelectAll"));
        QVERIFY(Choose(*window, "EditClear"));
        QCOMPARE(window->tekst1().Text(), std::string());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("schowek"));
        // tekst2 keeps its text throughout, showing that the items never touched the text area
        // without focus.
        QCOMPARE(window->tekst2().Text(), std::string("drugi"));

        // Without a focused text area the items have nothing to act on.
        QVERIFY(Focus(window->koniec().Widget()));
        QCOMPARE(EnabledEditItems(*window), QStringList());
        // An item still enabled from an earlier opening of the menu acts on nothing either.
        ActionNamed(*window, "EditPaste")->setEnabled(true);
        // trigger is called directly, so the action fires even though opening the menu would have
        // disabled it. tekst1 stays empty.
        ActionNamed(*window, "EditPaste")->trigger();
        QCOMPARE(window->tekst1().Text(), std::string());
    }

    // Both the Quit item and Ctrl+Q only record a requested quit with status 0. The test process
    // keeps running and no message is recorded.
    void quitItemAndItsShortcutQuitWithZero() {
        const auto window = MakeWindow();
        QVERIFY(!framework::RequestedQuit());
        ActionNamed(*window, "FileQuit")->trigger();
        QCOMPARE(framework::RequestedQuit(), std::optional<int>(0));
        // Cleared between the two checks, so the second check shows that the shortcut alone made
        // the request.
        framework::ResetRequestedQuit();

        QVERIFY(Focus(window->tekst1().Widget()));
        // The key press goes to the focused text area, and the shortcut still has to reach
        // FileQuit.
        QTest::keyClick(window->tekst1().Widget(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(framework::RequestedQuit(), std::optional<int>(0));
        QVERIFY((*dialogs_)->messages.empty());
    }

    void failedDefaultViewEndsStartupBeforeTheLoop() {
        const StartupOutcome outcome =
            RunStartup([] { throw framework::RuntimeException("okno nie dało się utworzyć"); });
        // A nonzero status other than 99 shows that GlimbardMain returned because of its own
        // failure, not from a loop the probe ended.
        QVERIFY(outcome.status != 0);
        QVERIFY(outcome.status != 99);
        QVERIFY(!outcome.loopRan);
        QVERIFY(!framework::EventLoopRunning());
        // The exception text must reach stderr; when it does not, the captured text is printed
        // with the failure.
        QVERIFY2(outcome.errors.contains("okno nie dało się utworzyć"), qPrintable(outcome.errors));
    }

    // The window exists when the quit comes: it must go before the platform's application object does.
    void quitDuringStartupEndsInOrderWithTheRequestedStatus_data() {
        // Each row is the quit code placed in the child's scenario name and then expected as the
        // child's exit code.
        QTest::addColumn<int>("code");
        QTest::newRow("0") << 0;
        QTest::newRow("3") << 3;
    }

    void quitDuringStartupEndsInOrderWithTheRequestedStatus() {
        QFETCH(int, code);
        const TempHome home;
        QProcessEnvironment environment;
        environment.insert("HOME", home.Path());
        const ChildOutcome outcome = RunChild("quit-during-startup-" + QString::number(code), environment);
        // crashed is checked first, so a crash reports the child's output instead of a meaningless
        // exit code.
        QVERIFY2(!outcome.crashed, qPrintable(outcome.output));
        QCOMPARE(outcome.exitCode, code);
    }

    void failureAfterTheWindowEndsInOrder() {
        const TempHome home;
        QProcessEnvironment environment;
        environment.insert("HOME", home.Path());
        const ChildOutcome outcome = RunChild("fail-after-window", environment);
        QVERIFY2(!outcome.crashed, qPrintable(outcome.output));
        // A failure after the window exists must end the child with status 1 and its message in
        // the output.
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.output.contains("po oknie"), qPrintable(outcome.output));
    }

    void failureWhileCreatingControlsKeepsTheEarlierOnes() {
        std::shared_ptr<FailingWindow> window;
        const StartupOutcome outcome = RunStartup([&window] {
            // The window is kept outside the lambda so it can be inspected after start-up has
            // failed.
            window = std::make_shared<FailingWindow>(5);
            window->Construct();
        });
        QVERIFY(outcome.status != 0);
        QVERIFY(!outcome.loopRan);
        QVERIFY2(outcome.errors.contains("kontrolka numer 6 nie powstała"), qPrintable(outcome.errors));

        QVERIFY(window);
        // The failure came before Open, and before the frame was shown.
        QVERIFY(!window->opened);
        QVERIFY(!window->Frame()->isVisible());
        // The controls at indices 0 to 4, in creation order. dol1 is checked to be absent below.
        const QStringList names = {"wzor", "tekst1", "gora1", "powieksz1", "pomniejsz1"};
        QCOMPARE(window->Controls().size(), std::size_t(names.size()));
        for (int i = 0; i < names.size(); ++i) QCOMPARE(QString::fromStdString(window->Controls()[i]->Name()), names[i]);
        QVERIFY(!window->ControlByName("dol1"));

        // Each of the five is complete: settings, picture and handlers.
        QCOMPARE(window->wzor().Widget()->geometry(), QRect(50, 19, 495, 700));
        QVERIFY(window->wzor().Paint && window->wzor().Open && window->wzor().DoubleClick);
        QCOMPARE(window->tekst1().Text(), std::string("Glimbard"));
        QVERIFY(window->tekst1().TextChange);
        for (const char* name : {"gora1", "powieksz1", "pomniejsz1"}) {
            // ControlAs looks up each name as a framework::Canvas. All three must have a backdrop,
            // a MouseDown handler and a width of 25.
            auto& canvas = window->ControlAs<framework::Canvas>(name);
            QVERIFY2(canvas.Backdrop(), name);
            QVERIFY2(canvas.MouseDown, name);
            QCOMPARE(canvas.Width(), std::int64_t(25));
        }
        QCOMPARE(window->pomniejsz1().TabIndex(), std::int64_t(32));
    }
};

GLIMBARD_TEST_MAIN_WITH_CHILDREN(StartupAndMenuTest, ChildMain)
#include "tst_startup_and_menu.moc"
