#pragma once
// Qt Test classes of one test program register here, so that none is forgotten: the program
// lists them ("--list-classes", from which CTest makes one test per class) and runs the class
// named on its command line, or all of them.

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
