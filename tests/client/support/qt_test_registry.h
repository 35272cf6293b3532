#pragma once
// Qt Test classes of one test program register here; the program runs the class named on its
// command line (CTest lists each class as its own test), or all of them.

#include <QObject>
#include <functional>
#include <memory>

namespace orvel::testing {

using QtTestFactory = std::function<std::unique_ptr<QObject>()>;

bool register_qt_test(const char* name, QtTestFactory factory);

}  // namespace orvel::testing

#define ORVEL_QT_TEST(Class)             \
  static const bool Class##_registered = \
      ::orvel::testing::register_qt_test(#Class, [] { return std::make_unique<Class>(); })
