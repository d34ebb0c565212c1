#include "quit_on_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace {

int wakeFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal) {
  // Only async-signal-safe work here. A session's end sends SIGTERM and SIGHUP back to back, so a
  // second signal is one more byte, not a harder stop (SIGKILL remains for a stuck client).
  const char byte = char(signal);
  [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &byte, 1);
}

}  // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
  if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, &QuitOnSignals::received);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals() {
  if (wakeFds[0] < 0) return;
  for (int signal : kSignals) ::signal(signal, SIG_DFL);
  delete notifier;
  ::close(wakeFds[0]);
  ::close(wakeFds[1]);
  wakeFds[0] = wakeFds[1] = -1;
}

void QuitOnSignals::received() {
  char byte = 0;
  while (::read(wakeFds[0], &byte, 1) > 0) {
  }
  // exit() leaves every running loop (a dialog's too); exec() then emits aboutToQuit.
  QCoreApplication::exit(0);
}
