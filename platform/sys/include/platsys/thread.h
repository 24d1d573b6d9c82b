/* Threads of the operating system: starting, joining, stopping, ids and sleeping; the
   process's id. */
#ifndef PLATSYS_THREAD_H
#define PLATSYS_THREAD_H
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *(*platsys_threadfn)(void *arg);

/* Starts fn(arg) on a new thread with the given stack size (0: the system's default) and
   writes its id (the system's 32-bit thread id) into *id. Returns 0 or the system's error
   code. A started thread stays joinable by its id until it is joined or detached. */
int platsys_thread_start(platsys_threadfn fn, void *arg, size_t stacksize, uint32_t *id);
/* Waits for the end of a thread started here; stores what its function returned (or what
   it passed to platsys_thread_exit). 0, or -1 when the id names no joinable thread. */
int platsys_thread_join(uint32_t id, void **result);
/* Lets a started thread end on its own, without a join. */
void platsys_thread_detach(uint32_t id);
/* Asks a thread started here to stop at its next cancellation point (a sleep, a condition
   wait, platsys_thread_testcancel); it unwinds from there and its join gets the result
   (void *)-1. 0, or -1 when the id names no thread that was started here and is still
   joinable (a joined or detached thread is no longer known). */
int platsys_thread_cancel(uint32_t id);
/* A cancellation point: a thread asked to stop stops here. */
void platsys_thread_testcancel(void);
/* Ends the calling thread with the given result. */
void platsys_thread_exit(void *result);
/* The calling thread's system id. */
uint32_t platsys_thread_self(void);
/* The process's system id. */
uint32_t platsys_process_self(void);
/* Asks the system to wake the calling thread as close to its deadlines as it can. */
void platsys_thread_lowlatency(void);

#ifdef __cplusplus
}
#endif
#endif
