#include "timer/typed_list.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <utility>
#include <vector>

#include "app/catch_and_log.h"
#include "app/session_log.h"
#include "qt_text.h"
#include "timer/selection_rows.h"

namespace timer {

namespace {

using qt_text::W;

bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

bool IsReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

bool IsTab(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// A key that edits the text of a list's field, also while the list's drop-down is open: letters
// and the keys that move in or delete text. The drop-down keeps the keys that move in the list,
// Return and Escape.
bool TypedIntoField(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    for (const QKeySequence::StandardKey edit : {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut,
                                                 QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll})
        if (key.matches(edit))
            return true;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Takes the view of a line edit back to the start of its text, leaving the cursor there. A line
// edit scrolls only as it paints, and then only as far as its cursor needs: a view scrolled to
// the end stays there for a cursor put back near the start, cutting the text's first letters.
// One paint, into a picture nobody sees, with the cursor at the start takes the view back.
void ScrollToStart(QLineEdit* edit) {
    edit->setCursorPosition(0);
    QPixmap scratch(1, 1);
    edit->render(&scratch, QPoint(), QRegion(0, 0, 1, 1));
}

}  // namespace

TypedList::TypedList(QComboBox* list, const std::map<int, std::wstring>& ids, int enoughRows)
    : list_(list), popup_(list->view()->parentWidget()), ids_(ids), enoughRows_(enoughRows) {
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setCompleter(nullptr);
    // Installed after the drop-down's own filters, so these run first.
    for (QObject* watched : {static_cast<QObject*>(list), static_cast<QObject*>(list->lineEdit()),
                             static_cast<QObject*>(list->view()), static_cast<QObject*>(list->view()->viewport()),
                             static_cast<QObject*>(popup_)})
        watched->installEventFilter(this);
    // Clicks outside the drop-down go on from here (eventFilter), never twice.
    popup_->setAttribute(Qt::WA_NoMouseReplay);
    connect(list, &QComboBox::currentIndexChanged, this, [list] { ShowTextStart(list); });
    connect(list, &QComboBox::activated, this, [this] {
        completed_ = false;
        EndTyping();
    });
    // A user's edit is told (textEdited) before the new text is (textChanged): the text at rest
    // is still the one from before the edit.
    restText_ = list->lineEdit()->text();
    connect(list->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!before_)
            restText_ = text;
    });
    connect(list->lineEdit(), &QLineEdit::textEdited, this, [this] {
        HG_TRACE_CALL();
        CatchAndLog(L"OnTypeInComboBox", [&] {
            if (!before_)
                before_ = AtRest{list_->currentIndex(), restText_};
            if (!rowsComing_)
                Complete();
        });
        emit typed();
        // Only an open drop-down keeps a typing going: an edit that opened none ends it here
        // (while the rows are coming, the typing waits for them).
        if (before_ && !rowsComing_ && !list_->view()->isVisible())
            Settle();
    });
    connect(list->view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { highlightByPointer_ = pointerLast_; });
}

void TypedList::EndTyping() {
    before_.reset();
    restText_ = list_->lineEdit()->text();
}

void TypedList::Settle() {
    EndTyping();
    emit typingEnded();
}

void TypedList::Finish() {
    completed_ = false;
    if (before_)
        Settle();
    if (list_->view()->isVisible())
        list_->hidePopup();
}

void TypedList::PutBack() {
    if (!before_)
        return;
    completed_ = false;
    Restore();
    if (list_->view()->isVisible())
        list_->hidePopup();
}

void TypedList::SetRowsComing(bool coming) {
    rowsComing_ = coming;
    if (!coming)
        returnWhileComing_ = openWhenCome_ = false;
}

std::optional<QString> TypedList::TypingText() const {
    if (!before_)
        return std::nullopt;
    return list_->lineEdit()->text();
}

void TypedList::RowsCame(const std::optional<QString>& typed) {
    const bool returned = std::exchange(returnWhileComing_, false);
    const bool open = std::exchange(openWhenCome_, false);
    rowsComing_ = false;
    if (!typed) {
        // A Return in the closed list opens it now that its rows are there.
        if (open && list_->hasFocus() && list_->count() > enoughRows_ && !list_->view()->isVisible())
            list_->showPopup();
        return;
    }
    // The fill showed its chosen row: that is the field at rest now, and the typing goes on.
    before_ = AtRest{list_->currentIndex(), list_->currentText()};
    {
        const QSignalBlocker block(list_);
        list_->setEditText(*typed);
    }
    if (!returned && list_->hasFocus()) {
        Complete();
        if (!list_->view()->isVisible())
            Settle();
        return;
    }
    // Ended meanwhile by Return, or left for another control: the row the text completes to is
    // picked, as Return or the close would pick it; else the typing settles.
    std::vector<ListRow> rows;
    for (int i = 0; i < list_->count(); ++i) {
        const auto id = ids_.find(i);
        rows.push_back({W(list_->itemText(i)), id == ids_.end() ? std::wstring() : id->second});
    }
    const int row = typed->isEmpty() ? -1 : FindRowByPrefix(rows, W(*typed));
    if (row < 0) {
        // A text that completes nothing had ended the typing at rest: the Return was one in the
        // closed list.
        Settle();
        if (returned)
            emit returnPressed();
        return;
    }
    {
        const QSignalBlocker block(list_);
        list_->setCurrentIndex(row);
    }
    completed_ = false;
    EndTyping();
    emit list_->activated(row);
}

void TypedList::ShowTextStart(QComboBox* list) {
    if (list->lineEdit() && !list->lineEdit()->hasSelectedText())
        list->lineEdit()->setCursorPosition(0);
}

bool TypedList::IsCreationRow(int row) const {
    const auto it = ids_.find(row);
    return it != ids_.end() && it->second == kCreateId;
}

int TypedList::ShownRow() const {
    const int row = list_->currentIndex();
    return row >= 0 && list_->currentText() == list_->itemText(row) ? row : -1;
}

void TypedList::Complete() {
    if (deletePressed_) {
        deletePressed_ = false;
        return;
    }
    if (backspacePressed_) {
        backspacePressed_ = false;
        return;
    }
    const QString typed = list_->lineEdit()->text();
    std::vector<ListRow> rows;
    for (int i = 0; i < list_->count(); ++i) {
        const auto id = ids_.find(i);
        rows.push_back({W(list_->itemText(i)), id == ids_.end() ? std::wstring() : id->second});
    }
    const int row = FindRowByPrefix(rows, W(typed));
    if (row < 0)
        return;
    {
        const QSignalBlocker block(list_);
        list_->setCurrentIndex(row);
    }
    completed_ = true;
    pointerLast_ = false;
    // The open list shows the row, so that Return picks it there as a click would; the keys
    // typed meanwhile go on into the field.
    if (!list_->view()->isVisible())
        list_->showPopup();
    list_->view()->setCurrentIndex(list_->model()->index(row, list_->modelColumn()));
    // The name shows from its beginning, whatever part of the text the field showed before.
    ScrollToStart(list_->lineEdit());
    const int length = static_cast<int>(list_->itemText(row).size());
    // Selected from the end back to the typed text, where the cursor stays.
    completion_ = Completion{list_->lineEdit()->text(), length, static_cast<int>(typed.size()) - length};
    list_->lineEdit()->setSelection(completion_->start, completion_->length);
}

bool TypedList::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* view = list_->view();
    // The open drop-down takes all the keys and clicks: those are the user's at it.
    if (IsUserInput(event->type()) && (watched == popup_ || watched == view || watched == view->viewport()) &&
        !std::exchange(userInput_, true))
        QTimer::singleShot(0, this, [this] { userInput_ = false; });
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The drop-down picks its row on this event already; the key press follows.
        if (watched == view && IsReturn(static_cast<QKeyEvent*>(event)->key()))
            return OpenListReturn(*static_cast<QKeyEvent*>(event));
        // The drop-down closes on Escape without a key press reaching it: the name completed
        // before is no longer picked when it closes later, and the field shows what it showed
        // before the typing.
        if (watched == view && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            completed_ = false;
            if (before_ && view->isVisible())
                CatchAndLog(L"OnTypingCancelled", [&] { Restore(); });
        }
        break;
    case QEvent::KeyPress: {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (watched == list_ || watched == list_->lineEdit())
            return FieldKey(key);
        if (watched == view)
            return OpenListKey(key);
        break;
    }
    case QEvent::KeyRelease:
        // The press that picked is over: no later press is that one.
        if (IsReturn(static_cast<QKeyEvent*>(event)->key()))
            returnPick_.reset();
        break;
    case QEvent::MouseMove:
        if (watched == view->viewport())
            pointerLast_ = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        if (watched == popup_)
            return PopupMouse(*static_cast<QMouseEvent*>(event));
        // A release on a row picks it, once the drop-down has closed.
        if (watched == view->viewport() && event->type() == QEvent::MouseButtonRelease)
            NotePickComing();
        break;
    case QEvent::Show:
        if (watched == popup_)
            pointerLast_ = highlightByPointer_ = false;
        break;
    case QEvent::Hide:
        if (watched == popup_) {
            clickTarget_ = nullptr;
            if (!before_)
                break;
            // Closed by no key or click of the user's (another window came up, this one went):
            // the typing goes back, as Escape puts it back.
            if (!userInput_) {
                CatchAndLog(L"OnTypingCancelled", [&] { Restore(); });
                break;
            }
            // Closed by the user without a pick, the typing is settled at once. A pick that
            // closes the drop-down is told right after the close, within the same event, and
            // ends the typing itself; should none come after all, the typing is settled once
            // that event is done.
            if (!pickComing_)
                Settle();
            else
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (before_ && !list_->view()->isVisible())
                            Settle();
                    },
                    Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return false;
}

bool TypedList::FieldKey(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Delete)
        deletePressed_ = true;
    if (key.key() == Qt::Key_Backspace)
        backspacePressed_ = true;
    if (rowsComing_ && before_ && key.matches(QKeySequence::Cancel)) {
        Restore();
        return true;
    }
    if (!IsReturn(key.key()))
        return false;
    if (rowsComing_ && returnPick_ != key.timestamp()) {
        // The rows are not there yet: a typing's Return picks once they come; Return in the
        // closed list is told now (nothing new is asked for rows already coming).
        if (before_) {
            returnWhileComing_ = true;
        } else {
            openWhenCome_ = true;
            emit returnPressed();
        }
        return true;
    }
    // The press that picked in the open list, come on here once the drop-down closed: it is no
    // Return in the closed list. Any other press is one, also while the pick's handler runs.
    if (returnPick_ == key.timestamp()) {
        returnPick_.reset();
        return true;
    }
    if (list_->view()->isVisible())
        return false;
    emit returnPressed();
    if (list_->count() > enoughRows_)
        QTimer::singleShot(0, list_, [list = list_] {
            if (!list->view()->isVisible())
                list->showPopup();
        });
    return true;
}

bool TypedList::OpenListKey(const QKeyEvent& key) {
    pointerLast_ = false;
    if (IsReturn(key.key()))
        return OpenListReturn(key);
    if (IsTab(key)) {
        Close(true);
        // On as from the closed list: the focus moves to the next (or the previous) control.
        QKeyEvent tab(key.type(), key.key(), key.modifiers(), key.text());
        QCoreApplication::sendEvent(list_, &tab);
        return true;
    }
    if (TypedIntoField(key)) {
        // In an active window the drop-down took the focus from the field as it opened, and with
        // it the selection of the completed rest: the key acts on the field as the user sees it.
        QLineEdit* field = list_->lineEdit();
        if (const auto completion = std::exchange(completion_, std::nullopt);
            completion && field->text() == completion->text && !field->hasSelectedText())
            field->setSelection(completion->start, completion->length);
        // The open list has the keyboard; what is typed there goes on into the field.
        QKeyEvent forwarded(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                            static_cast<ushort>(key.count()));
        QCoreApplication::sendEvent(list_, &forwarded);
        return true;
    }
    return false;
}

void TypedList::NotePickComing() {
    pickComing_ = true;
    QTimer::singleShot(0, this, [this] { pickComing_ = false; });
}

bool TypedList::OpenListReturn(const QKeyEvent& key) {
    QAbstractItemView* view = list_->view();
    if (!view->isVisible())
        return false;
    // The creation row opens its dialog only when the keys took the highlight there; under a
    // pointer that wandered onto it, Return picks what the field shows, or nothing.
    if (IsCreationRow(view->currentIndex().row()) && highlightByPointer_) {
        const int shown = ShownRow();
        if (shown < 0 || IsCreationRow(shown)) {
            list_->hidePopup();
            returnPick_ = key.timestamp();
            return true;
        }
        view->setCurrentIndex(list_->model()->index(shown, list_->modelColumn()));
    }
    // The open list picks the row and closes on this key. The press may then come on to the
    // list's field (or stay with the closed drop-down, as on an X server, which gave it the
    // keyboard): in the field it must not fill the list anew as in a closed list. The press is
    // known there by its time, not by a timer: the pick may wait on FreshBooks with the event
    // loop running, and other keys come meanwhile.
    returnPick_ = key.timestamp();
    NotePickComing();
    return false;
}

bool TypedList::PopupMouse(const QMouseEvent& mouse) {
    const QPoint global = mouse.globalPosition().toPoint();
    if (mouse.type() == QEvent::MouseButtonRelease) {
        if (!clickTarget_)
            return false;
        const QPointer<QWidget> target = std::exchange(clickTarget_, nullptr);
        Close(target != list_->lineEdit());
        if (target)
            Replay(target, global, mouse.modifiers());
        return true;
    }
    if (popup_->rect().contains(mouse.position().toPoint()))
        return false;
    // Outside the drop-down: the list's own arrow closes it as always; a press on anything
    // else of this program acts there once the button is released.
    QWidget* target = QApplication::widgetAt(global);
    const QWidget* modal = QApplication::activeModalWidget();
    if (!target || target == list_ || (modal && modal != target->window()))
        return false;
    clickTarget_ = target;
    clickAt_ = global;
    clickButton_ = mouse.button();
    return true;
}

void TypedList::Close(bool pick) {
    const int row = pick && completed_ ? ShownRow() : -1;
    pickComing_ = row >= 0 && !IsCreationRow(row);
    list_->hidePopup();
    if (std::exchange(pickComing_, false))
        emit list_->activated(row);
}

void TypedList::Restore() {
    HG_TRACE_CALL();
    const AtRest rest = *std::exchange(before_, std::nullopt);
    {
        const QSignalBlocker block(list_);
        list_->setCurrentIndex(rest.row);
        list_->setEditText(rest.text);
    }
    restText_ = rest.text;
    ScrollToStart(list_->lineEdit());
}

void TypedList::Replay(QWidget* target, QPoint releaseAt, Qt::KeyboardModifiers modifiers) const {
    QWidget* top = target->window();
    QWindow* window = top->windowHandle();
    if (!window)
        return;
    if (!top->isActiveWindow()) {
        top->activateWindow();
        top->raise();
    }
    // The focus goes as a click gives it (events sent by the program give none).
    for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
    // Posted, as the window system's own events come, so that each is delivered in turn.
    const auto post = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        const QPointF local = window->mapFromGlobal(at);
        QCoreApplication::postEvent(window, new QMouseEvent(type, local, local, QPointF(at), clickButton_, buttons,
                                                            modifiers));
    };
    post(QEvent::MouseButtonPress, clickAt_, clickButton_);
    post(QEvent::MouseButtonRelease, releaseAt, Qt::NoButton);
}

}  // namespace timer
