// The timer window's own controls under the offscreen platform: image-button clicks, the info
// label's repaints, the time display, the duration editor's carry and the skin's pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "timer/controls.h"
#include "timer/skin.h"
#include "window_test_support.h"

namespace {

QLineEdit* EditOf(QWidget& editor) { return editor.findChild<QLineEdit*>(); }

// The middle of the hours' second digit in the centred text of a duration editor's field.
QPoint HoursMiddle(const QLineEdit& edit) {
    const QFontMetrics metrics(edit.font());
    const QString text = edit.text();
    const int left = (edit.width() - metrics.horizontalAdvance(text)) / 2;
    return {left + metrics.horizontalAdvance(text.left(1)) + metrics.horizontalAdvance(text.mid(1, 1)) / 2,
            edit.height() / 2};
}

TEST(OwnerStaticTest, AClickCountsOnlyWhenTheButtonGoesUpOverTheControl) {
    COwnerStatic button(1293);
    button.resize(52, 48);
    button.show();
    QSignalSpy clicks(&button, &COwnerStatic::clicked);
    const QPoint inside(20, 20);
    const QPoint outside(200, 20);

    QTest::mousePress(&button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(button.GetState(), COwnerStatic::kPressed);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, inside);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 1293);
    EXPECT_EQ(button.GetState(), COwnerStatic::kNormal);

    // Pressed here, released elsewhere: no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, outside);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button.GetState(), COwnerStatic::kNormal);

    // A release without a press over it (the press went to another control) is no click either.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks.count(), 1);
    // Other buttons do nothing.
    QTest::mouseClick(&button, Qt::RightButton, {}, inside);
    EXPECT_EQ(clicks.count(), 1);

    // A disabled button takes no clicks.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(OwnerStaticTest, TheSameStateOrTextAgainRepaintsNothing) {
    COwnerStatic button(1);
    const int before = button.RepaintRequests();
    button.SetState(COwnerStatic::kHover);
    button.SetState(COwnerStatic::kHover);
    EXPECT_EQ(button.RepaintRequests(), before + 1);

    CTimerStatic display(1296);
    display.resize(300, 100);
    const int start = display.RepaintRequests();
    display.SetText(QStringLiteral("00:00:01"));
    display.SetText(QStringLiteral("00:00:01"));
    display.SetLeftText(QStringLiteral("Started: 09:04 AM"));
    display.SetLeftText(QStringLiteral("Started: 09:04 AM"));
    display.SetRightText(QString());  // unchanged
    EXPECT_EQ(display.RepaintRequests(), start + 2);

    // The label repaints also when only the colour changes.
    COwnerLabel label;
    label.SetText(QStringLiteral("Project saved."), Qt::blue);
    const int shown = label.RepaintRequests();
    label.SetText(QStringLiteral("Project saved."), Qt::blue);
    EXPECT_EQ(label.RepaintRequests(), shown);
    label.SetText(QStringLiteral("Project saved."), Qt::red);
    EXPECT_EQ(label.RepaintRequests(), shown + 1);
    EXPECT_EQ(label.GetColour(), QColor(Qt::red));
}

TEST(TimerStaticTest, DrawsTheTimeOverItsPictureWithTheKeyColourTransparent) {
    QImage picture(300, 100, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 255));
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 10));
    parent.setPalette(palette);
    parent.resize(300, 100);
    CTimerStatic display(1296, &parent);
    display.setGeometry(0, 0, 300, 100);
    display.SetNormalBitmap(QPixmap::fromImage(timer::MakeKeyColourTransparent(picture)));
    display.SetText(QStringLiteral("01:30:00"));
    parent.show();
    const QImage shot = parent.grab().toImage();
    // The corner shows the parent through the key colour; the middle holds dark text pixels.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(10, 200, 10));
    bool textSeen = false;
    for (int x = 40; x < 260 && !textSeen; ++x)
        textSeen = shot.pixelColor(x, 60).green() < 120;
    EXPECT_TRUE(textSeen);
}

TEST(SkinTest, EveryPictureLoadsInEveryStateAndTheStyleSheetIsThere) {
    using timer::SkinState;
    using timer::SkinTone;
    for (const char* name : {"start", "pause", "reset", "log", "arrow_up", "arrow_down", "time_face", "check_all",
                             "uncheck_all", "icon"}) {
        SCOPED_TRACE(name);
        const QPixmap normal = timer::SkinPicture(QString::fromLatin1(name), SkinTone::Go, SkinState::Normal);
        const QPixmap hover = timer::SkinPicture(QString::fromLatin1(name), SkinTone::Go, SkinState::Hover);
        ASSERT_FALSE(normal.isNull());
        EXPECT_EQ(normal.size(), hover.size());
    }
    // Hover and pressed are drawn apart from normal.
    const QImage normal = timer::SkinPicture(QStringLiteral("start"), SkinTone::Go, SkinState::Normal).toImage();
    const QImage pressed = timer::SkinPicture(QStringLiteral("start"), SkinTone::Go, SkinState::Pressed).toImage();
    EXPECT_NE(normal, pressed);
    EXPECT_TRUE(timer::SkinPicture(QStringLiteral("no such"), SkinTone::Go, SkinState::Normal).isNull());
    EXPECT_TRUE(timer::SkinStyleSheet().contains(QStringLiteral("#timerWindow")));
    // The tray pictures differ per state; the two running ones alternate the sand.
    using timer::TrayIcon;
    QList<QImage> trays;
    for (TrayIcon icon : {TrayIcon::Paused, TrayIcon::NotRunning, TrayIcon::RunningA, TrayIcon::RunningB, TrayIcon::Offline}) {
        trays << timer::TrayPicture(icon, 32).toImage();
        EXPECT_EQ(trays.back().size(), QSize(32, 32));
    }
    for (int i = 0; i < trays.size(); ++i)
        for (int j = i + 1; j < trays.size(); ++j)
            EXPECT_NE(trays[i], trays[j]) << i << " " << j;
    QLabel strip;
    QPixmap row(5 * 40, 40);
    row.fill(QColor(0xe9, 0xed, 0xf0));
    QPainter painter(&row);
    for (int i = 0; i < trays.size(); ++i)
        painter.drawImage(4 + 40 * i, 4, trays[i]);
    painter.end();
    strip.setPixmap(row);
    strip.resize(row.size());
    timertest::Shoot(&strip, "tray_pictures");

    QImage bitmap(4, 1, QImage::Format_RGB32);
    bitmap.setPixelColor(0, 0, QColor(255, 0, 255));
    bitmap.setPixelColor(1, 0, QColor(255, 0, 254));
    bitmap.setPixelColor(2, 0, QColor(0, 0, 0));
    bitmap.setPixelColor(3, 0, QColor(255, 0, 255));
    const QImage keyed = timer::MakeKeyColourTransparent(bitmap);
    EXPECT_EQ(keyed.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(keyed.pixelColor(1, 0).alpha(), 255);
    EXPECT_EQ(keyed.pixelColor(2, 0).alpha(), 255);
    EXPECT_EQ(keyed.pixelColor(3, 0).alpha(), 0);
}

TEST(EditTimeCtrlTest, StepsCarryIntoTheNextFieldAndTheHoursGrow) {
    CEditTimeCtrl editor;
    editor.show();
    const struct {
        std::int64_t start;
        int cursor;  // in "HH:MM:SS"
        int steps;
        const char* text;
    } cases[] = {
        {59, 7, 1, "00:01:00"},           // seconds carry into the minutes
        {3599, 4, 1, "01:00:59"},         // minutes carry into the hours
        {60, 7, -1, "00:00:59"},          // and borrow back
        {3600, 1, -2, "00:00:00"},        // never below zero
        {99 * 3600 + 3599, 7, 1, "100:00:00"},  // past 99 hours
        {0, 1, 26, "26:00:00"},           // no wrap at 24 hours
        {90, 2, 1, "01:01:30"},           // the caret after the hours' last digit: hours
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        editor.SetSeconds(c.start);
        EditOf(editor)->setCursorPosition(c.cursor);
        editor.stepBy(c.steps);
        EXPECT_EQ(EditOf(editor)->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(CEditTimeCtrl::Parse(EditOf(editor)->text()), editor.Seconds());
    }
    // Typed text is taken when it is a duration.
    editor.SetSeconds(0);
    EditOf(editor)->selectAll();
    QTest::keyClicks(EditOf(editor), QStringLiteral("00:10:00"));
    EXPECT_EQ(editor.Seconds(), 600);
    EXPECT_EQ(CEditTimeCtrl::Parse(QStringLiteral("1:60:00")), -1);
    EXPECT_EQ(CEditTimeCtrl::Parse(QStringLiteral("abc")), -1);
}

// Digits go into the field under the caret: the first starts it afresh, the second goes on from
// it, and the text always reads as the seconds held, also after the focus has left.
TEST(EditTimeCtrlTest, DigitsAreTypedFieldByFieldAndTheTextIsTheDurationHeld) {
    QWidget form;
    auto* editor = new CEditTimeCtrl(&form);
    auto* elsewhere = new QLineEdit(&form);
    editor->setGeometry(0, 0, 300, 80);
    elsewhere->setGeometry(0, 90, 100, 24);
    form.resize(300, 120);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Keys: a digit or ':' as typed, '<' the left arrow, '#' a click at the caret's place,
    // '-' Backspace, '~' Delete, '*' Ctrl+A (select all), '^' Ctrl+V with "1:30" on the clipboard.
    const struct {
        std::int64_t start;
        int cursor;  // in the start's text
        const char* keys;
        std::vector<const char*> texts;  // after each key
    } cases[] = {
        {3, 1, "1", {"01:00:03"}},                                   // between the hours' zeros
        {3, 0, "12", {"01:00:03", "12:00:03"}},                      // a second digit goes on
        {3, 2, "123", {"01:00:03", "12:00:03", "12:00:03"}},         // two digits fill the field
        {164, 4, "75", {"00:07:44", "00:07:44"}},                    // 75 minutes is refused
        {164, 3, "59", {"00:05:44", "00:59:44"}},
        {164, 6, "06", {"00:02:00", "00:02:06"}},                    // seconds
        {164, 8, "9", {"00:02:09"}},                                 // the caret at the very end
        {123 * 3600, 2, "5", {"05:00:00"}},                          // past 99 hours the field starts afresh
        {3, 1, "1<2", {"01:00:03", "01:00:03", "02:00:03"}},         // a moved caret starts afresh
        {3, 1, "1#2", {"01:00:03", "01:00:03", "02:00:03"}},         // so does a click
        {3, 1, "1:3:7", {"01:00:03", "01:00:03", "01:03:03", "01:03:03", "01:03:07"}},
        {3723, 4, "-4", {"01:00:03", "01:04:03"}},                   // Backspace zeroes the field
        {3723, 7, "x 5", {"01:02:03", "01:02:03", "01:02:05"}},      // other characters are refused
        {59, 7, "9", {"00:00:09"}},
        {3723, 4, "*~", {"01:02:03", "00:00:00"}},                   // Delete over all three fields
        {3723, 4, "*-", {"01:02:03", "00:00:00"}},                   // and Backspace
        {3723, 4, "*^", {"01:02:03", "01:02:03"}},                   // a paste that is no whole duration
    };
    QApplication::clipboard()->setText(QStringLiteral("1:30"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " at " + std::to_string(c.cursor));
        editor->setFocus();
        editor->SetSeconds(c.start);
        EditOf(*editor)->setCursorPosition(c.cursor);
        const std::string keys = c.keys;
        ASSERT_EQ(keys.size(), c.texts.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == '<')
                QTest::keyClick(editor, Qt::Key_Left);
            else if (keys[i] == '-')
                QTest::keyClick(editor, Qt::Key_Backspace);
            else if (keys[i] == '~')
                QTest::keyClick(editor, Qt::Key_Delete);
            else if (keys[i] == '*')
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            else if (keys[i] == '^')
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            else if (keys[i] == '#')
                QTest::mouseClick(EditOf(*editor), Qt::LeftButton, {}, HoursMiddle(*EditOf(*editor)));
            else
                QTest::keyClick(editor, keys[i]);
            EXPECT_EQ(EditOf(*editor)->text(), QString::fromLatin1(c.texts[i])) << "after key " << i;
            EXPECT_EQ(editor->Seconds(), CEditTimeCtrl::Parse(EditOf(*editor)->text())) << "after key " << i;
        }
        elsewhere->setFocus();
        EXPECT_FALSE(editor->hasFocus());
        EXPECT_EQ(EditOf(*editor)->text(), QString::fromLatin1(c.texts.back()));
        EXPECT_EQ(editor->Seconds(), CEditTimeCtrl::Parse(QString::fromLatin1(c.texts.back())));
    }
    editor->SetSeconds(2 * 3600 + 44);
    editor->setFocus();
    EditOf(*editor)->setCursorPosition(1);
    QTest::keyClick(editor, '1');
    timertest::Shoot(&form, "duration_editor_typed");
}

}  // namespace
