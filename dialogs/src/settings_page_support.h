#pragma once
// Small helpers of the settings pages' widgets.

#include <QString>

#include <string>

#include "dialogs/settings_page_refusal.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QWidget;

namespace settings_page {

// Shows the refusal's message over the page (caption: the application's name) and focuses
// `focus` when given; true when there was nothing to refuse.
bool Accept(const PageSaveResult& result, QWidget* page, QWidget* focus = nullptr);

QCheckBox* Check(QWidget* parent, const char* name, const QString& text);
QLabel* Label(QWidget* parent, const char* name, const QString& text, bool wrap = false);
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength);
// A horizontal etched line between groups of controls.
QFrame* Line(QWidget* parent);

inline QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
inline std::wstring W(const QString& text) { return text.toStdWString(); }

}  // namespace settings_page
