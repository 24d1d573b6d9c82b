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
   ${XDG_DATA_HOME:-~/.local/share}/Orrelwick/Logs/Kel.dmp. The report's folders are made at
   the crash. 0, or -1 when the path does not fit or the handlers cannot be set. */
int syscrash_install(const char *path);
/* Gives the calling thread an alternate signal stack of its own (signal stacks are per
   thread), so that a crash on it, a stack overflow included, is still reported. Every thread
   the program starts calls it first; the stack goes when the thread ends. */
void syscrash_threadstack(void);

#ifdef __cplusplus
}
#endif
#endif
