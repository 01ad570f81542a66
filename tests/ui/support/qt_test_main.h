// main() of a window test: the application object of the given class, the Qt main-thread
// dispatcher installed (the run control and the player need one), then the test object.
#pragma once

#include <QApplication>
#include <QTest>

#include "medialib/main_thread.h"
#include "ui/common/qt_main_thread.h"

#define KESTREL_QTEST_MAIN_WITH(Application, TestObject) \
  int main(int argc, char** argv) {                      \
    Application app(argc, argv);                         \
    kestrel::QtMainThread dispatcher;                    \
    kestrel::SetMainThreadDispatcher(&dispatcher);       \
    int result = 0;                                      \
    {                                                    \
      TestObject test;                                   \
      result = QTest::qExec(&test, argc, argv);          \
    }                                                    \
    kestrel::SetMainThreadDispatcher(nullptr);           \
    return result;                                       \
  }

#define KESTREL_QTEST_MAIN(TestObject) KESTREL_QTEST_MAIN_WITH(QApplication, TestObject)
