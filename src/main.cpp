#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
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
        "                        step to its results file. Any Ctrl press in either\n"
        "                        window arms it (Ctrl held while clicking Test, but also\n"
        "                        Ctrl+A in a field), and it stays armed until End/Clear.\n"
        "                        Pressed during a run that is not logged, it makes every\n"
        "                        further step fail until End/Clear. A logged run shows\n"
        "                        its file in the Insight window's Logging field, and\n"
        "                        Test's tooltip names its folder.\n"
        "\n"
        "Insight window:\n"
        "  Opens beside the main window without taking its focus. What it shows:\n"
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
        "  alone when missing.\n"
        "\n"
        "Commands:\n"
        "  run                   One series run without a display; prints the texts the\n"
        "                        window shows when it ends (quorvane run --help).\n"
        "  sweep                 Many runs that differ in one or more inputs, one row per\n"
        "                        run, without a display (quorvane sweep --help)."));
    parser_.addOption(insight_);
    // Qt's own options are words after one dash (-reverse is no -r -e -v ...).
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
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

// The options QGuiApplication and QApplication take off the command line, written
// with one dash or two: those that take a value (also as -name=value), and flags.
constexpr std::string_view kQtValueOptions[] = {"platform",
                                                "platformpluginpath",
                                                "platformtheme",
                                                "plugin",
                                                "qwindowgeometry",
                                                "qwindowicon",
                                                "qwindowtitle",
                                                "geometry",
                                                "title",
                                                "icon",
                                                "session",
                                                "display",
                                                "name",
                                                "visual",
                                                "style",
                                                "stylesheet",
                                                "qmljsdebugger"};
constexpr std::string_view kQtFlags[] = {"reverse",     "testability", "nograb", "dograb",
                                         "widgetcount", "qdevel",      "qdebug"};
constexpr std::string_view kOwnOptions[] = {"-h", "--help",    "-?",       "--help-all",
                                            "-v", "--version", "--insight"};

// The command line of the window refused before any display is needed: a word
// that is no option (a command misspelt) or an option neither the program's nor
// Qt's. Gives the refusal, or nothing.
std::optional<std::string> refusalOf(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (std::find(std::begin(kOwnOptions), std::end(kOwnOptions), arg) != std::end(kOwnOptions))
      continue;
    if (qv::cli::isSubcommand(arg))
      return std::string(arg)
          .append(": a command comes first (quorvane ")
          .append(arg)
          .append(" [options])");
    if (arg.size() < 2 || arg[0] != '-')
      return std::string(1, '"').append(arg).append("\" is no command (run, sweep) and no option");
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    const size_t eq = name.find('=');
    const bool valueGiven = eq != std::string_view::npos;
    name = name.substr(0, eq);
    if (std::find(std::begin(kQtValueOptions), std::end(kQtValueOptions), name) !=
        std::end(kQtValueOptions)) {
      if (!valueGiven && ++i >= argc) return std::string(arg).append(": needs a value");
      continue;
    }
    if (!valueGiven &&
        std::find(std::begin(kQtFlags), std::end(kQtFlags), name) != std::end(kQtFlags))
      continue;
    return std::string(arg).append(": no such option");
  }
  return std::nullopt;
}

// While the application object is made: Qt's messages wait, and a fatal one (no
// platform could start, as without a display) ends the program with one line and
// status 1 in place of Qt's abort. Once the application exists, the messages that
// waited go on to Qt's handler.
class WindowStart {
 public:
  WindowStart() { earlier_ = qInstallMessageHandler(&WindowStart::hold); }
  ~WindowStart() {
    qInstallMessageHandler(earlier_);
    for (const Held& h : held_) earlier_(h.type, QMessageLogContext(), h.text);
    held_.clear();
  }
  WindowStart(const WindowStart&) = delete;
  WindowStart& operator=(const WindowStart&) = delete;

 private:
  struct Held {
    QtMsgType type;
    QString text;
  };
  static void hold(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
      held_.push_back({type, text});
      return;
    }
    // The first warning says why (\"could not connect to display\"); the fatal text
    // only that no platform plugin started.
    QString why = held_.empty() ? text.section(QLatin1Char('\n'), 0, 0) : held_.front().text;
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "quorvane: the window cannot open: %s (DISPLAY=%s); quorvane run and "
                 "quorvane sweep need no display\n",
                 why.simplified().toLocal8Bit().constData(), display ? display : "");
    std::fflush(stderr);
    std::_Exit(1);
  }

  static inline std::vector<Held> held_;
  QtMessageHandler earlier_ = nullptr;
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
  if (const auto refusal = refusalOf(argc, argv)) {
    std::cerr << "quorvane: " << *refusal << "\nTry 'quorvane --help'.\n";
    return 2;
  }
  std::optional<WindowStart> start(std::in_place);
  QApplication app(argc, argv);
  start.reset();
  QApplication::setDesktopFileName(QStringLiteral("quorvane"));
  commandLine.process(app);
  qv::Form1 form;
  qv::tk::handleProgramSignals(form.desktop());
  form.show();
  if (commandLine.insight()) form.openInsight();
  return QApplication::exec();
}
