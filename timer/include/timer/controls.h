#pragma once
// The timer window's own controls:
//   COwnerStatic  an image button with normal, hover and pressed pictures. A click counts only
//                 when the left button goes up over the control after it went down there; it is
//                 reported by clicked(id) with the control's id. A focusable one is also
//                 clicked by Space, Return and Enter and shows a frame while it has the focus.
//   COwnerLabel   one line of coloured text, centred, on the parent's background (the info line).
//   CTimerStatic  the time display: an image button that draws the big elapsed time and two
//                 small texts ("Started: ...", "Last pause: ...") in its top band.
//   CEditTimeCtrl the duration editor: hours (any number), minutes and seconds; an arrow key or
//                 wheel step changes the whole duration by one unit of the field under the caret
//                 and carries into the next field instead of wrapping. Digits are typed field by
//                 field: the first one typed into a field starts it afresh, a second one goes on
//                 from it, and a digit that would make minutes or seconds pass 59 is refused.
//                 ':' goes on to the next field; Delete and Backspace set the field to zero.
//                 The text always reads as the duration held.
// The names are those the session log shows in its trace lines.

#include <QAbstractSpinBox>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>

class COwnerStatic : public QWidget {
    Q_OBJECT
public:
    enum State { kNormal = 0, kHover = 1, kPressed = 2 };

    explicit COwnerStatic(int id, QWidget* parent = nullptr);

    int Id() const { return id_; }
    void SetNormalBitmap(const QPixmap& picture);
    void SetHoverBitmap(const QPixmap& picture);
    void SetPressedBitmap(const QPixmap& picture);
    // All three at once.
    void SetBitmaps(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed);
    int GetState() const { return state_; }
    // Repaints only when the state changes.
    void SetState(int state);
    // Reachable with Tab: Space, Return and Enter click it, and a frame shows the focus.
    void SetFocusable(bool focusable);
    // Counts the repaints asked for (for tests of needless repaints).
    int RepaintRequests() const { return repaints_; }

    QSize sizeHint() const override;

signals:
    void clicked(int id);

protected:
    virtual void Draw(QPainter& painter);
    const QPixmap& CurrentPicture() const;
    void RequestRepaint(const QRect& area);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DrawFocusFrame(QPainter& painter);

    int id_;
    QPixmap normal_, hover_, pressed_;
    int state_ = kNormal;
    bool tracking_ = false;
    int repaints_ = 0;
};

class COwnerLabel : public QWidget {
    Q_OBJECT
public:
    explicit COwnerLabel(QWidget* parent = nullptr);
    // Repaints when the text or the colour changes.
    void SetText(const QString& text, const QColor& colour);
    QString GetText() const { return text_; }
    QColor GetColour() const { return colour_; }
    // What the line draws: the text, cut at its end when it is wider than the line.
    QString ShownText() const;
    int RepaintRequests() const { return repaints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor colour_ = Qt::black;
    int repaints_ = 0;
};

class CTimerStatic : public COwnerStatic {
    Q_OBJECT
public:
    static constexpr int kBandHeight = 20;

    explicit CTimerStatic(int id, QWidget* parent = nullptr);
    // Each setter repaints only its own area, and only when the text changes.
    void SetText(const QString& text);
    void SetLeftText(const QString& text);
    void SetRightText(const QString& text);
    QString GetText() const { return main_; }
    QString GetLeftText() const { return left_; }
    QString GetRightText() const { return right_; }

protected:
    void Draw(QPainter& painter) override;

private:
    QString main_, left_, right_;
    QFont big_, small_;
};

class CEditTimeCtrl : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit CEditTimeCtrl(QWidget* parent = nullptr);

    std::int64_t Seconds() const { return seconds_; }
    void SetSeconds(std::int64_t seconds);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // "HH:MM:SS" of the seconds; the text read back to seconds (-1 when it is no duration).
    static QString Text(std::int64_t seconds);
    static std::int64_t Parse(const QString& text);

signals:
    void secondsChanged(std::int64_t seconds);

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The field under the caret, or where the selection begins: 0 hours, 1 minutes, 2 seconds.
    int FieldAtCursor() const;
    // The unit of the field under the caret: 3600, 60 or 1.
    std::int64_t UnitAtCursor() const;
    void TakeEditedText();
    // The keys that edit the fields; false for the keys left to the spin box.
    bool TypeKey(QKeyEvent* event);
    void TypeDigit(int digit);
    void ClearFields();
    void PlaceCaretAtFieldEnd(int field);
    void StopTyping();

    std::int64_t seconds_ = 0;
    // The field the typed digits go into (-1: the next digit starts the field under the caret
    // afresh) and how many digits were typed into it.
    int typingField_ = -1;
    int typedDigits_ = 0;
    bool placingCaret_ = false;
};
