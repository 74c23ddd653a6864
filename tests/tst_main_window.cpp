// The main window as built: its frame, its 43 controls with their places, texts, pictures and handlers,
// its starting state and its close hook.
#include "main_window/ControlTable.h"
#include "main_window/PictureResources.h"
#include "main_window/okienko.h"
#include "shell/Startup.h"
#include "support/TestSupport.h"

#include "framework/widgets/Application.h"
#include "framework/widgets/RecordList.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QtTest>

#include <map>
#include <set>

using namespace testing_support;
using framework::Canvas;
using framework::Label;
using framework::PushButton;
using framework::RectControl;
using framework::TextArea;

namespace {

// The control class a table row demands, checked with dynamic_cast in IsOfKind.
enum class Kind { Canvas, TextArea, PushButton, Label };

// One entry of the designer table; geometry is relative to the window's content area.
struct Row {
    const char* name;
    Kind kind;
    // tab is compared with TabIndex; each value 0 to 42 is used exactly once over the table.
    int left, top, width, height, tab;
    // For a PushButton this is matched against the Caption record, for the other text kinds
    // against Text; a Canvas must have neither.
    const char* text;      // designer text or caption
    const char* backdrop;  // picture resource, "" for none
    // Space-separated, in the order HandledEvents tests them, because the two are compared as
    // joined strings.
    const char* events;    // the events that have a handler
};

// The designer's table, in creation order.
constexpr Row kRows[] = {
    {"wzor", Kind::Canvas, 50, 19, 495, 700, 2, "", "", "Paint Open DoubleClick"},
    {"tekst1", Kind::TextArea, 607, 180, 278, 92, 20, "Glimbard", "", "TextChange"},
    {"gora1", Kind::Canvas, 570, 179, 25, 25, 7, "", "s_gora", "MouseDown"},
    {"powieksz1", Kind::Canvas, 570, 213, 25, 25, 8, "", "t_plus", "MouseDown"},
    {"pomniejsz1", Kind::Canvas, 891, 214, 25, 25, 32, "", "t_minus", "MouseDown"},
    {"dol1", Kind::Canvas, 891, 249, 25, 25, 33, "", "s_dol", "MouseDown"},
    {"lewo1", Kind::Canvas, 570, 248, 25, 25, 9, "", "s_lewo", "MouseDown"},
    {"prawo1", Kind::Canvas, 891, 180, 25, 25, 31, "", "s_prawo", "MouseDown"},
    {"tekst2", Kind::TextArea, 607, 291, 278, 92, 21, "przygotuj", "", "TextChange"},
    {"gora2", Kind::Canvas, 570, 290, 25, 25, 10, "", "s_gora", "MouseDown"},
    {"powieksz2", Kind::Canvas, 570, 324, 25, 25, 11, "", "t_plus", "MouseDown"},
    {"pomniejsz2", Kind::Canvas, 891, 325, 25, 25, 35, "", "t_minus", "MouseDown"},
    {"dol2", Kind::Canvas, 891, 360, 25, 25, 36, "", "s_dol", "MouseDown"},
    {"lewo2", Kind::Canvas, 570, 359, 25, 25, 12, "", "s_lewo", "MouseDown"},
    {"prawo2", Kind::Canvas, 891, 291, 25, 25, 34, "", "s_prawo", "MouseDown"},
    {"tekst3", Kind::TextArea, 607, 399, 278, 92, 22, "szybko", "", "TextChange"},
    {"gora3", Kind::Canvas, 570, 398, 25, 25, 13, "", "s_gora", "MouseDown"},
    {"powieksz3", Kind::Canvas, 570, 432, 25, 25, 14, "", "t_plus", "MouseDown"},
    {"pomniejsz3", Kind::Canvas, 891, 433, 25, 25, 38, "", "t_minus", "MouseDown"},
    {"dol3", Kind::Canvas, 891, 468, 25, 25, 39, "", "s_dol", "MouseDown"},
    {"lewo3", Kind::Canvas, 570, 467, 25, 25, 15, "", "s_lewo", "MouseDown"},
    {"prawo3", Kind::Canvas, 891, 399, 25, 25, 37, "", "s_prawo", "MouseDown"},
    {"tekst4", Kind::TextArea, 607, 509, 278, 92, 23, "glimba", "", "TextChange"},
    {"gora4", Kind::Canvas, 570, 508, 25, 25, 16, "", "s_gora", "MouseDown"},
    {"powieksz4", Kind::Canvas, 570, 542, 25, 25, 17, "", "t_plus", "MouseDown"},
    {"pomniejsz4", Kind::Canvas, 891, 543, 25, 25, 41, "", "t_minus", "MouseDown"},
    {"dol4", Kind::Canvas, 891, 578, 25, 25, 42, "", "s_dol", "MouseDown"},
    {"lewo4", Kind::Canvas, 570, 577, 25, 25, 18, "", "s_lewo", "MouseDown"},
    {"prawo4", Kind::Canvas, 891, 509, 25, 25, 40, "", "s_prawo", "MouseDown"},
    {"wlasny", Kind::PushButton, 767, 50, 149, 20, 26, "DODATKOWE LOGO", "", "Action"},
    {"gotowe", Kind::PushButton, 570, 50, 158, 20, 4, "ZAPISZ NA PULPICIE", "", "Action"},
    {"lewo_wzor", Kind::Canvas, 20, 19, 25, 25, 0, "", "s_lewo", "MouseDown"},
    {"prawo_wzor", Kind::Canvas, 20, 50, 25, 25, 1, "", "s_prawo", "MouseDown"},
    {"zapamietaj", Kind::PushButton, 570, 20, 158, 20, 3, "ZAPAMIĘTAJ WYGLĄD", "", "Action"},
    {"gora5", Kind::Canvas, 770, 20, 25, 25, 25, "", "s_gora", "MouseDown"},
    {"dol5", Kind::Canvas, 888, 20, 25, 25, 30, "", "s_dol", "MouseDown"},
    {"lewo5", Kind::Canvas, 804, 20, 25, 25, 28, "", "s_lewo", "MouseDown"},
    {"prawo5", Kind::Canvas, 854, 20, 25, 25, 29, "", "s_prawo", "MouseDown"},
    {"usun_logo", Kind::PushButton, 767, 80, 149, 20, 27, "USUŃ LOGO", "", "Action"},
    {"koniec", Kind::PushButton, 570, 82, 158, 20, 5, "WYJDŹ Z APLIKACJI", "", "Action"},
    {"logo_brantwel", Kind::Canvas, 649, 639, 193, 55, 24, "", "male250x50", ""},
    {"Label1", Kind::Label, 570, 110, 346, 57, 6, "Glimbard", "", "Open"},
    {"adres_strony", Kind::Label, 570, 690, 346, 20, 19, "www.example.org/glimbard", "", "MouseDown"},
};
// Keeps the table in step with the 43 controls that fortyThreeControlsWithEveryTabIndexOnce
// counts.
static_assert(std::size(kRows) == 43);

// Maps each backdrop name in kRows to its resource getter. Getters().at throws for a name missing
// here, so every non-empty backdrop in the table needs an entry.
const std::map<std::string, PictureGetter>& Getters() {
    // A function-local static, built once on the first call and shared by every test after that.
    static const std::map<std::string, PictureGetter> getters = {
        {"s_gora", s_gora}, {"s_dol", s_dol},     {"s_lewo", s_lewo},          {"s_prawo", s_prawo},
        {"t_plus", t_plus}, {"t_minus", t_minus}, {"male250x50", male250x50}};
    return getters;
}

// The events of a control that have a handler, in the table's spelling.
QStringList HandledEvents(RectControl& control) {
    QStringList events;
    // The kinds are tried in this order and only the first match is used, so events of a control
    // that is also a later kind are not listed.
    if (auto* c = dynamic_cast<Canvas*>(&control)) {
        if (c->Paint) events << "Paint";
        if (c->Open) events << "Open";
        if (c->DoubleClick) events << "DoubleClick";
        if (c->MouseDown) events << "MouseDown";
    } else if (auto* t = dynamic_cast<TextArea*>(&control)) {
        if (t->TextChange) events << "TextChange";
    } else if (auto* b = dynamic_cast<PushButton*>(&control)) {
        if (b->Action) events << "Action";
    } else if (auto* l = dynamic_cast<Label*>(&control)) {
        if (l->Open) events << "Open";
        if (l->MouseDown) events << "MouseDown";
    }
    return events;
}

bool IsOfKind(RectControl& control, Kind kind) {
    switch (kind) {
    case Kind::Canvas: return dynamic_cast<Canvas*>(&control) != nullptr;
    case Kind::TextArea: return dynamic_cast<TextArea*>(&control) != nullptr;
    case Kind::PushButton: return dynamic_cast<PushButton*>(&control) != nullptr;
    case Kind::Label: return dynamic_cast<Label*>(&control) != nullptr;
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

// The real window, with a look at its state just before its Open hook runs.
class ProbedWindow : public okienko {
public:
    // Filled by the Open override with the four line texts, in line order.
    std::vector<std::string> textsBeforeOpen;
    // Starts true, so the check that no backdrop was there passes only if Open really ran and
    // found none.
    bool wzorHadBackdropBeforeOpen = true;

protected:
    // Records first and then calls the base Open; recording afterwards would see whatever Open
    // changed.
    void Open() override {
        for (int line = 1; line <= 4; ++line) textsBeforeOpen.push_back(TextLine(line).Text());
        wzorHadBackdropBeforeOpen = wzor().Backdrop() != nullptr;
        okienko::Open();
    }
};

}  // namespace

// Every test shares the one window built in initTestCase, so a test that changes it has to put the
// values back.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;
    // Held by unique_ptr so that initTestCase fixes the order: the temporary home first, then
    // dialog capture, then the window.
    std::unique_ptr<DialogsScope> dialogs_;
    std::shared_ptr<ProbedWindow> window_;

private slots:
    // The temporary home exists before the window, so anything the window writes lands there.
    // textAreasShowDesignerTextsUntilOpen relies on Construct having run the Open hook.
    void initTestCase() {
        home_ = std::make_unique<TempHome>();
        dialogs_ = std::make_unique<DialogsScope>();
        NewAppInstance();
        window_ = std::make_shared<ProbedWindow>();
        window_->Construct();
        // Waits until the frame is shown, so visibility and geometry checks see real values.
        QVERIFY(QTest::qWaitForWindowExposed(window_->Frame()));
    }

    // The window is dropped before ReleaseWindows, so no reference of this test keeps it alive.
    void cleanupTestCase() {
        window_.reset();
        framework::ReleaseWindows();
    }

    void controlIsAsDesigned_data() {
        QTest::addColumn<int>("row");
        // One data row per table entry, named after the control, so a failure names the control.
        for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i) QTest::newRow(kRows[i].name) << i;
    }
    void controlIsAsDesigned() {
        QFETCH(int, row);
        const Row& r = kRows[row];
        // Created in the table's order.
        RectControl* control = window_->Controls().at(row).get();
        QCOMPARE(control->Name(), std::string(r.name));
        QCOMPARE(window_->ControlByName(r.name), control);
        QVERIFY(IsOfKind(*control, r.kind));
        // The content area is the parent, so the geometry below is in its coordinates.
        QCOMPARE(control->Widget()->parentWidget(), window_->ContentArea());
        QCOMPARE(control->Widget()->geometry(), QRect(r.left, r.top, r.width, r.height));
        QCOMPARE(control->TabIndex(), std::int64_t(r.tab));
        QVERIFY(control->Widget()->isVisible());
        QCOMPARE(HandledEvents(*control).join(' '), QString(r.events));

        // The designer text as the list gives it to the control.
        const auto records = framework::DecodeRecordList(ControlDesignerList(row), control->PropertyTypes());
        // Buttons keep their text as Caption, the other text kinds as Text.
        const char* textRecord = r.kind == Kind::PushButton ? "Caption" : "Text";
        const auto text = std::find_if(records.begin(), records.end(),
                                       [&](const framework::Record& rec) { return rec.name == textRecord; });
        if (r.kind == Kind::Canvas) {
            QVERIFY(text == records.end());
        } else {
            QVERIFY(text != records.end());
            QCOMPARE(std::get<std::string>(text->value), std::string(r.text));
        }
        if (auto* button = dynamic_cast<PushButton*>(control)) QCOMPARE(button->Caption(), std::string(r.text));

        // An empty backdrop string starts with '\0', so its canvas is skipped. Equal pointers show
        // the canvas holds the getter's shared picture itself.
        if (auto* canvas = dynamic_cast<Canvas*>(control); canvas && *r.backdrop) {
            QVERIFY(canvas->Backdrop() != nullptr);
            QCOMPARE(canvas->Backdrop().get(), Getters().at(r.backdrop)().get());
        }
    }

    void fortyThreeControlsWithEveryTabIndexOnce() {
        QCOMPARE(window_->Controls().size(), std::size_t(43));
        std::set<std::int64_t> tabs;
        std::set<std::string> names;
        for (const auto& control : window_->Controls()) {
            tabs.insert(control->TabIndex());
            names.insert(control->Name());
        }
        // 43 distinct tab values between 0 and 42 can only be every value once.
        QCOMPARE(names.size(), std::size_t(43));
        QCOMPARE(tabs.size(), std::size_t(43));
        QCOMPARE(*tabs.begin(), std::int64_t(0));
        QCOMPARE(*tabs.rbegin(), std::int64_t(42));
        // Direct children only; 43 means the content area holds no widget beyond the controls.
        QCOMPARE(window_->ContentArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 43);
    }

    void tabMovesThroughTheControlsInTabIndexOrder() {
        std::map<QWidget*, std::string> names;
        for (const auto& control : window_->Controls()) names[control->Widget()] = control->Name();
        // Starts at zapamietaj, tab index 3, and walks the focus chain until it comes back.
        QWidget* start = window_->zapamietaj().Widget();
        QStringList visited;
        QWidget* widget = start;
        // The limit of 1000 steps ends the walk even if the chain never returns to start.
        for (int step = 0; step < 1000; ++step) {
            widget = widget->nextInFocusChain();
            const auto found = names.find(widget);
            // Only widgets that take Tab focus count, so canvases and labels drop out of the list.
            if (found != names.end() && (widget->focusPolicy() & Qt::TabFocus))
                visited << QString::fromStdString(found->second);
            // The break comes after recording, so start ends the list. Expected: tabs 4, 5, then
            // 20 to 23, 26, 27, and 3 again.
            if (widget == start) break;
        }
        QCOMPARE(visited, QStringList({"gotowe", "koniec", "tekst1", "tekst2", "tekst3", "tekst4", "wlasny",
                                       "usun_logo", "zapamietaj"}));
    }

    void textAreasShowDesignerTextsUntilOpen() {
        // These are the designer texts of tekst1 to tekst4 in kRows, as they stood before Open
        // ran.
        QCOMPARE(window_->textsBeforeOpen, (std::vector<std::string>{"Glimbard", "przygotuj", "szybko", "glimba"}));
        QVERIFY(!window_->wzorHadBackdropBeforeOpen);
    }

    void labelsAsDesigned() {
        Label& version = window_->Label1();
        // Differs from the designer text "Glimbard" in kRows, so the label's text is set after the
        // designer list is applied.
        QCOMPARE(version.Text(), std::string("Glimbard v.1.8"));
        QCOMPARE(version.Widget()->palette().color(QPalette::WindowText), QColor(0x5D, 0x5D, 0x5D));
        QCOMPARE(version.Widget()->font().pixelSize(), 20);
        QVERIFY(version.Widget()->font().bold());

        Label& address = window_->adres_strony();
        QCOMPARE(address.Text(), std::string("www.example.org/glimbard"));
        // Stored 6E 6D 6A 00: the little-endian word 0x006A6D6E.
        QCOMPARE(address.Widget()->palette().color(QPalette::WindowText), QColor(0x6A, 0x6D, 0x6E));
        QVERIFY(address.Widget()->font().bold());
    }

    void picturesAreLoadedOnceAndShared() {
        // One load per resource name, even though several controls show the same picture.
        for (const auto& [name, getter] : Getters()) QCOMPARE(framework::Picture::OpenFromAppCount(name), 1);
        Canvas* const ups[] = {&window_->gora1(), &window_->gora2(), &window_->gora3(), &window_->gora4(),
                               &window_->gora5()};
        // All five up arrows point to one picture object.
        for (Canvas* up : ups) QCOMPARE(up->Backdrop().get(), ups[0]->Backdrop().get());

        // A second window shares them too, and loads nothing again.
        const auto second = MakeWindow();
        // Counts stay at 1 after a second window is built, so it shares the pictures already
        // loaded.
        for (const auto& [name, getter] : Getters()) QCOMPARE(framework::Picture::OpenFromAppCount(name), 1);
        QCOMPARE(second->gora3().Backdrop().get(), ups[0]->Backdrop().get());
        QCOMPARE(second->logo_brantwel().Backdrop().get(), window_->logo_brantwel().Backdrop().get());

        // Each getter holds its own resource, and the resources differ.
        std::vector<QImage> images;
        // Each getter's image must equal a fresh load of its own name and differ from every other,
        // so no two names point to one resource.
        for (const auto& [name, getter] : Getters()) {
            const auto fresh = framework::Picture::OpenFromApp(name);
            QVERIFY2(fresh, name.c_str());
            QVERIFY2(getter()->Image() == fresh->Image(), name.c_str());
            for (const QImage& other : images) QVERIFY2(other != fresh->Image(), name.c_str());
            images.push_back(fresh->Image());
        }
    }

    void aClickOnTheLogoReachesNoCode() {
        // A click on an arrow does reach its handler ...
        const std::int64_t y = window_->TextY(1);
        QTest::mouseClick(window_->gora1().Widget(), Qt::LeftButton, {}, QPoint(12, 12));
        // Proves the click path works, so a lack of change on the logo below means something.
        QVERIFY(window_->TextY(1) != y);
        // Restores the shared window for the later tests.
        window_->TextY(1) = y;

        // ... one on the logo changes nothing and asks nothing.
        const QImage before = RenderPoster(*window_);
        QTest::mouseClick(window_->logo_brantwel().Widget(), Qt::LeftButton, {}, QPoint(20, 20));
        // A single click and a double click, since a canvas can handle DoubleClick.
        QTest::mouseDClick(window_->logo_brantwel().Widget(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(HandledEvents(window_->logo_brantwel()).isEmpty());
        // The rendered poster is unchanged, and no message, link or quit request followed either
        // click.
        QCOMPARE(RenderPoster(*window_), before);
        QVERIFY((*dialogs_)->messages.empty());
        QVERIFY((*dialogs_)->urls.empty());
        QVERIFY(!framework::RequestedQuit());
    }

    void accessorsReturnTheNamedControls() {
// Each pair holds a name and a capture-free lambda, which converts to the plain function pointer
// the array expects.
#define ACCESSOR(n) {#n, [](const okienko& w) -> RectControl* { return &w.n(); }}
        const std::pair<const char*, RectControl* (*)(const okienko&)> accessors[] = {
            ACCESSOR(wzor),       ACCESSOR(tekst1),     ACCESSOR(gora1),     ACCESSOR(powieksz1),
            ACCESSOR(pomniejsz1), ACCESSOR(dol1),       ACCESSOR(lewo1),     ACCESSOR(prawo1),
            ACCESSOR(tekst2),     ACCESSOR(gora2),      ACCESSOR(powieksz2), ACCESSOR(pomniejsz2),
            ACCESSOR(dol2),       ACCESSOR(lewo2),      ACCESSOR(prawo2),    ACCESSOR(tekst3),
            ACCESSOR(gora3),      ACCESSOR(powieksz3),  ACCESSOR(pomniejsz3), ACCESSOR(dol3),
            ACCESSOR(lewo3),      ACCESSOR(prawo3),     ACCESSOR(tekst4),    ACCESSOR(gora4),
            ACCESSOR(powieksz4),  ACCESSOR(pomniejsz4), ACCESSOR(dol4),      ACCESSOR(lewo4),
            ACCESSOR(prawo4),     ACCESSOR(wlasny),     ACCESSOR(gotowe),    ACCESSOR(lewo_wzor),
            ACCESSOR(prawo_wzor), ACCESSOR(zapamietaj), ACCESSOR(gora5),     ACCESSOR(dol5),
            ACCESSOR(lewo5),      ACCESSOR(prawo5),     ACCESSOR(usun_logo), ACCESSOR(koniec),
            ACCESSOR(logo_brantwel), ACCESSOR(Label1),  ACCESSOR(adres_strony)};
#undef ACCESSOR
        for (const auto& [name, accessor] : accessors) {
            QVERIFY2(accessor(*window_) == window_->ControlByName(name), name);
            // The second call must return the same control, not a new one.
            QVERIFY2(accessor(*window_) == accessor(*window_), name);
        }
        // TextLine(n) must be the very control named tekstn.
        for (int line = 1; line <= 4; ++line)
            QCOMPARE(&window_->TextLine(line), window_->ControlByName("tekst" + std::to_string(line)));
    }

    void windowIsFixedAndTitled() {
        QMainWindow* frame = window_->Frame();
        QCOMPARE(frame->windowTitle(), QString("Glimbard"));
        QCOMPARE(window_->ContentArea()->size(), QSize(936, 739));
        // Equal minimum and maximum sizes fix the frame's size.
        QCOMPARE(frame->minimumSize(), frame->maximumSize());
        QCOMPARE(frame->size(), frame->minimumSize());
        QCOMPARE(frame->width(), 936);

        const Qt::WindowFlags flags = frame->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowFullscreenButtonHint));

        QVERIFY(window_->ContentArea()->autoFillBackground());
        QCOMPARE(window_->ContentArea()->palette().color(QPalette::Window), QColor(219, 219, 224));

        // The menu bar sits above the content area, inside the window.
        QMenuBar* menuBar = frame->menuBar();
        QVERIFY(menuBar->isVisible());
        QVERIFY(menuBar->height() > 0);
        // QRect's bottom() is top + height - 1, hence the +1: the content area starts at or below
        // the row just under the menu bar.
        QVERIFY(window_->ContentArea()->mapTo(frame, QPoint(0, 0)).y() >= menuBar->geometry().bottom() + 1);
        // The frame adds only the menu bar's height to the 739-pixel content area.
        QCOMPARE(frame->height(), 739 + menuBar->height());

        // Asking for another size changes nothing.
        const QSize size = frame->size();
        frame->resize(1200, 900);
        QCOMPARE(frame->size(), size);
        // Even maximized, the content keeps its size; showNormal restores the frame for the tests
        // after this one.
        frame->showMaximized();
        QCoreApplication::processEvents();
        QCOMPARE(window_->ContentArea()->size(), QSize(936, 739));
        frame->showNormal();
    }

    void newWindowHoldsStartingValues() {
        // Before any hook: no Construct().
        const auto fresh = std::make_shared<okienko>();
        const std::int64_t expected[4][2] = {{100, 300}, {120, 350}, {140, 400}, {160, 450}};
        for (int line = 1; line <= 4; ++line) {
            QCOMPARE(fresh->TextX(line), expected[line - 1][0]);
            QCOMPARE(fresh->TextY(line), expected[line - 1][1]);
            QCOMPARE(fresh->TextSize(line), std::int64_t(30));
        }
        QCOMPARE(fresh->naklejka_x, std::int64_t(100));
        QCOMPARE(fresh->naklejka_y, std::int64_t(100));
        QCOMPARE(fresh->AktualnyWzor(), std::int64_t(0));
        QVERIFY(fresh->zestaw.empty());
        QVERIFY(!fresh->wlasny_obrazek);
        QVERIFY(!fresh->tlo.Get());
        QVERIFY(fresh->Controls().empty());
    }

    void closingTheWindowQuitsWithZeroWithoutAsking() {
        // A separate window with an unsaved change, to show that closing asks nothing.
        const auto window = MakeWindow();
        window->tekst1().SetText("niezapisana zmiana");
        const auto messagesBefore = (*dialogs_)->messages.size();
        // Cleared before and after, so an earlier or later quit request cannot mix with this
        // check.
        framework::ResetRequestedQuit();
        // close() returning true means the frame accepted the close.
        QVERIFY(window->Frame()->close());
        QCOMPARE(framework::RequestedQuit(), std::optional<int>(0));
        QCOMPARE((*dialogs_)->messages.size(), messagesBefore);
        framework::ResetRequestedQuit();
    }

    void implicitInstanceIsCreatedOnce() {
        const auto first = okienko_instance();
        const auto second = okienko_instance();
        // Both calls return one object; that it already has 43 controls shows the first call built
        // it.
        QCOMPARE(first.get(), second.get());
        QCOMPARE(first->Controls().size(), std::size_t(43));
        // Releases the implicit instance so it does not outlive the test.
        framework::ReleaseWindows();
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
