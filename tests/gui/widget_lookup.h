// Finding the window's controls by name and clicking them, for the window's tests.
#pragma once
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

namespace tresorio::test {

template <typename T>
T* Child(QWidget& w, const char* name) {
    T* child = w.findChild<T*>(name);
    if (!child) ADD_FAILURE() << "no control " << name;
    return child;
}

inline void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

}  // namespace tresorio::test
