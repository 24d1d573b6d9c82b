// Attribute filters: the clip filter (scale, then clip to bounds) and the function filter, and
// the installers that make one and put it on an attribute's way in or out.
#include <cstddef>

#include "kel/kel_atom.h"
#include "kel/kel_attr.h"
#include "kel/kel_class.h"
#include "kel/kel_obex.h"
#include "kel/kel_symbol.h"
#include "objsys_internal.h"

namespace {

// Settings of the clip filter. clip_filter scales first and clips second, so min and max are in
// scaled units: with scale 2 and max 10, a 7 becomes 14 and then 10. The fields are also reached
// as attributes by offset, so their C types must keep matching the types that
// attr_filter_classinit gives them, one byte for the flags and a double for the numbers.
struct t_attr_filter_clip {
  t_object ob;
  t_symbol *type;
  double scale;
  double min;
  double max;
  char usescale;
  char usemin;
  char usemax;
};

struct t_attr_filter_proc {
  t_object ob;
  method proc;
};

t_class *clip_class = nullptr;
t_class *proc_class = nullptr;

// A new filter clips to 0..1 without scaling and treats its atoms as float64, until clip_for or a
// caller sets other values.
void *clip_new() {
  auto *x = (t_attr_filter_clip *)object_alloc(clip_class);
  if (!x) return nullptr;
  x->type = _sym_float64;
  x->scale = 1.0;
  x->min = 0.0;
  x->max = 1.0;
  x->usescale = 0;
  x->usemin = 1;
  x->usemax = 1;
  return x;
}

// Changes the atoms in place and returns null, the zero error code, even when the type isn't one
// of the four numeric ones and the atoms are left as they were. The two unused parameters are the
// owner and the attribute that the filtering accessors pass to a filter.
void *clip_filter(t_attr_filter_clip *x, t_atom_long ac, t_atom *av, void *, void *) {
  if (!x) return (void *)(intptr_t)KEL_ERR_INVALID_PTR;
  bool integer = x->type == _sym_char || x->type == _sym_long;
  bool real = x->type == _sym_float32 || x->type == _sym_float64;
  if (!integer && !real) return nullptr;
  for (t_atom_long i = 0; av && i < ac; i++) {
    double v = atom_getfloat(&av[i]);
    if (x->usescale) v *= x->scale;
    if (x->usemin && v < x->min) v = x->min;
    // The maximum is tested last, so it wins if the bounds are crossed: with min 5 and max 3, a 4
    // is raised to 5 and then cut to 3.
    if (x->usemax && v > x->max) v = x->max;
    // Integer attributes get a long atom back, so the setter or the caller that follows sees the
    // kind of atom it would see without the filter.
    if (integer)
      atom_setlong(&av[i], atom_float2long(v));
    else
      atom_setfloat(&av[i], v);
  }
  return nullptr;
}

void *proc_new(method proc) {
  auto *x = (t_attr_filter_proc *)object_alloc(proc_class);
  if (x) x->proc = proc;
  return x;
}

// All four pointers must be set, otherwise the atoms stay unfiltered and an error comes back. The
// function's own result is passed on as a pointer-sized value, but filtering_get and filtering_set
// don't look at it.
void *proc_filter(t_attr_filter_proc *x, t_atom_long ac, t_atom *av, void *owner, void *attr) {
  if (!x || !x->proc || !owner || !attr) return (void *)(intptr_t)KEL_ERR_INVALID_PTR;
  return (void *)(intptr_t)((attr_filterproc)x->proc)(owner, attr, ac, av);
}

// A null function is accepted here. It turns the filter into one that leaves the atoms alone,
// because proc_filter then returns before the call.
void *proc_setproc(t_attr_filter_proc *x, method proc) {
  if (x) x->proc = proc;
  return nullptr;
}

// The two null accessors make attr_offset_new choose the default ones, which read and write the
// field directly at this byte offset.
void add_offset_attr(t_class *c, const char *name, t_symbol *type, size_t offset) {
  class_addattr(c, attr_offset_new(name, type, 0, nullptr, nullptr, (t_atom_long)offset));
}

// Takes over the filter in every case: either the attribute accepts and owns it, or it is freed
// here. Callers must not use or free it afterwards, whatever the result.
t_max_err install(void *attr, t_object *filter, t_symbol *selector) {
  if (!attr || !filter) {
    if (filter) freeobject(filter);
    return KEL_ERR_GENERIC;
  }
  // The selector reaches install_filter in the attribute, which refuses an object that has no
  // usable "filter" method.
  auto result = (t_max_err)(intptr_t)object_method(attr, selector, filter);
  if (result != KEL_ERR_NONE) freeobject(filter);  // refused: the filter would belong to nobody
  return result == KEL_ERR_NONE ? KEL_ERR_NONE : KEL_ERR_GENERIC;
}

// Builds a filter and fills it through its named attributes, so the names used here must match
// those added in attr_filter_classinit. The type is read from the attribute once, now; the filter
// doesn't follow a later change. A null return is turned into an error by install.
t_object *clip_for(void *attr, double scale, bool usescale, double min, double max, t_atom_long usemin,
                   t_atom_long usemax) {
  if (!attr) return nullptr;
  auto *f = (t_object *)object_new(_sym_nobox, gensym("attr_filter_clip"));
  if (!f) return nullptr;
  object_attr_setsym(f, _sym_type, (t_symbol *)object_method(attr, _sym_gettype));
  object_attr_setfloat(f, gensym("min"), min);
  object_attr_setfloat(f, gensym("max"), max);
  object_attr_setlong(f, gensym("usemin"), usemin);
  object_attr_setlong(f, gensym("usemax"), usemax);
  // Without scaling, the scale of 1.0 and the cleared flag from clip_new stay in force.
  if (usescale) {
    object_attr_setfloat(f, gensym("scale"), scale);
    object_attr_setlong(f, gensym("usescale"), 1);
  }
  return f;
}

t_symbol *sym_filterget() { return gensym("filterget"); }
t_symbol *sym_filterset() { return gensym("filterset"); }

}  // namespace

void attr_filter_classinit(void) {
  // clip_class doubles as the mark that both classes are set up, so a second call adds nothing
  // twice.
  if (clip_class) return;
  clip_class = class_new("attr_filter_clip", (method)clip_new, (method)nullfn, sizeof(t_attr_filter_clip), nullptr,
                         A_CANT, 0);
  class_addmethod(clip_class, (method)clip_filter, "filter", A_CANT, 0);
  add_offset_attr(clip_class, "type", _sym_symbol, offsetof(t_attr_filter_clip, type));
  add_offset_attr(clip_class, "scale", _sym_float64, offsetof(t_attr_filter_clip, scale));
  add_offset_attr(clip_class, "min", _sym_float64, offsetof(t_attr_filter_clip, min));
  add_offset_attr(clip_class, "max", _sym_float64, offsetof(t_attr_filter_clip, max));
  add_offset_attr(clip_class, "usescale", _sym_char, offsetof(t_attr_filter_clip, usescale));
  add_offset_attr(clip_class, "usemin", _sym_char, offsetof(t_attr_filter_clip, usemin));
  add_offset_attr(clip_class, "usemax", _sym_char, offsetof(t_attr_filter_clip, usemax));
  class_register(_sym_nobox, clip_class);
  proc_class = class_new("attr_filter_proc", (method)proc_new, (method)nullfn, sizeof(t_attr_filter_proc), nullptr,
                         A_CANT, 0);
  class_addmethod(proc_class, (method)proc_filter, "filter", A_CANT, 0);
  class_addmethod(proc_class, (method)proc_setproc, "setproc", A_CANT, 0);
  class_register(_sym_nobox, proc_class);
}

extern "C" {

t_object *attr_filter_clip_new(void) { return (t_object *)clip_new(); }
t_object *attr_filter_proc_new(method proc) { return (t_object *)proc_new(proc); }

t_max_err attr_addfilterset_clip(void *attr, double min, double max, t_atom_long usemin, t_atom_long usemax) {
  return install(attr, clip_for(attr, 1.0, false, min, max, usemin, usemax), sym_filterset());
}

t_max_err attr_addfilterget_clip(void *attr, double min, double max, t_atom_long usemin, t_atom_long usemax) {
  return install(attr, clip_for(attr, 1.0, false, min, max, usemin, usemax), sym_filterget());
}

t_max_err attr_addfilterset_clip_scale(void *attr, double scale, double min, double max, t_atom_long usemin,
                                       t_atom_long usemax) {
  return install(attr, clip_for(attr, scale, true, min, max, usemin, usemax), sym_filterset());
}

t_max_err attr_addfilterget_clip_scale(void *attr, double scale, double min, double max, t_atom_long usemin,
                                       t_atom_long usemax) {
  return install(attr, clip_for(attr, scale, true, min, max, usemin, usemax), sym_filterget());
}

// Filters only the way in: the getter hands out what is stored, which is already clipped if it
// came through the setter.
t_max_err attr_addfilter_clip(void *attr, double min, double max, t_atom_long usemin, t_atom_long usemax) {
  return attr_addfilterset_clip(attr, min, max, usemin, usemax);
}

// Scaled on the way in, unscaled on the way out.
t_max_err attr_addfilter_clip_scale(void *attr, double scale, double min, double max, t_atom_long usemin,
                                    t_atom_long usemax) {
  t_max_err err = attr_addfilterset_clip_scale(attr, scale, min, max, usemin, usemax);
  if (err) return err;
  // The reciprocal undoes the scale, and both bounds are switched off so that the way out doesn't
  // clip: with scale 0.5, a 10 is stored as 5 and read back as 5 * 2 = 10.
  return attr_addfilterget_clip_scale(attr, 1.0 / scale, 0, 0, 0, 0);
}

t_max_err attr_addfilterset_proc(void *attr, method proc) {
  // The filter isn't created without an attribute to put it on; install then sees two null
  // pointers and reports the error.
  return install(attr, attr ? (t_object *)object_new(_sym_nobox, gensym("attr_filter_proc"), proc) : nullptr,
                 sym_filterset());
}

t_max_err attr_addfilterget_proc(void *attr, method proc) {
  return install(attr, attr ? (t_object *)object_new(_sym_nobox, gensym("attr_filter_proc"), proc) : nullptr,
                 sym_filterget());
}

}  // extern "C"
