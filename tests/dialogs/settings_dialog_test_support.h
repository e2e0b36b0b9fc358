#pragma once
// Finding the settings dialog's controls by object name in tests.

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

namespace settingstest {

template <class T>
T* Find(QWidget* root, const char* name) {
    T* child = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

}  // namespace settingstest
