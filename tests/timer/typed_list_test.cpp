// The typing in a list (timer::TypedList) under the offscreen platform, on a plain form of two
// lists, a field and a button, without a timer window: keys as the window system delivers them
// (to the open drop-down while one is open), clicks on the form's window. The form is not made
// the active window but where a test says so: the controls' focus is the form's own.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "timer/typed_list.h"
#include "window_test_support.h"

namespace {

using timer::TypedList;

class TypedListTest : public ::testing::Test {
protected:
    TypedListTest() {
        form.setGeometry(100, 100, 500, 300);
        projects = AddList(10, projectIds, typing, {{"- select a project -", L"0"}, {"[new project]", L"-1"},
                                            {"Warehouse", L"11"}, {"Web shop", L"12"}, {"Website", L"13"}});
        tasks = AddList(45, taskIds, taskTyping, {{"- select a task -", L"0"}, {"[new task]", L"-1"}, {"Build", L"21"},
                                      {"Design", L"22"}});
        notes = new QLineEdit(&form);
        notes->setGeometry(330, 10, 160, 26);  // beside the lists: the drop-downs open below them
        button = new QPushButton(QStringLiteral("Start"), &form);
        button->setGeometry(330, 250, 100, 30);
        form.show();
    }

    QComboBox* AddList(int y, std::map<int, std::wstring>& ids, std::unique_ptr<TypedList>& typedList,
                       std::initializer_list<std::pair<const char*, std::wstring>> rows) {
        auto* list = new QComboBox(&form);
        list->setGeometry(10, y, 300, 26);
        typedList = std::make_unique<TypedList>(list, ids, 3);
        for (const auto& [text, id] : rows) {
            ids[list->count()] = id;
            list->addItem(QString::fromUtf8(text));
        }
        return list;
    }
    void Type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(form.windowHandle(), c.toLatin1());
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(form.windowHandle(), key, modifiers);
    }
    // A click on the form's window where `widget` is, as the window system sends it.
    void ClickOn(QWidget* widget) {
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&form, widget->rect().center()));
    }
    // The project field focused and emptied, then `typed`: the drop-down opens on the completion.
    void TypeProject(const QString& typed) {
        projects->lineEdit()->setFocus();
        projects->lineEdit()->clear();
        Type(typed);
        ASSERT_TRUE(projects->view()->isVisible()) << "the completion opens the drop-down";
    }

    QWidget form;
    std::map<int, std::wstring> projectIds, taskIds;
    QComboBox* projects = nullptr;
    QComboBox* tasks = nullptr;
    QLineEdit* notes = nullptr;
    QPushButton* button = nullptr;
    std::unique_ptr<TypedList> typing, taskTyping;
};

// Typing completes from the rows, never to the creation row, and Backspace takes the completed
// rest away without completing again.
TEST_F(TypedListTest, TypingCompletesFromTheRowsButNeverToTheCreationRow) {
    QSignalSpy typed(typing.get(), &TypedList::typed);
    TypeProject(QStringLiteral("web"));
    EXPECT_EQ(projects->currentText(), QStringLiteral("Web shop"));
    EXPECT_EQ(projects->lineEdit()->selectedText(), QStringLiteral(" shop"));
    EXPECT_EQ(projects->view()->currentIndex().row(), 3);
    EXPECT_EQ(typed.count(), 3);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(projects->lineEdit()->text(), QStringLiteral("Web"));

    projects->hidePopup();
    projects->lineEdit()->clear();
    Type(QStringLiteral("[n"));
    EXPECT_EQ(projects->lineEdit()->text(), QStringLiteral("[n"));
    EXPECT_FALSE(projects->view()->isVisible());
}

// In the active window (as the user's is, and as the timer window's becomes once it has run
// its events) the drop-down takes the focus as the completion opens it, and the field's
// selection with it: the letters typed on still replace the completed rest.
TEST_F(TypedListTest, InTheActiveWindowTheLettersTypedOnReplaceTheCompletedRest) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TypeProject(QStringLiteral("web"));
    EXPECT_EQ(projects->lineEdit()->text(), QStringLiteral("Web shop"));
    EXPECT_EQ(projects->lineEdit()->selectedText(), QStringLiteral(" shop"));
    Type(QStringLiteral("s"));
    EXPECT_EQ(projects->lineEdit()->text(), QStringLiteral("Website"));
}

// Tab and Shift+Tab in the open list close it, pick the completed name, and move the focus as in
// a closed list: the letters typed next land in the next (previous) control.
TEST_F(TypedListTest, TabInTheOpenListPicksTheCompletedNameAndTheNextLettersLandInTheNextControl) {
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QComboBox* list;
        QWidget* next;
    } cases[] = {
        {"Tab from the projects", Qt::Key_Tab, {}, projects, tasks},
        {"Tab from the tasks", Qt::Key_Tab, {}, tasks, notes},
        {"Shift+Tab from the tasks", Qt::Key_Backtab, Qt::ShiftModifier, tasks, projects},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy picks(c.list, &QComboBox::activated);
        notes->clear();
        c.list->lineEdit()->setFocus();
        c.list->lineEdit()->clear();
        Type(c.list == projects ? QStringLiteral("Web") : QStringLiteral("Des"));
        ASSERT_TRUE(c.list->view()->isVisible());
        Key(c.key, c.modifiers);
        EXPECT_FALSE(c.list->view()->isVisible());
        ASSERT_EQ(picks.count(), 1) << "the completed name is picked";
        EXPECT_EQ(picks.at(0).at(0).toInt(), 3);  // Web shop, Design
        EXPECT_EQ(form.focusWidget(), c.next);
        const QString before = c.list->currentText();
        Type(QStringLiteral("k1"));
        EXPECT_EQ(c.list->currentText(), before) << "nothing lands in the list left";
        const QString landed = c.next == notes ? notes->text() : static_cast<QComboBox*>(c.next)->currentText();
        EXPECT_TRUE(landed.contains(QStringLiteral("k1"))) << landed.toStdString();
    }
}

// A click on another control while the list is open closes it and acts on that control in the
// same click, once; the letters typed next land there. A click in the list's own field leaves the
// name unpicked.
TEST_F(TypedListTest, AClickOnAnotherControlWhileTheListIsOpenActsThereOnce) {
    QSignalSpy picks(projects, &QComboBox::activated);
    QSignalSpy clicks(button, &QPushButton::clicked);
    TypeProject(QStringLiteral("Ware"));
    ClickOn(notes);
    QCoreApplication::processEvents();
    EXPECT_FALSE(projects->view()->isVisible());
    EXPECT_EQ(picks.count(), 1) << "the completed name is picked";
    EXPECT_EQ(form.focusWidget(), notes);
    Type(QStringLiteral("abc"));
    EXPECT_EQ(notes->text(), QStringLiteral("abc"));
    EXPECT_EQ(projects->currentText(), QStringLiteral("Warehouse"));

    TypeProject(QStringLiteral("Web"));
    ClickOn(button);
    QCoreApplication::processEvents();
    EXPECT_FALSE(projects->view()->isVisible());
    EXPECT_EQ(clicks.count(), 1) << "the button is pressed and released once";
    EXPECT_EQ(picks.count(), 2);

    TypeProject(QStringLiteral("Ware"));
    ClickOn(projects->lineEdit());
    QCoreApplication::processEvents();
    EXPECT_FALSE(projects->view()->isVisible());
    EXPECT_EQ(picks.count(), 2) << "a click in its own field picks nothing";
    EXPECT_EQ(form.focusWidget(), projects);
}

// Escape ends a completion: the list it closed, opened again with its arrow only to look, picks
// nothing when Tab or a click elsewhere closes it.
TEST_F(TypedListTest, EscapeEndsACompletionSoThatALaterCloseOfTheListPicksNothing) {
    const struct {
        const char* what;
        bool tab;  // else a click on the notes
    } cases[] = {{"a click elsewhere", false}, {"Tab", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy picks(projects, &QComboBox::activated);
        TypeProject(QStringLiteral("Web"));
        Key(Qt::Key_Escape);
        EXPECT_FALSE(projects->view()->isVisible());
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          projects->mapTo(&form, QPoint(projects->width() - 8, projects->height() / 2)));
        ASSERT_TRUE(projects->view()->isVisible()) << "the arrow opens the list";
        if (c.tab)
            Key(Qt::Key_Tab);
        else
            ClickOn(notes);
        QCoreApplication::processEvents();
        EXPECT_FALSE(projects->view()->isVisible());
        EXPECT_EQ(picks.count(), 0);
    }
    // A completion after it picks again.
    QSignalSpy picks(projects, &QComboBox::activated);
    TypeProject(QStringLiteral("Ware"));
    Key(Qt::Key_Tab);
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.at(0).at(0).toInt(), 2);
}

// How a typing ends: a pick (a row clicked in the open list, Return, Tab on a completed name)
// ends it by itself; Escape, and a drop-down that closes by no key or click of the user's, put
// the field back; every other end is told at once, as the end of the typing, and never together
// with a pick.
TEST_F(TypedListTest, ATypingEndsInAPickAPutBackOrAtOnceInAnEndTheOwnerSettles) {
    enum class Start { Completed, NoMatch, BackspaceAtRest };
    const struct {
        const char* what;
        Start start;
        std::function<void()> end;
        int picks, ends;
        const char* text;  // the field's afterwards
    } cases[] = {
        {"a row clicked in the open list", Start::Completed,
         [&] {
             QAbstractItemView* view = projects->view();
             QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(4, 0)).center());
         },
         1, 0, "Website"},
        {"Return in the open list", Start::Completed, [&] { Key(Qt::Key_Return); }, 1, 0, "Warehouse"},
        {"Tab on the completed name", Start::Completed, [&] { Key(Qt::Key_Tab); }, 1, 0, "Warehouse"},
        {"Escape", Start::Completed, [&] { Key(Qt::Key_Escape); }, 0, 0, "Website"},
        {"the list's arrow", Start::Completed,
         [&] {
             QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                               projects->mapTo(&form, QPoint(projects->width() - 8, projects->height() / 2)));
         },
         0, 1, "Warehouse"},
        {"a click in its own field", Start::Completed, [&] { ClickOn(projects->lineEdit()); }, 0, 1, "Warehouse"},
        {"the owner's Finish", Start::Completed, [&] { typing->Finish(); }, 0, 1, "Warehouse"},
        {"the owner's PutBack", Start::Completed, [&] { typing->PutBack(); }, 0, 0, "Website"},
        {"another window comes up", Start::Completed,
         [&] {
             QWidget question;
             question.setGeometry(150, 350, 200, 80);
             question.show();
             question.activateWindow();
             QCoreApplication::processEvents();
         },
         0, 0, "Website"},
        {"a name that completes nothing", Start::NoMatch, [] {}, 0, 3, "Websitez"},
        {"a Backspace at rest", Start::BackspaceAtRest, [] {}, 0, 1, "Websit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const QSignalBlocker block(projects);
            projects->setCurrentIndex(4);  // Website, at rest
        }
        typing->EndTyping();
        projects->lineEdit()->setFocus();
        QSignalSpy picks(projects, &QComboBox::activated);
        QSignalSpy ends(typing.get(), &TypedList::typingEnded);
        switch (c.start) {
        case Start::Completed:
            projects->lineEdit()->selectAll();
            Type(QStringLiteral("Wa"));
            ASSERT_TRUE(projects->view()->isVisible());
            ASSERT_TRUE(typing->Typing());
            break;
        case Start::NoMatch:
            projects->lineEdit()->end(false);
            Type(QStringLiteral("zz"));
            Key(Qt::Key_Backspace);
            break;
        case Start::BackspaceAtRest:
            projects->lineEdit()->end(false);
            Key(Qt::Key_Backspace);
            break;
        }
        c.end();
        QCoreApplication::processEvents();
        EXPECT_FALSE(projects->view()->isVisible());
        EXPECT_FALSE(typing->Typing());
        EXPECT_EQ(picks.count(), c.picks);
        EXPECT_EQ(ends.count(), c.ends) << "each edit with no list open is an end";
        EXPECT_EQ(projects->currentText(), QString::fromUtf8(c.text));
    }
}

// Each list keeps its own note of a Delete or Backspace: one that edits nothing in the task list
// leaves the next completion in the project list alone.
TEST_F(TypedListTest, ADeleteOrBackspaceInOneListSkipsNoCompletionInAnother) {
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        SCOPED_TRACE(key == Qt::Key_Delete ? "Delete" : "Backspace");
        tasks->lineEdit()->setFocus();
        tasks->lineEdit()->clear();
        Key(key);  // nothing to delete in the empty field
        projects->hidePopup();
        TypeProject(QStringLiteral("W"));
        EXPECT_EQ(projects->currentText(), QStringLiteral("Warehouse"));
        projects->hidePopup();
    }
}

// Return in the open list picks the highlighted row; the creation row only when the arrow keys
// took the highlight there, not when the pointer wandered onto it.
TEST_F(TypedListTest, ReturnInTheOpenListPicksTheCreationRowOnlyWhenTheKeysChoseIt) {
    QSignalSpy picks(projects, &QComboBox::activated);
    QSignalSpy reloads(typing.get(), &TypedList::returnPressed);
    QAbstractItemView* view = projects->view();
    const auto pointAt = [&](int row) {
        QMouseEvent move(QEvent::MouseMove, view->visualRect(view->model()->index(row, 0)).center(),
                         view->viewport()->mapToGlobal(view->visualRect(view->model()->index(row, 0)).center()),
                         Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(view->viewport(), &move);
    };
    const struct {
        const char* what;
        QString typed;
        bool keys;    // the arrow keys bring the highlight onto the creation row, else the pointer
        int picked;   // -1: nothing
    } cases[] = {
        {"the pointer, a completed name", QStringLiteral("Web"), false, 3},
        {"the pointer, text that matches nothing", QStringLiteral("Webx"), false, -1},
        {"the arrow keys", QStringLiteral("War"), true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        picks.clear();
        TypeProject(c.typed);
        if (c.keys) {
            Key(Qt::Key_Up);
        } else {
            pointAt(1);
        }
        ASSERT_EQ(view->currentIndex().row(), 1) << "the creation row is highlighted";
        Key(Qt::Key_Return);
        EXPECT_FALSE(view->isVisible());
        if (c.picked < 0) {
            EXPECT_EQ(picks.count(), 0);
        } else {
            ASSERT_EQ(picks.count(), 1);
            EXPECT_EQ(picks.at(0).at(0).toInt(), c.picked);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(reloads.count(), 0) << "Return is not taken as a Return in the closed list";
        // The next Return, in the closed list, is one: nothing of the pick's Return is left over.
        Key(Qt::Key_Return);
        EXPECT_EQ(reloads.count(), 1);
        QCoreApplication::processEvents();
        projects->hidePopup();
        reloads.clear();
    }
}

// After a pick by Return in the open list, the next Return in the closed list fills it anew as
// any does, however the picking press was delivered: on to the field once the drop-down closed
// (as here without a window system), or to the drop-down's own window, which held the keyboard
// (as an X server delivers it; the release then goes to the window that has the focus). The
// pick's handler may run the event loop (a wait) or bring up a window of its own (a dialog,
// which the release then reaches): the picking press still fills nothing. Keys sent to the
// widgets themselves, as some tests send them, carry no time: their release ends the pick.
TEST_F(TypedListTest, TheReturnAfterAReturnPickActsInTheClosedList) {
    enum class Delivery { FormWindow, DropDownWindow, Widgets };
    enum class Handler { Returns, RunsTheLoop, ShowsAWindow };
    const struct {
        const char* what;
        Delivery delivery;  // of the picking press
        Handler handler;
    } cases[] = {
        {"the press comes on to the field", Delivery::FormWindow, Handler::Returns},
        {"the press comes on to the field, the handler runs the event loop", Delivery::FormWindow,
         Handler::RunsTheLoop},
        {"the press stays with the drop-down's window", Delivery::DropDownWindow, Handler::Returns},
        {"the press stays with the drop-down's window, the handler runs the event loop", Delivery::DropDownWindow,
         Handler::RunsTheLoop},
        {"the press stays with the drop-down's window, the release goes to the handler's window",
         Delivery::DropDownWindow, Handler::ShowsAWindow},
        {"keys sent to the drop-down, then to the field", Delivery::Widgets, Handler::Returns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy picks(projects, &QComboBox::activated);
        QSignalSpy reloads(typing.get(), &TypedList::returnPressed);
        QWidget dialog;
        dialog.setGeometry(150, 450, 200, 80);
        const QMetaObject::Connection handler = QObject::connect(projects, &QComboBox::activated, [&] {
            if (c.handler == Handler::RunsTheLoop) {
                QEventLoop loop;
                QTimer::singleShot(20, &loop, &QEventLoop::quit);
                loop.exec();
            } else if (c.handler == Handler::ShowsAWindow) {
                dialog.show();
                dialog.activateWindow();
            }
        });
        TypeProject(QStringLiteral("Web"));
        switch (c.delivery) {
        case Delivery::FormWindow:
            Key(Qt::Key_Return);
            break;
        case Delivery::DropDownWindow:
            QTest::keyPress(projects->view()->window()->windowHandle(), Qt::Key_Return);
            QTest::keyRelease(c.handler == Handler::ShowsAWindow ? dialog.windowHandle() : form.windowHandle(),
                              Qt::Key_Return);
            break;
        case Delivery::Widgets:
            QTest::keyClick(projects->view(), Qt::Key_Return);
            break;
        }
        QCoreApplication::processEvents();
        QObject::disconnect(handler);
        dialog.close();
        EXPECT_FALSE(projects->view()->isVisible());
        ASSERT_EQ(picks.count(), 1);
        EXPECT_EQ(projects->currentText(), QStringLiteral("Web shop"));
        EXPECT_EQ(reloads.count(), 0) << "the picking Return is no Return in the closed list";

        projects->lineEdit()->setFocus();
        projects->lineEdit()->selectAll();
        Type(QStringLiteral("Zzz"));
        ASSERT_FALSE(projects->view()->isVisible()) << "the name completes nothing";
        // QTest stamps a key with the milliseconds passed: a person's next press never shares the
        // picking press's millisecond (a release comes between them), and neither does this one.
        QTest::qSleep(2);
        if (c.delivery == Delivery::Widgets)
            QTest::keyClick(projects->lineEdit(), Qt::Key_Return);
        else
            Key(Qt::Key_Return);
        EXPECT_EQ(reloads.count(), 1) << "the next Return fills the list anew";
        QCoreApplication::processEvents();
        projects->hidePopup();
    }
}

// Return in the closed list asks the owner to fill it anew, then opens it when it holds enough
// rows.
TEST_F(TypedListTest, ReturnInTheClosedListFillsItAnewAndOpensIt) {
    QSignalSpy reloads(typing.get(), &TypedList::returnPressed);
    projects->lineEdit()->setFocus();
    Key(Qt::Key_Return);
    EXPECT_EQ(reloads.count(), 1);
    QTRY_VERIFY(projects->view()->isVisible());
    projects->hidePopup();

    // Three rows are not enough.
    QObject::connect(typing.get(), &TypedList::returnPressed, projects, [this] {
        while (projects->count() > 3)
            projects->removeItem(projects->count() - 1);
    });
    Key(Qt::Key_Return);
    EXPECT_EQ(reloads.count(), 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(projects->view()->isVisible());
}

}  // namespace
