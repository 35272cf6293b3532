/*
 * Turns SIGTERM, SIGHUP and SIGINT into app.quit() on the event loop. The handler writes one byte
 * into a socket pair, and a QSocketNotifier on the other end reads it and quits.
 */
#include "client/gui/startup/ending_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace orvel::client {

namespace {

// A signal handler may only write to a descriptor; the event loop reads the other end.
int g_signal_pipe[2] = {-1, -1};

void on_ending_signal(int) {
  char byte = 1;
  [[maybe_unused]] auto n = ::write(g_signal_pipe[0], &byte, 1);
}

}  // namespace

void quit_on_ending_signals(QCoreApplication& app) {
  // A second call finds the pair open and returns, so the handlers and the notifier are installed
  // only once.
  if (g_signal_pipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_signal_pipe[1], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char byte;
    [[maybe_unused]] auto n = ::read(g_signal_pipe[1], &byte, 1);
    app.quit();
  });
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &action, nullptr);
}

}  // namespace orvel::client
