/*
 * Builds a fixed-size top-level window around a content area that holds named controls, and keeps
 * windows by class name until ReleaseWindows. Designer records land in fields through
 * ApplyProperty. Construct then runs the subclass hooks and applies those fields to the frame, the
 * menu bar, the controls and their tab order, in a set order. A private frame class forwards the
 * platform's paint and close events back to the Window, which uses the first paint to release the
 * actions queued by AfterFirstFrame.
 */
#include "framework/widgets/Window.h"

#include "framework/widgets/Application.h"
#include "framework/widgets/MenuBarView.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <map>

namespace framework {

namespace {

// Forwards the platform's paint and close events to its Window. The Window owns the frame, so the
// reference stays valid for as long as the frame lives.
class WindowFrame : public QMainWindow {
public:
    explicit WindowFrame(Window& window) : window_(window) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QMainWindow::paintEvent(event);
        // Called after the base painting, so FramePainted runs for a frame that has been drawn.
        window_.FramePainted();
    }
    void closeEvent(QCloseEvent* event) override {
        window_.RaiseClose();
        // Accepting here always lets the window close; the Close hook cannot keep it open.
        event->accept();
    }

private:
    Window& window_;
};

// std::get throws std::bad_variant_access when the record holds another type; records decoded
// against PropertyTypes hold the type listed there.
template <typename T>
const T& Value(const Record& record) {
    return std::get<T>(record.value);
}

}  // namespace

// setCentralWidget hands content_ to the frame, which deletes it, so content_ stays a plain
// pointer. Filling the background automatically lets the palette colour set in ApplyFrameSettings
// show.
Window::Window() : frame_(std::make_unique<WindowFrame>(*this)), content_(new QWidget) {
    frame_->setCentralWidget(content_);
    content_->setAutoFillBackground(true);
}

Window::~Window() {
    controls_.clear();  // the controls delete their widgets before the frame goes
}

QMainWindow* Window::Frame() const {
    return frame_.get();
}

QWidget* Window::ContentArea() const {
    return content_;
}

const PropertyTypeTable& Window::PropertyTypes() const {
    using T = PropertyType;
    static const PropertyTypeTable table = {
        {"Width", T::Int64},           {"Height", T::Int64},          {"MinimumWidth", T::Int64},
        {"MinimumHeight", T::Int64},   {"MaximumWidth", T::Int64},    {"MaximumHeight", T::Int64},
        {"Type", T::Int64},            {"Title", T::String},          {"HasCloseButton", T::Boolean},
        {"HasMaximizeButton", T::Boolean}, {"HasMinimizeButton", T::Boolean},
        {"HasFullScreenButton", T::Boolean}, {"Resizeable", T::Boolean}, {"Composite", T::Boolean},
        {"MacProcID", T::Int64},       {"FullScreen", T::Boolean},    {"DefaultLocation", T::Int64},
        {"Visible", T::Boolean},       {"HasBackgroundColor", T::Boolean}, {"BackgroundColor", T::Color},
        {"MenuBarVisible", T::Boolean}};
    return table;
}

// Only stores values. Names that are in the table but not handled here are accepted and ignored,
// and a name outside the table never arrives because decoding rejects it.
void Window::ApplyProperty(const Record& record) {
    const std::string& name = record.name;
    if (name == "Width") width_ = Value<std::int64_t>(record);
    else if (name == "Height") height_ = Value<std::int64_t>(record);
    else if (name == "Title") title_ = Value<std::string>(record);
    else if (name == "Resizeable") resizeable_ = Value<bool>(record);
    else if (name == "Visible") visible_ = Value<bool>(record);
    else if (name == "HasBackgroundColor") hasBackgroundColor_ = Value<bool>(record);
    else if (name == "BackgroundColor") backgroundColor_ = Value<Color>(record);
    else if (name == "MenuBarVisible") menuBarVisible_ = Value<bool>(record);
    else if (name == "HasCloseButton") hasCloseButton_ = Value<bool>(record);
    else if (name == "HasMinimizeButton") hasMinimizeButton_ = Value<bool>(record);
    else if (name == "HasMaximizeButton") hasMaximizeButton_ = Value<bool>(record);
    // Minimum and maximum sizes, full screen and the platform's window kinds follow from a fixed size
    // that cannot be changed; nothing else to do for them here. The frame takes the settings once Layout
    // has applied them all.
}

void Window::ApplyFrameSettings() {
    frame_->setWindowTitle(QString::fromStdString(title_));
    // Clamped to 1..16384, so a missing or zero size still gives a valid widget: a width of 0
    // becomes 1, and 936 stays 936.
    const QSize contentSize(static_cast<int>(std::clamp<std::int64_t>(width_, 1, 16384)),
                            static_cast<int>(std::clamp<std::int64_t>(height_, 1, 16384)));
    content_->setFixedSize(contentSize);
    if (hasBackgroundColor_) {
        QPalette palette = content_->palette();
        palette.setColor(QPalette::Window, QColor(backgroundColor_.Red(), backgroundColor_.Green(),
                                                  backgroundColor_.Blue()));
        content_->setPalette(palette);
    }
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (hasCloseButton_) flags |= Qt::WindowCloseButtonHint;
    if (hasMinimizeButton_) flags |= Qt::WindowMinimizeButtonHint;
    // Maximize is offered only to a resizeable window.
    if (hasMaximizeButton_ && resizeable_) flags |= Qt::WindowMaximizeButtonHint;
    // setWindowFlags recreates the native window and hides it, so it is called only when the flags
    // actually change.
    if (frame_->windowFlags() != flags) frame_->setWindowFlags(flags);
}

void Window::AddControl(const std::string& name, std::unique_ptr<RectControl> control) {
    // A null control is rejected before anything is touched, so the window stays unchanged.
    if (!control) throw NilObjectException("kontrolka " + name);
    control->SetName(name);
    // Reparenting puts the widget into the fixed content area. show is needed because a child
    // added after its parent is shown stays hidden otherwise.
    control->Widget()->setParent(content_);
    control->Widget()->show();
    controls_.push_back(std::move(control));
}

RectControl* Window::ControlByName(std::string_view name) const {
    // The first match wins when two controls share a name.
    for (const auto& control : controls_)
        if (control->Name() == name) return control.get();
    return nullptr;
}

void Window::ApplyTabOrder() {
    std::vector<RectControl*> ordered;
    for (const auto& control : controls_) ordered.push_back(control.get());
    // The stable sort keeps controls with equal TabIndex in the order they were added. For
    // example, indices 2, 0 and 1 give the order second, third, first, chained pair by pair.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const RectControl* a, const RectControl* b) { return a->TabIndex() < b->TabIndex(); });
    for (std::size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1]->Widget(), ordered[i]->Widget());
}

void Window::InstallMenuBar() {
    const auto app = GetAppObject();
    // No application object, no menu bar or MenuBarVisible set to false each leave the window
    // without a menu bar.
    if (!app || !app->GetMenuBar() || !menuBarVisible_) return;
    frame_->setMenuBar(BuildMenuBarView(*app->GetMenuBar(), frame_.get()));
}

void Window::Construct() {
    // Layout runs first so that its ApplyProperty calls are in place before ApplyFrameSettings
    // reads them. Controls are created after the menu bar and before the tab order, which needs
    // all of them.
    Layout();
    ApplyFrameSettings();
    InstallMenuBar();
    CreateControls();
    ApplyTabOrder();
    // The frame holds the menu bar and the content area, and neither changes size.
    frame_->layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The controls' Open events come before the window's own Open, and showing comes last, so
    // these handlers run before the window is seen.
    for (const auto& control : controls_) control->RaiseOpen();
    InvokeHandler([this] { Open(); });
    if (visible_) frame_->show();
}

namespace {
// A function-local static created on first use, keyed by class name, holding one window per class.
std::map<std::string, std::shared_ptr<Window>>& KeptWindows() {
    static std::map<std::string, std::shared_ptr<Window>> windows;
    return windows;
}
}  // namespace

std::shared_ptr<Window> ImplicitWindow(const std::string& className) {
    const auto found = KeptWindows().find(className);
    return found == KeptWindows().end() ? nullptr : found->second;
}

void SetImplicitWindow(const std::string& className, std::shared_ptr<Window> window) {
    // Replaces any window kept for that class; storing nullptr keeps an entry that ImplicitWindow
    // reports as nullptr.
    KeptWindows()[className] = std::move(window);
}

void ReleaseWindows() {
    // Drops the map's references; a window is destroyed here only if nothing else still holds it.
    KeptWindows().clear();
}

void Window::AfterFirstFrame(std::function<void()> action) {
    if (framePainted_) {
        // Even after the first paint the action is queued rather than run inline, so it always
        // runs later from the event loop. With the frame as context, it is dropped if the frame
        // goes first.
        QTimer::singleShot(0, frame_.get(), std::move(action));
        return;
    }
    afterFirstFrame_.push_back(std::move(action));
}

void Window::FramePainted() {
    // Only the first paint counts; later paints return at once.
    if (framePainted_) return;
    framePainted_ = true;
    // After this paint has reached the screen.
    for (auto& action : afterFirstFrame_) QTimer::singleShot(0, frame_.get(), std::move(action));
    // Each action was queued in the order it was added; clearing the moved-from entries keeps any
    // of them from being queued twice.
    afterFirstFrame_.clear();
}

void Window::RaiseClose() {
    // Runs the Close hook under InvokeHandler, as Construct does for Open.
    InvokeHandler([this] { Close(); });
}

}  // namespace framework
