/*
 * Qt widgets for the timer's skin. COwnerStatic is a picture button: it draws its normal, hover or
 * pressed pixmap and emits clicked(id) on a left click that starts and ends inside it, or on Space
 * or Enter. COwnerLabel draws one centred line, cut at the right to fit. CTimerStatic draws a
 * large clock text under a band that holds two small texts, and repaints only the part whose text
 * changed. CEditTimeCtrl is a spin box for H:MM:SS durations from 0 to 9999:59:59. Its keys are
 * read by TypeKey, both as the editor's own and through an event filter on its line edit. Each
 * digit goes into the field at the caret, and seconds_ stays the value the text shows.
 */
#include "timer/controls.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

#include "app/catch_and_log.h"
#include "app/session_log.h"

namespace {

// Pixel sizes, not points, so text is the same size as the skin's pixmaps. DejaVu Sans is used
// where Tahoma is missing.
QFont SkinFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace

// ---- COwnerStatic ----

COwnerStatic::COwnerStatic(int id, QWidget* parent) : QWidget(parent), id_(id) {
    // Hover is worked out by enterEvent, leaveEvent and mouseMoveEvent. Mouse tracking sends them
    // moves even when no button is held.
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(true);
}

void COwnerStatic::SetNormalBitmap(const QPixmap& picture) {
    normal_ = picture;
    RequestRepaint(rect());
}
void COwnerStatic::SetHoverBitmap(const QPixmap& picture) {
    hover_ = picture;
    RequestRepaint(rect());
}
void COwnerStatic::SetPressedBitmap(const QPixmap& picture) {
    pressed_ = picture;
    RequestRepaint(rect());
}

void COwnerStatic::SetBitmaps(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed) {
    normal_ = normal;
    hover_ = hover;
    pressed_ = pressed;
    RequestRepaint(rect());
}

void COwnerStatic::SetState(int state) {
    if (state == state_)
        return;
    state_ = state;
    RequestRepaint(rect());
}

// Each repaint request is counted in repaints_, including ones Qt later merges.
void COwnerStatic::RequestRepaint(const QRect& area) {
    ++repaints_;
    update(area);
}

QSize COwnerStatic::sizeHint() const { return normal_.isNull() ? QSize(16, 16) : normal_.size(); }

// A missing hover or pressed pixmap falls back to the normal one.
const QPixmap& COwnerStatic::CurrentPicture() const {
    switch (state_) {
    case kHover:
        return hover_.isNull() ? normal_ : hover_;
    case kPressed:
        return pressed_.isNull() ? normal_ : pressed_;
    default:
        return normal_;
    }
}

// A disabled button is drawn at 40% opacity. The opacity is set back so the focus frame painted
// after it is drawn at full strength.
void COwnerStatic::Draw(QPainter& painter) {
    const QPixmap& picture = CurrentPicture();
    if (!isEnabled())
        painter.setOpacity(0.4);
    if (!picture.isNull())
        painter.drawPixmap(0, 0, picture);
    painter.setOpacity(1.0);
}

void COwnerStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Draw(painter);
    if (hasFocus())
        DrawFocusFrame(painter);
}

void COwnerStatic::DrawFocusFrame(QPainter& painter) {
    // A dark ring with a white one inside: one of the two shows on every face of the skin.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // Inset by 1 so the 2-pixel pen stays inside the widget. The inner ring sits 2 further in.
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(QColor(20, 20, 20), 2));
    painter.drawRoundedRect(outer, 5, 5);
    painter.setPen(QPen(QColor(255, 255, 255), 2));
    painter.drawRoundedRect(outer.adjusted(2, 2, -2, -2), 4, 4);
}

void COwnerStatic::SetFocusable(bool focusable) {
    setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus);
}

void COwnerStatic::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void COwnerStatic::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// The key is accepted even when the button is disabled, so it does not reach the parent.
// Auto-repeat is ignored, so holding the key gives a single click.
void COwnerStatic::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat() && isEnabled())
        emit clicked(id_);
}

void COwnerStatic::enterEvent(QEnterEvent*) {
    if (!tracking_) {
        tracking_ = true;
        SetState(kHover);
    }
}

// While the left button is held the state is kept, and mouseMoveEvent and mouseReleaseEvent decide
// what happens.
void COwnerStatic::leaveEvent(QEvent*) {
    if (tracking_ && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        tracking_ = false;
        SetState(kNormal);
    }
}

// With the button held, only a press that began inside shows pressed, and only while the cursor is
// over the widget.
void COwnerStatic::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    if (event->buttons() & Qt::LeftButton) {
        if (tracking_)
            SetState(inside ? kPressed : kNormal);
        return;
    }
    if (inside && !tracking_) {
        tracking_ = true;
        SetState(kHover);
    } else if (!inside && tracking_) {
        tracking_ = false;
        SetState(kNormal);
    }
}

void COwnerStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // tracking_ records whether the press began inside. mouseReleaseEvent needs this to tell a
    // click from a drag in.
    tracking_ = rect().contains(event->position().toPoint());
    SetState(tracking_ ? kPressed : kNormal);
}

void COwnerStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // After a release the button shows normal, not hover. The next move inside switches it to
    // hover.
    SetState(kNormal);
    const bool click = tracking_ && rect().contains(event->position().toPoint());
    tracking_ = false;
    if (click)
        emit clicked(id_);
}

// ---- COwnerLabel ----

COwnerLabel::COwnerLabel(QWidget* parent) : QWidget(parent) {}

// Unchanged text and colour cause no repaint.
void COwnerLabel::SetText(const QString& text, const QColor& colour) {
    if (text == text_ && colour == colour_)
        return;
    text_ = text;
    colour_ = colour;
    ++repaints_;
    update();
}

QString COwnerLabel::ShownText() const { return fontMetrics().elidedText(text_, Qt::ElideRight, width()); }

void COwnerLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, ShownText());
}

// ---- CTimerStatic ----

CTimerStatic::CTimerStatic(int id, QWidget* parent)
    : COwnerStatic(id, parent), big_(SkinFont(52, true)), small_(SkinFont(11, false)) {}

// Only the area below the band is repainted.
void CTimerStatic::SetText(const QString& text) {
    if (text == main_)
        return;
    main_ = text;
    RequestRepaint(QRect(0, kBandHeight, width(), height() - kBandHeight));
}

void CTimerStatic::SetLeftText(const QString& text) {
    if (text == left_)
        return;
    left_ = text;
    // Left half of the band. With width 101 the left part is 0–50 and the right part starts at 50
    // and is 51 wide, so the odd pixel is covered.
    RequestRepaint(QRect(0, 0, width() / 2, kBandHeight));
}

void CTimerStatic::SetRightText(const QString& text) {
    if (text == right_)
        return;
    right_ = text;
    RequestRepaint(QRect(width() / 2, 0, width() - width() / 2, kBandHeight));
}

void CTimerStatic::Draw(QPainter& painter) {
    COwnerStatic::Draw(painter);
    const int w = width();
    painter.setPen(QColor(16, 74, 86));
    // The big text shrinks to fit when the hours grow to three digits or more.
    QFont big = big_;
    // Starting at 52 px, the font loses 2 px at a time until the text fits within the width less
    // 16. It stops at 20 px even if the text is still too wide.
    while (big.pixelSize() > 20 && QFontMetrics(big).horizontalAdvance(main_) > w - 16)
        big.setPixelSize(big.pixelSize() - 2);
    painter.setFont(big);
    painter.drawText(QRect(0, kBandHeight - 2, w, height() - kBandHeight), Qt::AlignCenter | Qt::TextSingleLine, main_);
    painter.setFont(small_);
    // The small texts keep 7 px from the outer edges and from the centre line.
    painter.drawText(QRect(7, 0, w / 2 - 7, kBandHeight), Qt::AlignCenter | Qt::TextSingleLine, left_);
    painter.drawText(QRect(w / 2 + 7, 0, w - w / 2 - 14, kBandHeight), Qt::AlignCenter | Qt::TextSingleLine, right_);
}

// ---- CEditTimeCtrl ----

namespace {

// 9999:59:59 is 35999999 seconds. This is the most that Parse accepts with its four-digit hours.
constexpr std::int64_t kMaxSeconds = 9999LL * 3600 + 59 * 60 + 59;
constexpr std::int64_t kUnits[] = {3600, 60, 1};
constexpr int kLastField = 2;

// The field that holds a place in the text: the number of colons before it.
int FieldOf(const QString& text, int position) {
    // In "01:23:45", position 4 has "01:2" before it: one colon, so field 1 (minutes).
    return std::clamp(static_cast<int>(text.left(position).count(QLatin1Char(':'))), 0, kLastField);
}

// Where the field ends in the text (the place of the colon after it).
int FieldEnd(const QString& text, int field) {
    // In "01:23:45", field 1 ends at the colon at 5. Field 2 has no colon after it and ends at 8,
    // the text's length.
    qsizetype end = -1;
    for (int i = 0; i <= field; ++i) {
        end = text.indexOf(QLatin1Char(':'), end + 1);
        if (end < 0)
            return static_cast<int>(text.size());
    }
    return static_cast<int>(end);
}

// Hours are not wrapped, so 3725 gives hours 1 and minutes 62 % 60 = 2.
std::int64_t FieldValue(std::int64_t seconds, int field) {
    return field == 0 ? seconds / 3600 : seconds / kUnits[field] % 60;
}

}  // namespace

CEditTimeCtrl::CEditTimeCtrl(QWidget* parent) : QAbstractSpinBox(parent) {
    setAlignment(Qt::AlignCenter);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    // fixup still replaces any rejected text with the stored value.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    setFont(SkinFont(44, true));
    lineEdit()->setText(Text(0));
    // textEdited fires only for the user's edits, not for setText, so SetSeconds does not loop
    // back here.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        HG_TRACE_CALL();
        CatchAndLog(L"EditTime_Changed", [&] { TakeEditedText(); });
    });
    // The caret moved by a click or a key: the next digit starts the field it is in afresh.
    connect(lineEdit(), &QLineEdit::cursorPositionChanged, this, [this] {
        // placingCaret_ keeps caret moves made by TypeDigit and ClearFields from ending a field
        // being typed.
        if (!placingCaret_)
            StopTyping();
    });
    // Keys sent to the text field itself are typed as those that reach it through the editor.
    lineEdit()->installEventFilter(this);
}

// 3725 gives "01:02:05". Hours of 100 or more take as many digits as they need.
QString CEditTimeCtrl::Text(std::int64_t seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Returns -1 for text that is not a duration. " 1:2:3 " gives 3723, and "0:60:00" is refused.
std::int64_t CEditTimeCtrl::Parse(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,4}):(\\d{1,2}):(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return -1;
    const std::int64_t minutes = match.captured(2).toLongLong();
    const std::int64_t seconds = match.captured(3).toLongLong();
    if (minutes > 59 || seconds > 59)
        return -1;
    return match.captured(1).toLongLong() * 3600 + minutes * 60 + seconds;
}

// The text is set only when it differs, which leaves the caret alone. secondsChanged is emitted
// only for a real change.
void CEditTimeCtrl::SetSeconds(std::int64_t seconds) {
    if (!placingCaret_)
        StopTyping();
    seconds = std::clamp<std::int64_t>(seconds, 0, kMaxSeconds);
    const bool changed = seconds != seconds_;
    seconds_ = seconds;
    const QString text = Text(seconds);
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
    if (changed)
        emit secondsChanged(seconds_);
}

// Text that does not parse leaves seconds_ as it was.
void CEditTimeCtrl::TakeEditedText() {
    const std::int64_t parsed = Parse(lineEdit()->text());
    if (parsed >= 0 && parsed != seconds_) {
        seconds_ = parsed;
        emit secondsChanged(seconds_);
    }
}

int CEditTimeCtrl::FieldAtCursor() const {
    const QLineEdit* edit = lineEdit();
    return FieldOf(edit->text(), edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition());
}

std::int64_t CEditTimeCtrl::UnitAtCursor() const { return kUnits[FieldAtCursor()]; }

void CEditTimeCtrl::StopTyping() {
    typingField_ = -1;
    typedDigits_ = 0;
}

void CEditTimeCtrl::PlaceCaretAtFieldEnd(int field) {
    lineEdit()->setCursorPosition(FieldEnd(lineEdit()->text(), field));
}

// With minutes at 02, typing 4 starts the field afresh: value 4, a change of 2 minutes. Then 5
// makes 45. A third digit is refused, and so is a 7 after a 7 in minutes (77 > 59). Typed hours
// reach 99 at most.
void CEditTimeCtrl::TypeDigit(int digit) {
    // Takes in any text typed directly first, so before and the arithmetic work on what is shown.
    TakeEditedText();
    const int field = FieldAtCursor();
    if (field != typingField_) {
        typingField_ = field;
        typedDigits_ = 0;
    }
    const std::int64_t before = FieldValue(seconds_, field);
    const std::int64_t value = (typedDigits_ == 0 ? 0 : before) * 10 + digit;
    // Two digits fill a field; minutes and seconds never pass 59.
    if (typedDigits_ >= 2 || (field > 0 && value > 59))
        return;
    ++typedDigits_;
    placingCaret_ = true;
    SetSeconds(seconds_ + (value - before) * kUnits[field]);
    PlaceCaretAtFieldEnd(field);
    placingCaret_ = false;
}

// Zeroes every field that the selection touches, or the field at the caret. The next digit then
// begins that field afresh.
void CEditTimeCtrl::ClearFields() {
    TakeEditedText();
    const QLineEdit* edit = lineEdit();
    const int first = FieldAtCursor();
    // selectionEnd() - 1, so a selection that stops just before a colon does not take in the next
    // field.
    const int last = edit->hasSelectedText() ? FieldOf(edit->text(), edit->selectionEnd() - 1) : first;
    std::int64_t seconds = seconds_;
    for (int field = first; field <= last; ++field)
        seconds -= FieldValue(seconds_, field) * kUnits[field];
    placingCaret_ = true;
    SetSeconds(seconds);
    PlaceCaretAtFieldEnd(first);
    placingCaret_ = false;
    typingField_ = first;
    typedDigits_ = 0;
}

// Returns true when the key was used here. Keys that return false go on to the spin box's default
// handling, such as arrows stepping and Tab moving focus.
bool CEditTimeCtrl::TypeKey(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta)
        return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        StopTyping();
        return false;  // copy, paste, undo: a pasted text is taken only when it is a duration
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        ClearFields();
        return true;
    }
    const QString text = event->text();
    if (text.size() != 1 || !text.at(0).isPrint()) {
        StopTyping();
        return false;
    }
    const QChar typed = text.at(0);
    if (typed >= QLatin1Char('0') && typed <= QLatin1Char('9')) {
        TypeDigit(typed.unicode() - '0');
    } else if (typed == QLatin1Char(':')) {
        StopTyping();
        const int field = FieldAtCursor();
        if (field < kLastField)
            lineEdit()->setCursorPosition(FieldEnd(lineEdit()->text(), field) + 1);
    }
    // Any other character is refused.
    return true;
}

void CEditTimeCtrl::keyPressEvent(QKeyEvent* event) {
    if (!TypeKey(event))
        QAbstractSpinBox::keyPressEvent(event);
}

// Key presses that TypeKey uses are eaten before the QLineEdit can insert them.
bool CEditTimeCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit()) {
        if (event->type() == QEvent::MouseButtonPress)
            StopTyping();
        else if (event->type() == QEvent::KeyPress && TypeKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QAbstractSpinBox::eventFilter(watched, event);
}

// The caret keeps its distance from the end, so it stays in the same field when the hours get
// longer. In "99:59:00" with the caret at 4, one minute up gives "100:00:00" with the caret at 5,
// still in the minutes.
void CEditTimeCtrl::stepBy(int steps) {
    HG_TRACE_CALL();
    StopTyping();
    TakeEditedText();
    const QString before = lineEdit()->text();
    const int fromEnd = static_cast<int>(before.size()) - lineEdit()->cursorPosition();
    SetSeconds(seconds_ + steps * UnitAtCursor());
    const QString after = lineEdit()->text();
    lineEdit()->setCursorPosition(std::max(0, static_cast<int>(after.size()) - fromEnd));
}

// Disables the up arrow at the maximum and the down arrow at 0.
QAbstractSpinBox::StepEnabled CEditTimeCtrl::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (seconds_ < kMaxSeconds)
        enabled |= StepUpEnabled;
    if (seconds_ > 0)
        enabled |= StepDownEnabled;
    return enabled;
}

// Only a whole duration stands in the field, so that it always shows what it holds.
QValidator::State CEditTimeCtrl::validate(QString& input, int&) const {
    // Partly typed text such as "01::05" is refused outright, not held as intermediate.
    return Parse(input) >= 0 ? QValidator::Acceptable : QValidator::Invalid;
}

void CEditTimeCtrl::fixup(QString& input) const { input = Text(seconds_); }

// Keeps the last valid text and rewrites it in full form, so " 1:2:3 " becomes "01:02:03".
void CEditTimeCtrl::focusOutEvent(QFocusEvent* event) {
    StopTyping();
    TakeEditedText();
    lineEdit()->setText(Text(seconds_));
    QAbstractSpinBox::focusOutEvent(event);
}
