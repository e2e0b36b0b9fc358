#pragma once
// What a tick does inside a wait that holds the user's input (from the wait's event loop), for
// the tests of those waits: nothing, an exception that escapes its handler, or a question that
// the user answers by typing; and what the wait must have made of it. Needs Qt6::Test.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/qt/held_input.h"

namespace apptest {

enum class During { Nothing, AnException, AQuestion };

inline void PrintTo(During during, std::ostream* out) {
    static const char* const kNames[] = {"Nothing", "AnException", "AQuestion"};
    *out << kNames[static_cast<int>(during)];
}

// What the tick saw.
struct Inside {
    bool held = false;            // platform::InputHeld() when the tick came
    bool heldWhileAsked = false;  // and while its question was open
    std::string typed;            // what the question took
};

// Notes in `inside` whether the input is held, then does what `during` says: throws
// std::runtime_error, or opens a question with a text field and runs it until the user has typed
// "y" into the field and the question is accepted.
inline void Tick(During during, Inside& inside) {
    inside.held = platform::InputHeld();
    if (during == During::AnException)
        throw std::runtime_error("a tick failed");
    if (during != During::AQuestion)
        return;
    QDialog question;
    auto* field = new QLineEdit(&question);
    QTimer::singleShot(0, &question, [&] {
        inside.heldWhileAsked = platform::InputHeld();
        field->setFocus();
        QTest::keyClick(question.windowHandle(), Qt::Key_Y);
        question.accept();
    });
    question.exec();
    inside.typed = field->text().toStdString();
}

// A hotkey acts when InputHeld() is false: the hold was in place for the whole wait, also while
// the question was open (which still took its own keys), and is gone now that the wait is over,
// however it ended.
inline void ExpectHeldForTheWaitOnly(During during, const Inside& inside) {
    EXPECT_TRUE(inside.held) << "a hotkey pressed during the wait would act";
    if (during == During::AQuestion) {
        EXPECT_TRUE(inside.heldWhileAsked) << "a hotkey would act behind the question and the waiting window";
        EXPECT_EQ(inside.typed, "y") << "the question opened during the wait takes its keys";
    }
    EXPECT_FALSE(platform::InputHeld()) << "the hold outlived its wait: hotkeys stay dead";
}

}  // namespace apptest
