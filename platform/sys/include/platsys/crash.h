/* The crash report: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) a text report
   (the signal, the fault address, a backtrace, the memory map) is written to a file, and the
   signal then ends the process as it would have. The handler only writes: it runs no quit
   tasks and no other code of the program, since nothing else is safe after a crash. */
#ifndef PLATSYS_CRASH_H
#define PLATSYS_CRASH_H

#ifdef __cplusplus
extern "C" {
#endif

/* Installs the handlers once; the report goes to path, or when path is null to
   ${XDG_DATA_HOME:-~/.local/share}/Orrelwick/Logs/Kel.dmp. Only the last folder of the path
   is made, at the crash. 0, or -1 when the path does not fit or the handlers cannot be set. */
int syscrash_install(const char *path);

#ifdef __cplusplus
}
#endif
#endif
