// The "zek.matrix" box: a named matrix a patch makes and reads, for drawing into and for
// checking what was drawn. Arguments: name, then optionally plane count, type and the sizes of
// its dimensions ("zek.matrix frame 4 char 320 240"). bang sends "zek_matrix <name>"; checksum
// sends "checksum <n>", a 32-bit FNV-1a sum of its cells; clear clears it; setall sets every
// cell's planes.
#include <cstring>

#include "zeklib_internal.h"

namespace {

struct MatrixBox {
  t_object ob;
  void *matrix;
  t_symbol *name;
  t_outlet *out;
};
t_messlist *box_class = nullptr;

void *box_bang(MatrixBox *x) {
  t_atom a;
  atom_setsym(&a, x->name);
  outlet_anything(x->out, gensym("zek_matrix"), 1, &a);
  return nullptr;
}

void *box_checksum(MatrixBox *x) {
  void *m = zek_object_findregistered(x->name);
  if (!zek_matrix_is(m)) return nullptr;
  auto *tm = (t_zek_matrix *)m;
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < tm->info.size; i++) h = (h ^ tm->data[i]) * 16777619u;
  t_atom a;
  atom_setlong(&a, (t_atom_long)h);
  outlet_anything(x->out, gensym("checksum"), 1, &a);
  return nullptr;
}

void *box_clear(MatrixBox *x) {
  if (void *m = zek_object_findregistered(x->name)) zek_object_method(m, gensym("clear"));
  return nullptr;
}

// Every cell takes the values given, plane by plane (char cells as 0 to 255).
void *box_setall(MatrixBox *x, t_symbol *, long argc, t_atom *argv) {
  void *m = zek_object_findregistered(x->name);
  if (!zek_matrix_is(m) || argc < 1) return nullptr;
  auto *tm = (t_zek_matrix *)m;
  const t_zek_matrix_info &i = tm->info;
  const size_t esize = zek_matrix_info_typesize(i.type), cells = i.size / (size_t)i.dimstride[0];
  for (size_t c = 0; c < cells; c++)
    for (int32_t p = 0; p < i.planecount; p++) {
      const t_atom *a = argv + (p < argc ? p : argc - 1);
      uint8_t *at = tm->data + c * (size_t)i.dimstride[0] + (size_t)p * esize;
      if (i.type == _sym_char) *at = (uint8_t)atom_getlong(a);
      else if (i.type == _sym_long) { const int32_t v = (int32_t)atom_getlong(a); std::memcpy(at, &v, 4); }
      else if (i.type == _sym_float32) { const float v = (float)atom_getfloat(a); std::memcpy(at, &v, 4); }
      else { const double v = atom_getfloat(a); std::memcpy(at, &v, 8); }
    }
  return nullptr;
}

void *box_free(MatrixBox *x) {
  if (x->matrix) zek_object_free(x->matrix);
  x->matrix = nullptr;
  return nullptr;
}

void *box_new(t_symbol *, long argc, t_atom *argv) {
  if (!box_class) {
    static t_creatorentry scratch;
    scratch = t_creatorentry{gensym("zek.matrix"), nullptr, {}};
    class_begin(&scratch, gensym("zek.matrix"), 0, nullptr);
    setup(&box_class, (method)box_new, (method)box_free, sizeof(MatrixBox), nullptr, A_GIMME, 0);
    addbang((method)box_bang);
    addmess((method)box_checksum, "checksum", 0);
    addmess((method)box_clear, "clear", 0);
    addmess((method)box_setall, "setall", A_GIMME, 0);
    class_end(&box_class);
    if (!box_class) return nullptr;
  }
  t_zek_matrix_info info;
  zek_matrix_info_default(&info);
  t_symbol *name = argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : zek_symbol_unique();
  if (argc > 1) info.planecount = (int32_t)atom_getlong(argv + 1);
  if (argc > 2 && argv[2].a_type == A_SYM) info.type = argv[2].a_w.w_sym;
  if (argc > 3) {
    info.dimcount = 0;
    for (long i = 3; i < argc && info.dimcount < ZEK_MATRIX_MAXDIMS; i++) info.dim[info.dimcount++] = (int32_t)atom_getlong(argv + i);
  }
  void *m = zek_matrix_new(&info);
  if (!m) {
    error("zek.matrix: couldn't make matrix %s", name->s_name);
    return nullptr;
  }
  void *r = zek_object_register(m, name);
  if (!r) {
    error("zek.matrix: couldn't register matrix %s", name->s_name);
    return nullptr;
  }
  auto *x = (MatrixBox *)newobject(box_class);
  if (!x) {
    zek_object_free(r);
    return nullptr;
  }
  x->matrix = r;
  x->name = name;
  x->out = (t_outlet *)outlet_new(x, nullptr);
  return x;
}

}  // namespace

void zek_matrix_box_init(void) { object_maker_addcreator(gensym("zek.matrix"), (method)box_new, A_GIMME, 0); }
