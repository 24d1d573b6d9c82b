// What the runtime that hosts the Toolbox layer installs in it and calls on it: not for
// externals, which see only the public headers.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Where the Toolbox's own console lines go (a dialog's text, a missing alert): the kernel's
// console installs itself at start-up. Without it the lines are dropped.
typedef void (*tb_console_hook)(int is_error, const char *line);
void tb_set_console_hook(tb_console_hook hook);

#ifdef __cplusplus
}
#endif
