#pragma once

#include "framework/pictures/Picture.h"
#include "framework/widgets/Graphics.h"
#include "framework/widgets/RecordList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;
class QPainter;

namespace framework {

class Window;

// The base of every control: a rectangle of the window's content area with a name.
class RectControl : public PropertyTarget {
public:
    ~RectControl() override;
    RectControl(const RectControl&) = delete;
    RectControl& operator=(const RectControl&) = delete;

    const std::string& Name() const { return name_; }
    std::int64_t Left() const { return left_; }
    std::int64_t Top() const { return top_; }
    std::int64_t Width() const { return width_; }
    std::int64_t Height() const { return height_; }
    std::int64_t TabIndex() const { return tabIndex_; }
    bool Visible() const { return visible_; }

    // Asks for a redraw once the running handler has ended.
    virtual void Refresh(bool eraseBackground = true);
    // While waiting, the control takes no input (no typing, no click reaches its handlers) and shows the
    // busy cursor; it looks as it did otherwise.
    virtual void SetWaiting(bool waiting);
    bool Waiting() const { return waiting_; }

    const PropertyTypeTable& PropertyTypes() const override;
    void ApplyProperty(const Record& record) override;

    // For the framework: the widget that shows this control.
    QWidget* Widget() const { return widget_; }
    // The control's Open event, raised once when its window opens.
    virtual void RaiseOpen() {}

protected:
    explicit RectControl(QWidget* widget);
    // A record of the control's own class; false when the name is not one of its own.
    virtual bool ApplyOwnProperty(const Record& record) = 0;
    static PropertyTypeTable CommonTypes();
    void ApplyFont();

    std::string fontName_ = "System";
    float fontSize_ = 0;
    bool bold_ = false, italic_ = false, underline_ = false;

private:
    friend class Window;
    void SetName(const std::string& name) { name_ = name; }
    void UpdateGeometry();

    QWidget* widget_;
    std::string name_;
    std::int64_t left_ = 0, top_ = 0, width_ = 0, height_ = 0, tabIndex_ = 0;
    bool visible_ = true;
    bool waiting_ = false;
};

class Canvas : public RectControl {
public:
    Canvas();

    void SetBackdrop(PicturePtr picture);
    const PicturePtr& Backdrop() const { return backdrop_; }

    // Runs the Paint handler on the given surface, origin at (x, y), before returning. A failure in it
    // passes on to the caller, who must not take the drawing for whole.
    void DrawInto(Graphics& graphics, std::int64_t x, std::int64_t y);
    void Refresh(bool eraseBackground = true) override;
    void RaiseOpen() override;

    std::function<void(Canvas&, Graphics&)> Paint;
    std::function<void(Canvas&)> Open;
    std::function<void(Canvas&, std::int64_t, std::int64_t)> DoubleClick;
    std::function<bool(Canvas&, std::int64_t, std::int64_t)> MouseDown;

    const PropertyTypeTable& PropertyTypes() const override;
    // For the framework's widget.
    void PaintOn(QPainter& painter);
    void RaiseMouseDown(std::int64_t x, std::int64_t y);
    void RaiseDoubleClick(std::int64_t x, std::int64_t y);
    bool IsPainting() const { return painting_; }

protected:
    bool ApplyOwnProperty(const Record& record) override;

private:
    void PaintContents(Graphics& graphics, bool passFailureOn);

    PicturePtr backdrop_;
    bool painting_ = false;
};

class TextArea : public RectControl {
public:
    TextArea();

    std::string Text() const;
    void SetText(const std::string& text);

    std::function<void(TextArea&)> TextChange;

    void SetWaiting(bool waiting) override;
    const PropertyTypeTable& PropertyTypes() const override;

protected:
    bool ApplyOwnProperty(const Record& record) override;

private:
    bool readOnly_ = false;  // as its settings say, whatever a wait does meanwhile
};

class PushButton : public RectControl {
public:
    PushButton();

    std::string Caption() const;
    std::function<void(PushButton&)> Action;

    const PropertyTypeTable& PropertyTypes() const override;
    // Presses the button as a click would.
    void Push();

protected:
    bool ApplyOwnProperty(const Record& record) override;
};

class Label : public RectControl {
public:
    Label();

    std::string Text() const;
    void SetText(const std::string& text);
    Color TextColor() const { return textColor_; }

    std::function<void(Label&)> Open;
    std::function<bool(Label&, std::int64_t, std::int64_t)> MouseDown;

    const PropertyTypeTable& PropertyTypes() const override;
    void RaiseOpen() override;
    void RaiseMouseDown(std::int64_t x, std::int64_t y);

protected:
    bool ApplyOwnProperty(const Record& record) override;

private:
    Color textColor_;
};

}  // namespace framework
