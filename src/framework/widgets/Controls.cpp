/*
 * Binds the framework's controls to plain Qt widgets. Each RectControl owns one widget, takes
 * design-time property records by name, and passes the widget's events to its handlers through
 * InvokeHandler, so a failing handler is reported instead of ending the program. Each control
 * builds its property table once, as the common table plus its own entries. ApplyProperty first
 * offers a record to the control's ApplyOwnProperty, then falls back to the shared name, geometry,
 * font and visibility properties. Canvas paints its backdrop under its Paint handler's drawing and
 * drops repaint requests made while it paints.
 */
#include "framework/widgets/Controls.h"

#include "framework/Exceptions.h"
#include "framework/widgets/Application.h"
#include "framework/widgets/ExactText.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <cmath>
#include <limits>

namespace framework {

namespace {

// std::get throws std::bad_variant_access when the record holds another type, so a property whose
// value does not match its expected type fails instead of being misread.
template <typename T>
const T& Value(const Record& record) {
    return std::get<T>(record.value);
}

// Qt geometry takes int; clamping to one million either way keeps a 64-bit measure from wrapping,
// e.g. 5'000'000'000 becomes 1'000'000.
int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, -1'000'000, 1'000'000));
}

// Only red, green and blue are passed, so the resulting QColor is opaque.
QColor ToQColor(const Color& color) {
    return QColor(color.Red(), color.Green(), color.Blue());
}

// Draws the canvas's backdrop and its Paint handler's drawing.
class CanvasWidget : public QWidget {
public:
    // The widget keeps a reference to its Canvas and takes no focus until the AllowFocus property
    // asks for it.
    explicit CanvasWidget(Canvas& canvas) : canvas_(canvas) { setFocusPolicy(Qt::NoFocus); }

protected:
    // Each paint wraps this widget's painter in a fresh Graphics, through PaintOn.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        canvas_.PaintOn(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The double position is converted to int64 on the call, which drops the fractional part.
        canvas_.RaiseMouseDown(event->position().x(), event->position().y());
    }
    // The second press of a double-click is still a press.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Qt sends the second press of a double-click only as this event, so MouseDown is raised
        // first to keep a MouseDown handler seeing two presses.
        canvas_.RaiseMouseDown(event->position().x(), event->position().y());
        canvas_.RaiseDoubleClick(event->position().x(), event->position().y());
    }

private:
    Canvas& canvas_;
};

class LabelWidget : public QLabel {
public:
    explicit LabelWidget(Label& label) : label_(label) {}

protected:
    // Presses reach the Label whether or not it is waiting; Label::RaiseMouseDown does not check
    // that.
    void mousePressEvent(QMouseEvent* event) override {
        label_.RaiseMouseDown(event->position().x(), event->position().y());
    }

private:
    Label& label_;
};

// 2 centres, 3 aligns right, and every other code aligns left; all are vertically centred. For
// example, 3 gives AlignRight | AlignVCenter, and an unknown 7 aligns left.
Qt::Alignment AlignmentOf(std::int64_t value) {
    switch (value) {
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 3: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;  // 0 is the default alignment, 1 left
    }
}

}  // namespace

// ---- RectControl ----

RectControl::RectControl(QWidget* widget) : widget_(widget) {}

// The control owns its widget and deletes it here, together with the widget's Qt children.
RectControl::~RectControl() {
    delete widget_;
}

void RectControl::SetWaiting(bool waiting) {
    // Only a change touches the cursor. Leaving the wait unsets the widget's own cursor, so the
    // widget shows its parent's again.
    if (waiting == waiting_) return;
    waiting_ = waiting;
    if (waiting) widget_->setCursor(Qt::BusyCursor);
    else widget_->unsetCursor();
}

// The erase flag is ignored: update() only schedules a repaint, and Qt merges pending ones.
void RectControl::Refresh(bool) {
    widget_->update();
}

PropertyTypeTable RectControl::CommonTypes() {
    using T = PropertyType;
    // The properties every control accepts, by name and type; each control copies this table and
    // inserts its own.
    return {{"Name", T::String},      {"Index", T::Int64},        {"Left", T::Int64},
            {"Top", T::Int64},        {"Width", T::Int64},        {"Height", T::Int64},
            {"LockLeft", T::Boolean}, {"LockTop", T::Boolean},    {"LockRight", T::Boolean},
            {"LockBottom", T::Boolean}, {"TabIndex", T::Int64},   {"TabPanelIndex", T::Int64},
            {"TabStop", T::Boolean},  {"AllowAutoDeactivate", T::Boolean}, {"Enabled", T::Boolean},
            {"Tooltip", T::String},   {"Visible", T::Boolean},    {"Transparent", T::Boolean},
            {"InitialParent", T::String}};
}

const PropertyTypeTable& RectControl::PropertyTypes() const {
    // Built on first use and shared by every control that has no table of its own.
    static const PropertyTypeTable table = CommonTypes();
    return table;
}

void RectControl::UpdateGeometry() {
    // Negative widths and heights become 0 before clamping, so a control sized -5 collapses
    // instead of flipping.
    widget_->setGeometry(ClampToInt(left_), ClampToInt(top_), ClampToInt(std::max<std::int64_t>(width_, 0)),
                         ClampToInt(std::max<std::int64_t>(height_, 0)));
}

void RectControl::ApplyFont() {
    // Starts from the widget's current font, so settings not made here keep their values. "System"
    // keeps Qt's family, and a size of 0 or less keeps the current size; 12.6 sets 13 pixels.
    QFont font = widget_->font();
    if (fontName_ != "System") font.setFamily(QString::fromStdString(fontName_));
    // Window measures are points drawn one to a pixel, so sizes are pixel sizes here too.
    if (fontSize_ > 0) font.setPixelSize(static_cast<int>(std::lround(fontSize_)));
    font.setBold(bold_);
    font.setItalic(italic_);
    font.setUnderline(underline_);
    widget_->setFont(font);
}

void RectControl::ApplyProperty(const Record& record) {
    const std::string& name = record.name;
    // The control's own meaning of a name wins over the common one, e.g. Label takes Text here.
    // Each common setter stores its field and applies it again, so the order of properties does
    // not matter: Width then Left applies the geometry twice and ends the same.
    if (ApplyOwnProperty(record)) return;
    if (name == "Name") name_ = Value<std::string>(record);
    else if (name == "Left") left_ = Value<std::int64_t>(record), UpdateGeometry();
    else if (name == "Top") top_ = Value<std::int64_t>(record), UpdateGeometry();
    else if (name == "Width") width_ = Value<std::int64_t>(record), UpdateGeometry();
    else if (name == "Height") height_ = Value<std::int64_t>(record), UpdateGeometry();
    else if (name == "TabIndex") tabIndex_ = Value<std::int64_t>(record);
    else if (name == "Enabled") widget_->setEnabled(Value<bool>(record));
    else if (name == "Tooltip") widget_->setToolTip(QString::fromStdString(Value<std::string>(record)));
    else if (name == "Visible") visible_ = Value<bool>(record), widget_->setVisible(visible_);
    else if (name == "FontName") fontName_ = Value<std::string>(record), ApplyFont();
    else if (name == "FontSize") fontSize_ = Value<float>(record), ApplyFont();
    else if (name == "Bold") bold_ = Value<bool>(record), ApplyFont();
    else if (name == "Italic") italic_ = Value<bool>(record), ApplyFont();
    else if (name == "Underline") underline_ = Value<bool>(record), ApplyFont();
    // The rest (Index, the locks, tab panels, focus rings, data binding ...) has no meaning for a fixed
    // window of plain widgets.
}

// ---- Canvas ----

Canvas::Canvas() : RectControl(new CanvasWidget(*this)) {}

const PropertyTypeTable& Canvas::PropertyTypes() const {
    static const PropertyTypeTable table = [] {
        PropertyTypeTable types = CommonTypes();
        types.insert({{"AllowFocusRing", PropertyType::Boolean},
                      {"AllowFocus", PropertyType::Boolean},
                      {"AllowTabs", PropertyType::Boolean},
                      {"DoubleBuffer", PropertyType::Boolean}});
        return types;
    }();
    return table;
}

bool Canvas::ApplyOwnProperty(const Record& record) {
    if (record.name == "AllowFocus") {
        // StrongFocus lets the canvas take focus both by Tab and by click. The canvas's other
        // extra properties return false here and are then ignored by ApplyProperty.
        Widget()->setFocusPolicy(Value<bool>(record) ? Qt::StrongFocus : Qt::NoFocus);
        return true;
    }
    return false;
}

void Canvas::SetBackdrop(PicturePtr picture) {
    // The same pointer again does nothing.
    if (picture == backdrop_) return;
    backdrop_ = std::move(picture);
    // While painting, the change is already part of the frame being drawn: asking again would repaint
    // without end.
    if (!painting_) Widget()->update();
}

void Canvas::Refresh(bool eraseBackground) {
    // A Refresh made from a Paint handler is dropped for the same reason as a backdrop set then.
    if (!painting_) RectControl::Refresh(eraseBackground);
}

// passFailureOn decides where a failing Paint handler ends up. For the widget's own paint,
// InvokeHandler reports it. When drawing inside another paint, the failure goes on to the outer
// caller instead.
void Canvas::PaintContents(Graphics& graphics, bool passFailureOn) {
    // The backdrop is the bottom layer, laid just before the first drawing call, so a Paint handler that
    // removes it first never shows it.
    graphics.SetBeforeFirstDraw([this, &graphics] {
        // Runs from inside Graphics, so it sees backdrop_ as it is at the first drawing call, not
        // as it was when the paint began.
        if (backdrop_) graphics.Painter().drawImage(QPointF(0, 0), backdrop_->Image());
    });
    // Any failure reported during this paint is shown only after the paint ends, so no modal box
    // opens inside it.
    const PaintScope paintScope;
    const bool wasPainting = painting_;
    painting_ = true;
    // The earlier flag comes back on every way out, including a throw from Paint. A nested paint
    // (DrawInto from a Paint handler) leaves the flag set for the outer one.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{painting_, wasPainting};
    if (Paint) {
        if (passFailureOn) Paint(*this, graphics);
        else InvokeHandler([&] { Paint(*this, graphics); });
    }
    // Not reached when Paint throws with passFailureOn set: the throw leaves before this line.
    graphics.FinishDrawing();
}

void Canvas::PaintOn(QPainter& painter) {
    Graphics graphics(painter);
    PaintContents(graphics, false);
}

// Draws this canvas inside another drawing, placed at x, y and clipped to its own size. For
// example, at x = 10 with Width 100, it covers 10 to 110 across in the outer coordinates.
void Canvas::DrawInto(Graphics& graphics, std::int64_t x, std::int64_t y) {
    QPainter& painter = graphics.Painter();
    painter.save();
    struct Restore {
        QPainter& painter;
        ~Restore() { painter.restore(); }
    } restore{painter};
    // Translating before clipping puts the clip rectangle in the canvas's own coordinates;
    // IntersectClip keeps any clip the outer drawing already set.
    painter.translate(static_cast<double>(x), static_cast<double>(y));
    painter.setClipRect(QRectF(0, 0, static_cast<double>(Width()), static_cast<double>(Height())),
                        Qt::IntersectClip);
    Graphics inner(painter);
    PaintContents(inner, true);
}

void Canvas::RaiseOpen() {
    if (Open) InvokeHandler([&] { Open(*this); });
}

void Canvas::RaiseMouseDown(std::int64_t x, std::int64_t y) {
    // Presses and double-clicks are dropped while the control is waiting; Open is raised either
    // way.
    if (MouseDown && !Waiting()) InvokeHandler([&] { MouseDown(*this, x, y); });
}

void Canvas::RaiseDoubleClick(std::int64_t x, std::int64_t y) {
    if (DoubleClick && !Waiting()) InvokeHandler([&] { DoubleClick(*this, x, y); });
}

// ---- TextArea ----

namespace {
QPlainTextEdit* EditOf(QWidget* widget) {
    // Every TextArea's widget is the QPlainTextEdit made in its constructor, which is what makes
    // this unchecked cast hold.
    return static_cast<QPlainTextEdit*>(widget);
}
}  // namespace

TextArea::TextArea() : RectControl(new QPlainTextEdit) {
    QPlainTextEdit* edit = EditOf(Widget());
    // Tab moves the focus instead of typing a tab, until the AllowTabs property sets otherwise.
    edit->setTabChangesFocus(true);
    // The edit is the connection's context, so the connection ends when the widget does.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this] {
        if (TextChange) InvokeHandler([&] { TextChange(*this); });
    });
}

void TextArea::SetWaiting(bool waiting) {
    if (waiting == Waiting()) return;
    RectControl::SetWaiting(waiting);
    // Read-only takes no typing, pasting or dropping, and keeps the text's look; the text is drawn in the
    // viewport, which has a cursor of its own.
    QPlainTextEdit* edit = EditOf(Widget());
    // Read-only combines the wait with the ReadOnly property, so ending a wait does not make a
    // read-only area editable; ApplyOwnProperty combines them the same way.
    edit->setReadOnly(waiting || readOnly_);
    edit->viewport()->setCursor(waiting ? Qt::BusyCursor : Qt::IBeamCursor);  // the edit's own otherwise
}

std::string TextArea::Text() const {
    return ExactText(*EditOf(Widget())).toStdString();
}

void TextArea::SetText(const std::string& text) {
    SetExactText(*EditOf(Widget()), QString::fromStdString(text));
}

const PropertyTypeTable& TextArea::PropertyTypes() const {
    static const PropertyTypeTable table = [] {
        using T = PropertyType;
        PropertyTypeTable types = CommonTypes();
        types.insert({{"BackgroundColor", T::Color},   {"HasBorder", T::Boolean},
                      {"Format", T::String},           {"HideSelection", T::Boolean},
                      {"LineHeight", T::Double},       {"LineSpacing", T::Double},
                      {"Multiline", T::Boolean},       {"HasHorizontalScrollbar", T::Boolean},
                      {"HasVerticalScrollbar", T::Boolean}, {"AllowStyledText", T::Boolean},
                      {"TextColor", T::Color},         {"AllowFocusRing", T::Boolean},
                      {"Bold", T::Boolean},            {"Italic", T::Boolean},
                      {"FontName", T::String},         {"FontSize", T::Single},
                      {"FontUnit", T::FontUnits},      {"Underline", T::Boolean},
                      {"Text", T::String},             {"AllowTabs", T::Boolean},
                      {"TextAlignment", T::Int64},     {"AllowSpellChecking", T::Boolean},
                      {"MaximumCharactersAllowed", T::Int64}, {"ValidationMask", T::String},
                      {"ReadOnly", T::Boolean},        {"UnicodeMode", T::Int64},
                      {"DataSource", T::String},       {"DataField", T::String}});
        return types;
    }();
    return table;
}

// Returning true stops the record here. Unknown names return false and go on to the common
// properties, which is how FontName, Bold and the rest reach the edit.
bool TextArea::ApplyOwnProperty(const Record& record) {
    QPlainTextEdit* edit = EditOf(Widget());
    const std::string& name = record.name;
    if (name == "Text") {
        SetText(Value<std::string>(record));
    } else if (name == "BackgroundColor" || name == "TextColor") {
        QPalette palette = edit->palette();
        palette.setColor(name == "TextColor" ? QPalette::Text : QPalette::Base, ToQColor(Value<Color>(record)));
        edit->setPalette(palette);
    } else if (name == "HasBorder") {
        edit->setFrameShape(Value<bool>(record) ? QFrame::StyledPanel : QFrame::NoFrame);
    } else if (name == "HasVerticalScrollbar") {
        edit->setVerticalScrollBarPolicy(Value<bool>(record) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    } else if (name == "HasHorizontalScrollbar") {
        edit->setHorizontalScrollBarPolicy(Value<bool>(record) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // The same value turns wrapping off: a horizontal scroll bar only has something to scroll
        // when lines are not wrapped.
        edit->setLineWrapMode(Value<bool>(record) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    } else if (name == "AllowTabs") {
        edit->setTabChangesFocus(!Value<bool>(record));
    } else if (name == "ReadOnly") {
        readOnly_ = Value<bool>(record);
        edit->setReadOnly(readOnly_ || Waiting());
    } else if (name == "TextAlignment") {
        QTextOption option = edit->document()->defaultTextOption();
        // Only the horizontal part is kept, since the lines of a plain edit run from the top.
        option.setAlignment(AlignmentOf(Value<std::int64_t>(record)) & Qt::AlignHorizontal_Mask);
        edit->document()->setDefaultTextOption(option);
    } else if (name == "MaximumCharactersAllowed" || name == "UnicodeMode" || name == "LineHeight" ||
               name == "LineSpacing" || name == "Multiline" || name == "AllowStyledText" ||
               name == "HideSelection" || name == "Format" || name == "ValidationMask" ||
               name == "AllowSpellChecking" || name == "AllowFocusRing" || name == "FontUnit" ||
               name == "DataSource" || name == "DataField") {
        // Defaults of a plain multi-line text edit already.
    } else {
        return false;
    }
    return true;
}

// ---- PushButton ----

PushButton::PushButton() : RectControl(new QPushButton) {
    auto* button = static_cast<QPushButton*>(Widget());
    // Without auto-default, a button that has the focus does not turn into the default one that
    // Enter presses; only the Default property makes one default.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [this] { Push(); });
}

void PushButton::Push() {
    // Push can also be called directly, and it makes the same waiting check as a click.
    if (Action && !Waiting()) InvokeHandler([&] { Action(*this); });
}

std::string PushButton::Caption() const {
    // Returns the text as the button holds it, with each "&" doubled: the caption "A&B" comes back
    // as "A&&B".
    return static_cast<QPushButton*>(Widget())->text().toStdString();
}

const PropertyTypeTable& PushButton::PropertyTypes() const {
    static const PropertyTypeTable table = [] {
        using T = PropertyType;
        PropertyTypeTable types = CommonTypes();
        types.insert({{"MacButtonStyle", T::Int64}, {"Cancel", T::Boolean},  {"Caption", T::String},
                      {"Default", T::Boolean},      {"FontName", T::String}, {"FontSize", T::Single},
                      {"FontUnit", T::FontUnits},   {"Bold", T::Boolean},    {"Italic", T::Boolean},
                      {"Underline", T::Boolean}});
        return types;
    }();
    return table;
}

bool PushButton::ApplyOwnProperty(const Record& record) {
    auto* button = static_cast<QPushButton*>(Widget());
    const std::string& name = record.name;
    if (name == "Caption") {
        // A caption is shown as written: "&" is no mnemonic here.
        button->setText(QString::fromStdString(Value<std::string>(record)).replace("&", "&&"));
    } else if (name == "Default") {
        // Not matching any name here, and returning false, lets the font properties fall through
        // to RectControl.
        button->setDefault(Value<bool>(record));
    } else if (name == "MacButtonStyle" || name == "Cancel" || name == "FontUnit") {
    } else {
        return false;
    }
    return true;
}

// ---- Label ----

Label::Label() : RectControl(new LabelWidget(*this)) {
    // Plain text, so a text that looks like rich text is shown as written.
    static_cast<QLabel*>(Widget())->setTextFormat(Qt::PlainText);
}

std::string Label::Text() const {
    return static_cast<QLabel*>(Widget())->text().toStdString();
}

void Label::SetText(const std::string& text) {
    static_cast<QLabel*>(Widget())->setText(QString::fromStdString(text));
}

const PropertyTypeTable& Label::PropertyTypes() const {
    static const PropertyTypeTable table = [] {
        using T = PropertyType;
        PropertyTypeTable types = CommonTypes();
        types.insert({{"Multiline", T::Boolean},     {"Selectable", T::Boolean}, {"TextAlignment", T::Int64},
                      {"TextColor", T::Color},       {"Text", T::String},        {"Bold", T::Boolean},
                      {"Italic", T::Boolean},        {"FontName", T::String},    {"Underline", T::Boolean},
                      {"FontSize", T::Single},       {"FontUnit", T::FontUnits}, {"DataSource", T::String},
                      {"DataField", T::String}});
        return types;
    }();
    return table;
}

bool Label::ApplyOwnProperty(const Record& record) {
    auto* label = static_cast<QLabel*>(Widget());
    const std::string& name = record.name;
    if (name == "Text") {
        SetText(Value<std::string>(record));
    } else if (name == "TextColor") {
        // The color is kept in the control as well as set on the palette.
        textColor_ = Value<Color>(record);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ToQColor(textColor_));
        label->setPalette(palette);
    } else if (name == "TextAlignment") {
        label->setAlignment(AlignmentOf(Value<std::int64_t>(record)));
    } else if (name == "Multiline") {
        label->setWordWrap(Value<bool>(record));
    } else if (name == "Selectable") {
        // Selection by mouse only; the keyboard cannot select the text.
        label->setTextInteractionFlags(Value<bool>(record) ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    } else if (name == "FontUnit" || name == "DataSource" || name == "DataField") {
    } else {
        return false;
    }
    return true;
}

void Label::RaiseOpen() {
    if (Open) InvokeHandler([&] { Open(*this); });
}

void Label::RaiseMouseDown(std::int64_t x, std::int64_t y) {
    // Unlike Canvas, a Label raises MouseDown even while it is waiting.
    if (MouseDown) InvokeHandler([&] { MouseDown(*this, x, y); });
}

}  // namespace framework
