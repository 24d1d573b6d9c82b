/* Queue elements and deferred calls: work handed to the main thread. */
#ifndef KEL_QELEM_H
#define KEL_QELEM_H
#include "kel_types.h"
KEL_BEGIN_C

typedef struct qelem {
  t_tinyobject q_header;
  struct qelem *q_next;  /* the next queued element */
  void *q_arg;           /* passed to the function */
  method q_fn;
  int16_t q_queued;      /* 1 while the element is in the queue */
} t_qelem;

t_qelem *qelem_new(void *arg, method fn);
void qelem_set(t_qelem *q);
void qelem_front(t_qelem *q);
void qelem_unset(t_qelem *q);
void qelem_free(t_qelem *q);
t_atom_long qelem_run(void);
t_atom_long sched_idledequeue(void);

void *defer(void *target, method fn, t_symbol *s, short argc, t_atom *argv);
void *defer_low(void *target, method fn, t_symbol *s, short argc, t_atom *argv);
void *defer_medium(void *target, method fn, t_symbol *s, short argc, t_atom *argv);
void *defer_front(void *target, method fn, t_symbol *s, short argc, t_atom *argv);

KEL_END_C
#endif
