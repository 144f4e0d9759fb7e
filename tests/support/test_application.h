#pragma once
// One QApplication for a test binary, on the offscreen platform unless the caller
// chose another.

#include <QApplication>
#include <cstdlib>

namespace qv::test {

inline QApplication& testApplication() {
  static int argc = 1;
  static char name[] = "quorvane-tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own globals may already be gone.
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    auto* a = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

}  // namespace qv::test
