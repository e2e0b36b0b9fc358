/*
 * Small factories that create a settings page's child widgets, each named from a Latin-1 C string.
 * Accept turns a save result into true, or into a message box and false.
 */
#include "settings_page_support.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "app/texts.h"

namespace settings_page {

bool Accept(const PageSaveResult& result, QWidget* page, QWidget* focus) {
    if (!result)
        return true;
    if (focus)
        focus->setFocus();
    platform::ShowMessageBox(page, result->icon, GetAppName(), result->message);
    return false;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so the label never interprets its text as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

QLineEdit* Edit(QWidget* parent, const char* name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Typing stops at maxLength characters, and text set from code is truncated to that limit.
    edit->setMaxLength(maxLength);
    return edit;
}

QFrame* Line(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace settings_page
