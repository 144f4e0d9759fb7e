// The child process of the kill test: the default series, logged, in its own
// offscreen window, with the results file in the folder given as its argument.
// It answers every checkpoint with OK, so it runs until it is killed.
#include <QApplication>
#include <QTest>
#include <cstdlib>

#include "ui/main_window.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  qv::Form1 form;
  form.desktop().setProgramFolder(argv[1]);
  form.desktop().setMessageBoxHandler([](const std::string&, int) { return qv::tk::kAnswerOk; });
  form.show();
  form.widget()->activateWindow();
  if (!QTest::qWaitForWindowActive(form.widget())) return 5;
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus ? focus : form.widget(), Qt::Key_Control);  // as a user holds it
  if (!form.engine().state().blPrint) return 3;
  form.controls().Command1.click();
  return 4;  // the run ended by itself
}
