#include <QApplication>
#include <QCommandLineParser>

#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvane"));
  QApplication::setDesktopFileName(QStringLiteral("quorvane"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Experiments with number series."));
  parser.addHelpOption();
  const QCommandLineOption insight(QStringLiteral("insight"), QStringLiteral("Open the Insight window at start (F2 opens and closes it)."));
  parser.addOption(insight);
  parser.process(app);
  qv::Form1 form;
  form.show();
  if (parser.isSet(insight)) form.openInsight();
  return QApplication::exec();
}
