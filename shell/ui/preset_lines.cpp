// The preset box's saved form and its files: slots written as "append" lines whose objects are
// named by their box's place, read back and resolved to the boxes of the patcher; preset files
// hold the same lines and a read accepts nothing else.
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_filedialog.h"
#include "kernel/atom_internal.h"
#include "kernel/binbuf_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/ui/preset_internal.h"

namespace {

constexpr int kAtomsPerLine = 40;
constexpr t_atom_long kMostSlots = 2048;
constexpr t_fourcc kTypeText = 0x54455854;  // 'TEXT'
constexpr t_fourcc kTypeBinary = 0x6B656C62;  // 'kelb'

t_symbol *sym_X() { return gensym("#X"); }

// The box of the patcher that shows the object: its index from the head, its top and left.
void box_place(t_patcher *p, t_object *o, t_atom out[3]) {
  t_atom_long index = 0;
  for (t_box *b = p ? p->p_firstbox : nullptr; b; b = b->b_next, index++)
    if (box_object(b) == o) {
      atom_setlong(out, index);
      atom_setlong(out + 1, b->b_rect.top);
      atom_setlong(out + 2, b->b_rect.left);
      return;
    }
  atom_setlong(out, -1);
  atom_setlong(out + 1, 0);
  atom_setlong(out + 2, 0);
}

// One slot's append lines: each message's atoms in saving form, its object as three longs, the
// separator as the symbol ";", cut into lines of at most 40 atoms of the slot.
void save_slot(t_preset *x, t_atom_long k, const t_presetslot *s, t_binbuf *b) {
  std::vector<t_atom> out;
  int taken = 0;
  auto flush = [&] {
    if (out.empty()) return;
    std::vector<t_atom> line(4);
    atom_setsym(&line[0], sym_X());
    atom_setsym(&line[1], gensym("append"));
    atom_setlong(&line[2], k);
    atom_setlong(&line[3], s->s_how);
    line.insert(line.end(), out.begin(), out.end());
    binbuf_insert(b, nullptr, (short)line.size(), line.data());
    out.clear();
    taken = 0;
  };
  auto add = [&](const t_atom *atoms, int n) {
    if (taken == kAtomsPerLine) flush();
    out.insert(out.end(), atoms, atoms + n);
    taken++;
  };
  for (const std::vector<t_atom> &m : preset_messages(s->s_buf)) {
    // A message whose object is gone is left out: the object is never touched, nor a new one
    // made at its address.
    if (m.empty() || m[0].a_type != A_OBJ || !preset_stillthere(s, m[0].a_w.w_obj)) continue;
    t_atom place[3];
    box_place(x->p_patcher, m[0].a_w.w_obj, place);
    add(place, 3);
    for (size_t i = 1; i < m.size(); i++) {
      t_atom d;
      if (m[i].a_type == A_OBJ || !atom_savingform(&d, &m[i])) {
        post_checkfailed("preset_save");
        continue;
      }
      add(&d, 1);
    }
    t_atom semi;
    atom_setsym(&semi, gensym(";"));
    add(&semi, 1);
  }
  flush();
}

// The messages of a buffer split at its separators only (a ";" symbol inside is an atom),
// each cut to keep at most `most` atoms.
std::vector<std::vector<t_atom>> lines_of(t_binbuf *b, size_t most) {
  std::vector<std::vector<t_atom>> out;
  std::vector<t_atom> current;
  t_atom_long t = 0, v = 0;
  t_atom a;
  while (!binbuf_getatom(b, &t, &v, &a)) {
    if (a.a_type == A_SEMI) {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else if (current.size() < most) {
      current.push_back(a);
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// The slot number and file name of "read" and "write": a symbol alone, or a long then a symbol.
void file_args(short argc, const t_atom *argv, t_atom_long *slot, t_symbol **name) {
  *slot = -1;
  *name = nullptr;
  if (argc > 0 && argv[0].a_type == A_SYM) {
    *name = argv[0].a_w.w_sym;
  } else if (argc > 0 && argv[0].a_type == A_LONG) {
    *slot = argv[0].a_w.w_long;
    if (argc > 1 && argv[1].a_type == A_SYM) *name = argv[1].a_w.w_sym;
  }
}

// The file type a named preset uses: the first four characters of its name, padded with blanks.
t_fourcc name_type(t_symbol *name) {
  t_fourcc type = 0;
  const char *s = name->s_name;
  for (int i = 0; i < 4; i++) {
    const unsigned char c = *s ? (unsigned char)*s++ : ' ';
    type = (type << 8) | c;
  }
  return type;
}

bool has_name(const t_preset *x) { return x->p_name && x->p_name->s_name[0]; }

}  // namespace

void preset_savelines(t_preset *x, t_binbuf *b, t_atom_long k, bool embedded) {
  binbuf_vinsert(b, "ssl", gensym("#N"), gensym("vpreset"), (t_atom_long)x->p_count);
  if (has_name(x)) binbuf_vinsert(b, "sss", sym_X(), gensym("name"), x->p_name);
  if (!embedded) {
    binbuf_vinsert(b, "ssl", sym_X(), gensym("embed"), (t_atom_long)0);
    return;
  }
  t_atom_long i = 1;
  for (const t_presetslot *s = x->p_slots; s; s = s->s_next, i++)
    if (s->s_state == 1 && (k <= 0 || k == i)) save_slot(x, i, s, b);
}

void preset_appendline(t_preset *x, long argc, t_atom *argv) {
  if (argc < 2 || argv[0].a_type != A_LONG || argv[1].a_type != A_LONG) return;
  const t_atom_long k = argv[0].a_w.w_long;
  if (k < 1 || k > kMostSlots) return;
  t_presetslot *s = preset_slot(x, k, true);
  if (!s || !s->s_buf) return;
  if (s->s_state != -1) {
    preset_clearslot(s);
    s->s_state = -1;
  }
  s->s_how = (int16_t)argv[1].a_w.w_long;
  const long n = argc - 2;
  if (n > 0) binbuf_append(s->s_buf, nullptr, (short)(n > 0x7FFF ? 0x7FFF : n), argv + 2);
}

void preset_resolve(t_preset *x) {
  for (t_presetslot *s = x->p_slots; s; s = s->s_next) {
    if (s->s_state != -1 || !s->s_buf) continue;
    t_binbuf *resolved = binbuf_new();
    if (!resolved) continue;
    // Each message: box index, top, left, class name, then what restores the object.
    for (const std::vector<t_atom> &m : preset_messages(s->s_buf)) {
      if (m.size() < 4 || m[0].a_type != A_LONG || m[1].a_type != A_LONG || m[2].a_type != A_LONG ||
          m[3].a_type != A_SYM)
        continue;
      t_symbol *classname = m[3].a_w.w_sym;
      void *o = patcher_findpresetobject(m[0].a_w.w_long, &classname, x->p_patcher, m[1].a_w.w_long, m[2].a_w.w_long);
      if (!o) continue;
      std::vector<t_atom> msg(2);
      atom_setobj(&msg[0], o);
      atom_setsym(&msg[1], classname);
      msg.insert(msg.end(), m.begin() + 4, m.end());
      if (msg.size() > (size_t)PRESET_MOSTATOMS) msg.resize(PRESET_MOSTATOMS);
      binbuf_insert(resolved, nullptr, (short)msg.size(), msg.data());
    }
    t_binbuf *old = s->s_buf;
    s->s_buf = resolved;
    s->s_state = 1;
    preset_watchslot(s);
    preset_forgetbuffer(old);
    freeobject((t_object *)old);
  }
}

void preset_read(t_preset *x, t_symbol *, short argc, t_atom *argv) {
  t_atom_long slot;
  t_symbol *given;
  file_args(argc, argv, &slot, &given);
  char name[KEL_MAX_FILENAME] = {0};
  short path = 0;
  // A named preset's files have its name's type; the text and binary types are taken too, as
  // the file layer may know a file's type only from its name and contents.
  t_fourcc types[3] = {kTypeBinary, kTypeText, 0}, type = 0;
  short ntypes = 2;
  if (has_name(x)) types[ntypes++] = name_type(x->p_name);
  if (given) {
    std::strncpy(name, given->s_name, sizeof name - 1);
    if (locatefile_extended(name, &path, &type, types, ntypes)) {
      error("preset: %s not found", given->s_name);
      return;
    }
  } else if (open_dialog(name, &path, &type, types, ntypes)) {
    return;
  }
  t_binbuf *file = binbuf_new();
  if (!file) return;
  if (binbuf_read(file, name, path, type == kTypeText ? 0 : 1)) {
    error("%s: preset read failed", name);
    freeobject((t_object *)file);
    return;
  }
  const short previous = lockout_set(1);
  if (slot > 0) {
    if (t_presetslot *s = preset_slot(x, slot, false)) preset_clearslot(s);
  } else {
    for (t_presetslot *s = x->p_slots; s; s = s->s_next) preset_clearslot(s);
  }
  // Only this preset's own lines are taken: a file is never a way to send messages elsewhere.
  long refused = 0;
  t_symbol *append = gensym("append"), *namesym = gensym("name"), *embed = gensym("embed");
  for (std::vector<t_atom> &m : lines_of(file, 0x7FFF)) {
    if (m.size() >= 2 && m[0].a_type == A_SYM && m[0].a_w.w_sym == gensym("#N") && m[1].a_type == A_SYM &&
        m[1].a_w.w_sym == gensym("vpreset"))
      continue;
    t_symbol *sel = m.size() >= 2 && m[0].a_type == A_SYM && m[0].a_w.w_sym == sym_X() && m[1].a_type == A_SYM
                        ? m[1].a_w.w_sym
                        : nullptr;
    if (sel == append)
      preset_appendline(x, (long)m.size() - 2, m.data() + 2);
    else if (sel == namesym)
      x->p_name = m.size() > 2 && m[2].a_type == A_SYM ? m[2].a_w.w_sym : gensym("");
    else if (sel == embed)
      x->p_embed = m.size() > 2 && m[2].a_type == A_LONG && m[2].a_w.w_long ? 1 : 0;
    else
      refused++;
  }
  lockout_set(previous);
  freeobject((t_object *)file);
  if (refused) error("preset: %s: %ld lines that are not preset lines ignored", name, refused);
  preset_resolve(x);
  preset_redrawall(x);
}

void preset_write(t_preset *x, t_symbol *, short argc, t_atom *argv) {
  t_atom_long slot;
  t_symbol *given;
  file_args(argc, argv, &slot, &given);
  char name[KEL_MAX_FILENAME] = {0};
  short path = 0;
  t_fourcc type = kTypeText;
  if (given) {
    // A name with folders goes into its folder; a bare one into the default folder.
    const char *slash = std::strrchr(given->s_name, '/');
    const std::string folder = slash ? std::string(given->s_name, size_t(slash - given->s_name) + 1) : "";
    char ignored[KEL_MAX_FILENAME];
    if (slash && slash[1] && !path_frompathname(folder.c_str(), &path, ignored)) {
      std::strncpy(name, slash + 1, sizeof name - 1);
    } else {
      std::strncpy(name, given->s_name, sizeof name - 1);
      path = path_getdefault();
    }
  } else {
    t_fourcc types[2] = {kTypeText, kTypeBinary};
    const short ntypes = has_name(x) && name_type(x->p_name) != kTypeText ? 2 : 1;
    if (saveasdialog_extended(name, &path, &type, types, ntypes)) return;
  }
  t_binbuf *b = binbuf_new();
  if (!b) return;
  preset_savelines(x, b, slot, true);
  const short binary = type == kTypeBinary ? 1 : 0;
  if (binbuf_writefile(name, path, b, binary) == 0 && has_name(x)) {
    t_fileinfo info{};
    if (!path_fileinfo(name, path, &info)) {
      info.type = name_type(x->p_name);
      path_setfileinfo(name, path, &info);
    }
  }
  freeobject((t_object *)b);
}
