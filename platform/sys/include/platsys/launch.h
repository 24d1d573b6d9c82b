/* The launcher: opens a web address or a document with the desktop's opener (xdg-open),
   started with an argument vector, never through a shell. Only http, https and mailto
   addresses and existing documents that are not programs are opened. */
#ifndef PLATSYS_LAUNCH_H
#define PLATSYS_LAUNCH_H

#ifdef __cplusplus
extern "C" {
#endif

enum { kLaunchStarted = 0, kLaunchRefused = -1, kLaunchFailed = -2 };

/* Answers kLaunchStarted, kLaunchRefused (a target of another kind) or kLaunchFailed (the
   opener could not start). The opener is not waited for. */
int syslaunch_open(const char *target);
/* The opener's program (default "xdg-open"), for tests; null restores the default. */
void syslaunch_set_program(const char *program);

#ifdef __cplusplus
}
#endif
#endif
