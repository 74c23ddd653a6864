#pragma once

#include "framework/Exceptions.h"
#include "framework/widgets/Controls.h"
#include "framework/widgets/RecordList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;
class QMainWindow;

namespace framework {

// A document window of fixed size whose content area holds named controls. Subclasses fill in the hooks:
// Layout applies the window's own settings, CreateControls adds the controls, Open runs once everything
// exists, Close when the user closes the window.
class Window : public PropertyTarget {
public:
    Window();
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Builds the window: Layout, CreateControls, the controls' Open events, the window's Open hook; then
    // shows it when its settings say it is visible. A failure in Layout or CreateControls passes on to the
    // caller; one that leaves an Open handler gets the last-resort handling.
    void Construct();

    void AddControl(const std::string& name, std::unique_ptr<RectControl> control);
    // The control added under that name, or nullptr.
    RectControl* ControlByName(std::string_view name) const;
    // The control of that name as its class; raises NilObjectException when there is none and
    // IllegalCastException when it is of another class.
    template <typename T>
    T& ControlAs(std::string_view name) const {
        RectControl* control = ControlByName(name);
        if (!control) throw NilObjectException("kontrolka " + std::string(name));
        T* typed = dynamic_cast<T*>(control);
        if (!typed) throw IllegalCastException("kontrolka " + std::string(name) + " jest innej klasy");
        return *typed;
    }
    const std::vector<std::unique_ptr<RectControl>>& Controls() const { return controls_; }

    const std::string& Title() const { return title_; }
    std::int64_t Width() const { return width_; }
    std::int64_t Height() const { return height_; }
    bool Resizeable() const { return resizeable_; }
    Color BackgroundColor() const { return backgroundColor_; }

    const PropertyTypeTable& PropertyTypes() const override;
    void ApplyProperty(const Record& record) override;

    // For the framework and for tests: the platform's top-level window and its content area.
    QMainWindow* Frame() const;
    QWidget* ContentArea() const;
    void RaiseClose();

    // Runs the action from the event loop once the window's first frame has been painted (at once, from
    // the loop, when it has been already): work that must not delay the first sight of the window.
    void AfterFirstFrame(std::function<void()> action);
    void FramePainted();

protected:
    virtual void Layout() {}
    virtual void CreateControls() {}
    virtual void Open() {}
    virtual void Close() {}

private:
    void ApplyTabOrder();
    void ApplyFrameSettings();
    void InstallMenuBar();

    std::unique_ptr<QMainWindow> frame_;
    QWidget* content_;
    std::vector<std::unique_ptr<RectControl>> controls_;
    std::string title_;
    std::int64_t width_ = 0, height_ = 0;
    bool resizeable_ = true, visible_ = true, hasBackgroundColor_ = false, menuBarVisible_ = true;
    bool hasCloseButton_ = true, hasMinimizeButton_ = true, hasMaximizeButton_ = true;
    Color backgroundColor_;
    bool framePainted_ = false;
    std::vector<std::function<void()>> afterFirstFrame_;
};

// The live window of a class, created on first request and kept while the application runs.
std::shared_ptr<Window> ImplicitWindow(const std::string& className);
void SetImplicitWindow(const std::string& className, std::shared_ptr<Window> window);
// Closes and drops every kept window (before the platform's application object goes).
void ReleaseWindows();

}  // namespace framework
