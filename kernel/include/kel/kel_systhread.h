/* Threads, mutexes and conditions for the kernel and externals. */
#ifndef KEL_SYSTHREAD_H
#define KEL_SYSTHREAD_H
#include "kel_types.h"
KEL_BEGIN_C

/* A thread is its 32-bit system id (0: none). */
typedef uint32_t t_systhread;
/* A mutex is a critical section: -1 (KEL_CRITICAL_KERNEL) is the kernel lock always, null
   the kernel lock only while overdrive runs and no lock otherwise. */
typedef t_critical t_systhread_mutex;
typedef struct systhread_cond *t_systhread_cond;
typedef void *(*systhread_fn)(void *arg);

t_atom_long systhread_create(systhread_fn fn, void *arg, t_atom_long stacksize, t_atom_long priority,
                             t_atom_long flags, t_systhread *thread);
t_atom_long systhread_terminate(t_systhread thread);
t_atom_long systhread_join(t_systhread thread, t_atom_long *status);
void systhread_sleep(t_atom_long ms);
void systhread_exit(t_atom_long status);
t_systhread systhread_self(void);
t_atom_long systhread_ismainthread(void);
t_atom_long systhread_istimerthread(void);

t_atom_long systhread_mutex_new(t_systhread_mutex *m, t_atom_long flags);
t_atom_long systhread_mutex_free(t_systhread_mutex m);
t_atom_long systhread_mutex_lock(t_systhread_mutex m);
t_atom_long systhread_mutex_unlock(t_systhread_mutex m);
t_atom_long systhread_mutex_trylock(t_systhread_mutex m);
t_atom_long systhread_mutex_newlock(t_systhread_mutex *m, t_atom_long flags);

t_atom_long systhread_cond_new(t_systhread_cond *c, t_atom_long flags);
t_atom_long systhread_cond_free(t_systhread_cond c);
t_atom_long systhread_cond_wait(t_systhread_cond c, t_systhread_mutex m);
t_atom_long systhread_cond_signal(t_systhread_cond c);
t_atom_long systhread_cond_broadcast(t_systhread_cond c);

KEL_END_C
#endif
