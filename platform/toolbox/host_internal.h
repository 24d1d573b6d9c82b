// What the runtime that hosts the Toolbox layer installs in it and calls on it: not for
// externals, which see only the public headers.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Where the Toolbox's own console lines go (a dialog's text, a missing alert): the kernel's
// console installs itself at start-up. Without it the lines are dropped.
typedef void (*tb_console_hook)(int is_error, const char *line);
void tb_set_console_hook(tb_console_hook hook);

/* Internal messages: posted from any thread, handed to the internal hook on the main thread
   by the next pump; a post wakes WaitNextEvent. data is copied (null for none). */
enum {
  kInternalEventTimer = 1, kInternalOpenPath = 2, kInternalQuitRequest = 3, kInternalActivateApp = 4,
  kInternalRaise = 5, kInternalDrop = 6
};
void tb_post_internal(int32_t kind, const char *data);
/* Ends the wait for events at once, from any thread: the wait in progress, else the next one
   returns without an event (the program is quitting and its loop should see it now). */
void tb_end_wait(void);
typedef void (*tb_internal_hook)(int32_t kind, const char *data, void *ctx);
void tb_set_internal_hook(tb_internal_hook fn, void *ctx);
/* Called on every pump: WaitNextEvent and each step of every modal loop. */
typedef void (*tb_eventtimer_hook)(void *ctx);
void tb_set_eventtimer_hook(tb_eventtimer_hook fn, void *ctx);
/* Runs the internal messages and the event-timer hook once. */
void tb_pump(void);

#ifdef __cplusplus
}
#endif
