#pragma once
// TypedList: what typing does in one of the timer window's lists (an editable QComboBox), apart
// from the window. It knows the list, its field and its drop-down, and reads the ids of the
// list's rows (the owner's map from row to id) only to keep the creation row ("-1") out of what
// typing picks. Which rows the list holds and what a pick does stay with the owner, which hears
// of picks through QComboBox::activated as for a click in the drop-down.
//
//  - Completion: each edit of the field by the user looks for the first row, from the top, that
//    begins with the text, ignoring case (never the creation row). Found: the drop-down opens on
//    it, it becomes the list's row (without the list's signals) and the completed rest of the
//    field is selected, so that the next key replaces it. An edit by Delete or Backspace
//    completes nothing. typed() follows every edit.
//  - While the drop-down is open it has the keyboard. The keys that edit text go on into the
//    field; the arrow keys move in the drop-down; Return picks the highlighted row, but the
//    creation row only when the keys, not the pointer, brought the highlight there. Tab and
//    Shift+Tab close it and move the focus as in a closed list; a click outside it closes it and
//    acts, press and release, on what it was on. A name completed by typing that the field still
//    shows is picked when Tab or such a click closes the drop-down (the field's own list and
//    field excepted); Escape ends the completion, so that only a later one or a pick makes a
//    close pick a row.
//  - Typing begins with the first edit of the field at rest and lasts until one of its ends. A
//    typing is no choice of the user's: the owner's choice stays what it was before it.
//     - A pick (activated) ends it; so does EndTyping() from the owner (it took what the field
//       shows).
//     - Escape in the open drop-down puts the field back as it was when the typing began (the
//       list's row then and its text, without the list's signals); PutBack() does the same for
//       the owner, which fills its lists anew only after that.
//     - The drop-down closing by no key or click of the user's (another window came up, such as
//       a question, or this one was hidden) puts the field back as Escape does.
//     - Every other end settles it: the drop-down closing by the user without a pick (by its
//       arrow, a click elsewhere, in the list's own field or outside the program), an edit made
//       while no drop-down is open (a name that completes nothing, a Backspace at rest), or
//       Finish() from the owner.
//       Then typingEnded(), at once: the owner takes the row that the field's text names, or
//       none. A close that a pick makes (a row clicked, Return, Tab or a click elsewhere on a
//       completed name) is no such end: the pick follows it and ends the typing.
//  - Return in the closed list: returnPressed(), in which the owner fills the list anew; then
//    the list opens when it holds more than `enoughRows` rows.
//  - While the list's rows are coming (SetRowsComing: the owner asked FreshBooks for them), the
//    field stays the user's: an edit begins or goes on with a typing but completes nothing and
//    ends nothing; Return in a typing is noted for later, Escape puts the field back, Tab moves
//    on at once, and Return in the closed list is told (returnPressed) and opens the list once
//    its rows came. The owner fills the rows in, then calls RowsCame with the typing's text
//    (TypingText, taken before the fill): the field shows it again and it completes on the new
//    rows as if typed then. A Return noted meanwhile, or the field left meanwhile, ends it at
//    once, as a Return or a close of the drop-down would: the completed row is picked, else the
//    typing settles (typingEnded) and the Return is one in the closed list. Otherwise it goes
//    on, the drop-down open on the completed row.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <map>
#include <optional>
#include <string>

class QComboBox;
class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace timer {

class TypedList : public QObject {
    Q_OBJECT
public:
    // `ids` (row index to id) is the owner's and outlives this object.
    TypedList(QComboBox* list, const std::map<int, std::wstring>& ids, int enoughRows);

    QComboBox* List() const { return list_; }
    // The field shows its name from the beginning (a pick leaves the cursor after it).
    static void ShowTextStart(QComboBox* list);
    // Typing is under way: edits since the field was at rest, neither picked nor put back.
    bool Typing() const { return before_.has_value(); }
    // The owner took what the field shows: Escape puts nothing back.
    void EndTyping();
    // The field back as it was when the typing began, the drop-down closed; nothing is told.
    void PutBack();
    // The typing ends here as when its drop-down closes without a pick: typingEnded() at once.
    void Finish();
    // The list's rows are coming, or no longer (see above).
    void SetRowsComing(bool coming);
    bool RowsComing() const { return rowsComing_; }
    // The field's text while a typing is under way; nullopt without one.
    std::optional<QString> TypingText() const;
    // The rows came (or their request failed) and the list was filled; `typed`: TypingText()
    // before the fill.
    void RowsCame(const std::optional<QString>& typed);

signals:
    void typed();
    void typingEnded();
    void returnPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Complete();
    // A key at the list or its field.
    bool FieldKey(const QKeyEvent& key);
    // A key at the open drop-down.
    bool OpenListKey(const QKeyEvent& key);
    // Return at the open drop-down: true when it is taken here.
    bool OpenListReturn(const QKeyEvent& key);
    // The drop-down closes for a pick, which is told within the event under way.
    void NotePickComing();
    bool PopupMouse(const QMouseEvent& mouse);
    // Closes the drop-down; `pick`: the completed name the field shows is picked.
    void Close(bool pick);
    // The field as it was when the typing began.
    void Restore();
    // A typing that did not end in a pick or Escape ends: typingEnded().
    void Settle();
    void Replay(QWidget* target, QPoint releaseAt, Qt::KeyboardModifiers modifiers) const;
    bool IsCreationRow(int row) const;
    // The list's row when the field shows it; else -1.
    int ShownRow() const;

    QComboBox* list_;
    QWidget* popup_;
    const std::map<int, std::wstring>& ids_;
    int enoughRows_;
    bool deletePressed_ = false;
    bool backspacePressed_ = false;
    // The time of the Return press that picked in the open list, until it is released.
    std::optional<quint64> returnPick_;
    bool pickComing_ = false;         // the drop-down closes for a pick, told right after
    bool rowsComing_ = false;         // the owner asked for the rows; they have not come yet
    bool returnWhileComing_ = false;  // Return in a typing while the rows were coming
    bool openWhenCome_ = false;       // Return in the closed list while the rows were coming
    bool userInput_ = false;          // a key or click of the user's at the drop-down is handled
    bool completed_ = false;          // a completion chose the row since the last pick
    bool pointerLast_ = false;        // the last input at the drop-down was the pointer's
    bool highlightByPointer_ = false;  // the pointer moved the highlight last
    QPointer<QWidget> clickTarget_;   // pressed outside the open drop-down
    struct AtRest {
        int row;
        QString text;
    };
    std::optional<AtRest> before_;    // the field when the typing began
    // What the last completion selected (the completed rest of the name), until the next key at
    // the open drop-down.
    struct Completion {
        QString text;
        int start;   // as QLineEdit::setSelection takes them
        int length;
    };
    std::optional<Completion> completion_;
    QString restText_;                // the field's text while no typing is under way
    QPoint clickAt_;
    Qt::MouseButton clickButton_ = Qt::NoButton;
};

}  // namespace timer
