// The single-instance hand-over of a program on a screen: the first instance listens for the
// command lines of later ones, which hand theirs over and end. A helper thread takes what
// arrives and posts it to the main thread as an open message (a raise when empty); the main
// thread opens the document from its event loop.
#include <atomic>
#include <string>

#include "platform/toolbox/host_internal.h"
#include "platsys/clock.h"
#include "platsys/handover.h"
#include "platsys/thread.h"
#include "shell/shell_internal.h"
#include "toolbox/events.h"

namespace {

// The socket is known by the application name.
int listen_fd = -1;
std::atomic<bool> listening{false};
uint32_t listen_thread = 0;

void deliver(const char *message, void *) {
  const std::string name = shell_unquoted(message);
  if (name.empty())
    tb_post_internal(kInternalRaise, nullptr);
  else
    tb_post_internal(kInternalOpenPath, name.c_str());
}

// Sleeps until a peer connects; the end wakes it.
void *listen_main(void *) {
  while (listening.load()) {
    if (syshandover_wait(listen_fd) != 0) platsys_sleep_ms(50);
    if (!listening.load()) break;
    syshandover_poll(listen_fd, deliver, nullptr);
  }
  return nullptr;
}

}  // namespace

int shell_handover_begin(const char *commandline) {
  const int fd = syshandover_listen(main_appname());
  if (fd == -2) return syshandover_send(main_appname(), commandline ? commandline : "") == 0 ? 1 : 0;
  if (fd < 0) return 0;  // without the socket the program runs on its own
  listen_fd = fd;
  listening.store(true);
  if (platsys_thread_start(listen_main, nullptr, 0, &listen_thread) != 0) {
    listening.store(false);
    syshandover_close(listen_fd, main_appname());
    listen_fd = -1;
  }
  return 0;
}

void shell_handover_end(void) {
  if (listen_fd < 0) return;
  if (listening.exchange(false)) {
    syshandover_wake(listen_fd);
    platsys_thread_join(listen_thread, nullptr);
  }
  syshandover_close(listen_fd, main_appname());
  listen_fd = -1;
}
