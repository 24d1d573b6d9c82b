/* The exported headers together, as a C external includes them, compiled as strict C11
   (kel_draw.h is compiled alone, with the Toolbox layer's header it includes). */
#include "kel/kel.h"
#include "kel/kel_binbuf.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "kel/kel_sysfile.h"
#include "kel/kel_asyncfile.h"
#include "kel/kel_filedialog.h"
#include "kel/kel_xpcoll.h"
#include "kel/kel_track.h"

/* The calls an external makes most, so the macros over variadic calls are expanded too. */
void exported_headers_use(t_object *x, t_linklist *list, t_hashtab *table);
void exported_headers_use(t_object *x, t_linklist *list, t_hashtab *table) {
  t_atom_long count = 0;
  t_atom *values = NULL;
  object_method(x, gensym("bang"));
  object_method(x, gensym("int"), (void *)(intptr_t)1);
  object_getvalueof(x, &count, &values);
  linklist_methodall(list, gensym("bang"));
  hashtab_methodall(table, gensym("bang"));
  post("%d", (int)count);
}

/* An event editor maps its times and draws through the track functions. */
void exported_headers_track(struct t_track *t);
void exported_headers_track(struct t_track *t) {
  Rect clip;
  void *port = track_setport(t);
  track_clipBegin(t, &clip);
  track_drawDragTime(t, track_posToMS(t, (int16_t)track_MSToPos(t, 1000)), track_pixToMS(t, 20));
  track_clipEnd(t);
  (void)port;
  post("%d", (int)track_MSToPix(t, 1000));
}
