// Wide text to and from Qt's strings, for the timer's widgets.
#pragma once

#include <QString>

#include <string>

namespace timer::qt_text {

inline QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
inline std::wstring W(const QString& text) { return text.toStdWString(); }

}  // namespace timer::qt_text
