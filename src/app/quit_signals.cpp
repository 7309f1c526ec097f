/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of the quit function on the Qt event loop: the
 * handler writes the signal's number into one end of a socket pair, and a socket notifier on the
 * other end drains it and calls quit. The first QuitSignals made sets this up; its destructor puts
 * the default handlers back.
 */
#include "app/quit_signals.h"

#ifndef _WIN32
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace penwick::app {

#ifndef _WIN32
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_wake[2] = {-1, -1};  // a signal handler may only write to a descriptor

void on_signal(int number) {
  // errno is saved and restored so that the code the signal interrupted does not see a value set
  // by write.
  const int saved = errno;
  const char byte = static_cast<char>(number);
  (void)!::write(g_wake[0], &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent) : QObject(parent), m_quit(std::move(quit)) {
  // Only the first instance whose socket pair is made installs anything; a later one, or one whose
  // socketpair fails, never calls its quit function.
  if (g_wake[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_wake) != 0) return;
  for (const int end : g_wake) ::fcntl(end, F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(g_wake[1], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (::read(g_wake[1], bytes, sizeof bytes) > 0) {
    }
    m_quit();
  });
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // After the first, the signal's own default ends the program: a quit that hangs can still be ended.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}
#else
QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent) : QObject(parent), m_quit(std::move(quit)) {}
QuitSignals::~QuitSignals() = default;
#endif

}  // namespace penwick::app
