/* The undo record each patcher keeps: an owner, a callback and a data area the patcher fills. */
#ifndef KEL_UNDO_H
#define KEL_UNDO_H
#include "kel_types.h"
KEL_BEGIN_C

typedef struct undo t_undo;
typedef void (*undo_callback)(void *owner, t_undo *record, t_atom_long action);

#define UNDO_DATA_WORDS 8
#define UNDO_ACTION_FREE 4

struct undo {
  t_tinyobject ob;  /* no inlet and outlet lists */
  void *owner;
  undo_callback callback;
  void *data[UNDO_DATA_WORDS];
};

t_undo *undo_new(void *owner);

KEL_END_C
#endif
