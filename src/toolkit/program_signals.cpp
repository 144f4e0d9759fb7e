/*
 * Turns termination signals into work for the event loop: the handler writes a byte to a pipe, and
 * a notifier on its read end calls desktop.terminate().
 */
#include "toolkit/program_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

#include "toolkit/desktop.h"

namespace qv::tk {

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void noteSignal(int number) {
  // The signal may land between a failed call and the check of its errno, so the old value is put
  // back.
  const int saved = errno;
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void handleProgramSignals(Desktop& desktop) {
  ::signal(SIGXFSZ, SIG_IGN);
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier =
      new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [&desktop] {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    desktop.terminate();
  });
  struct sigaction action = {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Installed last, so the pipe and its notifier exist before the handler can write.
  for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
}

}  // namespace qv::tk
