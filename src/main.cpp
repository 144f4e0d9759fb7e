#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/command_line.h"
#include "toolkit/program_signals.h"
#include "ui/main_window.h"

namespace {

// The program's options. --help and --version answer on the terminal and end the
// program before any window exists, so they need no display. The rest are read
// once the application has taken its own options (-platform, -style, ...) off the
// command line; a new option is one more addOption here and a getter.
class CommandLine {
 public:
  CommandLine() : help_(parser_.addHelpOption()), version_(parser_.addVersionOption()) {
    // The one text of the program's help; the manual page is made from it.
    parser_.setApplicationDescription(QStringLiteral(
        "Runs number series of the terms numerator / base ^ exponent and shows where their sums "
        "and products settle.\n"
        "\n"
        "Keys:\n"
        "  F2                    Opens or closes the Insight window (below).\n"
        "  Escape                Pauses a running run; otherwise ends the program.\n"
        "  Ctrl                  Arms logging: the next run that Test starts writes every\n"
        "                        step to its results file. Any Ctrl press in the main\n"
        "                        window arms it (Ctrl held while clicking Test, but also\n"
        "                        Ctrl+A in a field), and it stays armed until End/Clear.\n"
        "                        Pressed during a run that is not logged, it makes every\n"
        "                        further step fail until End/Clear. A logged run shows\n"
        "                        its file in the Insight window's Logging field, and\n"
        "                        Test's tooltip names its folder.\n"
        "\n"
        "Insight window:\n"
        "  Plot                  The result, |term| and the distance to the limit against\n"
        "                        the step; drag a rectangle to zoom in, double-click to\n"
        "                        see everything again.\n"
        "  Estimate              The limit worked out from the results so far, with the\n"
        "                        digits it can be trusted to (Accuracy) and its Method.\n"
        "  Converges             How the result converges (Rate), or why it has no limit.\n"
        "  Bracket               For an alternating series: two results the limit lies\n"
        "                        between.\n"
        "  Recognised            A known constant the estimate matches, such as zeta(2).\n"
        "  Run                   Why the run stopped.\n"
        "  Logging               Whether every step goes to a results file, and its path.\n"
        "  History               Every run watched since the program started; selected\n"
        "                        rows draw their distance to the limit on the plot.\n"
        "  Export                The points as CSV, the plot as PNG or SVG, the history\n"
        "                        as CSV.\n"
        "\n"
        "Results files:\n"
        "  A logged run writes one line per step to a file named after its inputs (the\n"
        "  defaults give R(1 + x + x + x + ...)N1D2P2.txt), in the folder that holds the\n"
        "  program when that folder is yours, writable and not the installed bin folder;\n"
        "  otherwise in $XDG_DATA_HOME/Quorvane or ~/.local/share/Quorvane, made for you\n"
        "  alone when missing."));
    parser_.addOption(insight_);
  }

  // Whether the command line asks only for an answer on the terminal.
  bool answersOnTerminal(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    parser_.parse(
        args);  // unknown options may be the application's own; process() reports the others
    return parser_.isSet(help_) || parser_.isSet(version_) ||
           parser_.isSet(QStringLiteral("help-all"));
  }

  // --help-all: the help with Qt's own options.
  bool helpAll() const { return parser_.isSet(QStringLiteral("help-all")); }

  // Reads the options; answers --help and --version, and rejects unknown options,
  // on the terminal and ends the program.
  void process(const QCoreApplication& app) { parser_.process(app); }

  // --insight: the Insight window opens beside the main window at start.
  bool insight() const { return parser_.isSet(insight_); }

 private:
  QCommandLineParser parser_;
  QCommandLineOption help_;
  QCommandLineOption version_;
  QCommandLineOption insight_{
      QStringLiteral("insight"),
      QStringLiteral(
          "Open the Insight window at start (F2 in the main window opens and closes it).")};
};

}  // namespace

int main(int argc, char** argv) {
  // `quorvane run` and `quorvane sweep` need no display and no application object.
  if (argc > 1 && qv::cli::isSubcommand(argv[1])) {
    std::ios::sync_with_stdio(false);
    return qv::cli::runSubcommand(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                  std::cerr, ::isatty(STDERR_FILENO) == 1);
  }
  QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
  CommandLine commandLine;
  if (commandLine.answersOnTerminal(argc, argv)) {
    if (commandLine.helpAll()) {
      // Qt's own options (-platform, -qwindowgeometry, ...) are known only to a
      // window application, so --help-all makes one, on the platform that needs no
      // display; its warnings (no runtime folder outside a login session) are no
      // part of the answer.
      qputenv("QT_QPA_PLATFORM", "offscreen");
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
      const QApplication terminal(argc, argv);
      commandLine.process(terminal);  // prints the answer and exits
    }
    const QCoreApplication terminal(argc, argv);
    commandLine.process(terminal);  // prints the answer and exits
  }
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("quorvane"));
  commandLine.process(app);
  qv::Form1 form;
  qv::tk::handleProgramSignals(form.desktop());
  form.show();
  if (commandLine.insight()) form.openInsight();
  return QApplication::exec();
}
