// seq's files: finding and reading Standard MIDI Files, headerless tracks and the text form,
// and writing a sequence as a MIDI file or as text, all through the file layer.
#include <cstdio>
#include <cstring>
#include <string>

#include "files/files_internal.h"
#include "kel/kel_ed.h"
#include "kel/kel_filedialog.h"
#include "kel/kel_sysmem.h"
#include "objects/seq_internal.h"
#include "toolbox/memory.h"

namespace {

// A file found by name or chosen in a dialog is loaded whole, and its type decides whether the
// MIDI or the text parser refills the store. The store is replaced only after the file has been
// read and seq_stop has halted the player, so a file that can't be opened leaves the sequence as
// it was. Writing forms the whole result in memory before any output. The read, write and dump
// messages only queue their deferred functions, because these may open dialogs.
constexpr t_fourcc kTypeMidi = TB_FOURCC('M', 'i', 'd', 'i');
constexpr t_fourcc kTypeTrack = TB_FOURCC('n', '8', 'n', '9');
constexpr t_fourcc kReadTypes[3] = {kTypeTrack, kTypeMidi, FILETYPE_TEXT};
constexpr t_fourcc kWriteTypes[2] = {kTypeMidi, FILETYPE_TEXT};

void read_midifile(t_seq *x, const char *name, short path, t_fourcc type) {
  if (type != kTypeMidi && type != kTypeTrack) {
    post("%s: not a MIDI file", name);
    return;
  }
  t_sysfile *f = nullptr;
  t_atom_long size = 0;
  char *bytes = nullptr;
  // The calls run in order and stop at the first error, so f may already be open when a later one
  // fails.
  if (path_opensysfile(name, path, &f, PATH_READ_PERM) || sysfile_geteof(f, &size) ||
      sysfile_readtoptr(f, &bytes)) {
    if (f) sysfile_close(f);
    post("%s: can't open", name);
    return;
  }
  sysfile_close(f);
  // The player must be at rest before the parser clears the events it indexes.
  seq_stop(x);
  smf_read((const unsigned char *)bytes, (size_t)size, type == kTypeMidi, name, *x->events);
  sysmem_freeptr(bytes);
}

void read_textfile(t_seq *x, const char *name, short path) {
  char **text = nullptr;
  t_atom_long size = 0;
  if (readtohandle(name, path, &text, &size)) return;
  t_binbuf *b = binbuf_new();
  std::vector<t_atom> atoms;
  // If the text can't be parsed, atoms stays empty and seqtext_read then leaves an empty store.
  if (b && !binbuf_text(b, text, size)) {
    t_atom_long typeoffset = 0, valoffset = 0;
    t_atom a;
    while (!binbuf_getatom(b, &typeoffset, &valoffset, &a)) atoms.push_back(a);
  }
  if (b) freeobject(b);
  DisposeHandle(text);
  seq_stop(x);
  post("seq: reading %s", name);
  seqtext_read(atoms, *x->events);
}

void read_bytype(t_seq *x, const char *name, short path, t_fourcc type) {
  if (type == kTypeMidi || type == kTypeTrack) read_midifile(x, name, path, type);
  else read_textfile(x, name, path);
}

void *deferred_read(t_seq *x, t_symbol *, short argc, t_atom *argv) {
  // Without a symbol as first argument, the null name leads to the open dialog.
  seq_read(x, argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : nullptr);
  return nullptr;
}
void *deferred_write(t_seq *x, t_symbol *, short, t_atom *) {
  seq_write(x);
  return nullptr;
}
void *deferred_dump(t_seq *x, t_symbol *, short, t_atom *) {
  seq_dump(x);
  return nullptr;
}

}  // namespace

bool seq_readnamed(t_seq *x, t_symbol *name) {
  char found[KEL_MAX_FILENAME];
  // A name as long as the buffer is refused too, since the copy needs room for its ending zero.
  if (!name || std::strlen(name->s_name) >= sizeof found) return false;
  std::strcpy(found, name->s_name);
  short path = 0;
  t_fourcc type = 0;
  t_fileinfo info;
  // The object's own folder, when it has one, is tried before the search path.
  if (x->path && !path_extendedfileinfo(found, x->path, &info, kReadTypes, 3, 1) &&
      (info.type == kTypeMidi || info.type == kTypeTrack || info.type == FILETYPE_TEXT)) {
    path = x->path;
    type = info.type;
  } else {
    // The first lookup was given found to write in, so the search starts from a fresh copy.
    std::strcpy(found, name->s_name);
    if (locatefile_extended(found, &path, &type, kReadTypes, 3)) return false;
  }
  x->filename = gensym(found);
  read_bytype(x, found, path, type);
  // True means found, even if loading then fails, so seq_read opens no dialog in that case.
  return true;
}

void seq_read(t_seq *x, t_symbol *name) {
  if (name && name->s_name[0] && seq_readnamed(x, name)) return;
  char chosen[KEL_MAX_FILENAME] = "";
  short path = 0;
  t_fourcc type = 0;
  if (open_dialog(chosen, &path, &type, kReadTypes, 3)) return;
  x->filename = gensym(chosen);
  read_bytype(x, chosen, path, type);
}

void seq_write(t_seq *x) {
  char name[KEL_MAX_FILENAME] = "";
  std::snprintf(name, sizeof name, "%s", x->filename->s_name);
  short path = 0;
  t_fourcc type = 0;
  if (saveasdialog_extended(name, &path, &type, kWriteTypes, 2)) return;
  if (type == FILETYPE_TEXT) {
    t_binbuf *b = binbuf_new();
    if (!b) return;
    seqtext_write(*x->events, b);
    binbuf_write(b, name, path, 0);
    freeobject(b);
    return;
  }
  std::vector<unsigned char> bytes;
  smf_write(*x->events, bytes);
  post("writing: %s", name);
  short created = 0;
  const short err = path_writereplacing(name, path, kTypeMidi, bytes.data(), (t_atom_long)bytes.size(), 0, &created);
  // created tells a file that was never made from one that failed while being written.
  if (err && !created) post("%s: can't create", name);
  else if (err) error("%s: error %d writing file", name, err);
}

void seq_dump(t_seq *x) {
  static const t_fourcc kDumpTypes[2] = {kTypeTrack, kTypeMidi};
  char chosen[KEL_MAX_FILENAME] = "";
  std::snprintf(chosen, sizeof chosen, "%s", x->filename ? x->filename->s_name : "");
  short path = 0;
  t_fourcc type = 0;
  if (open_dialog(chosen, &path, &type, kDumpTypes, 2)) return;
  t_sysfile *f = nullptr;
  t_atom_long size = 0;
  char *bytes = nullptr;
  if (path_opensysfile(chosen, path, &f, PATH_READ_PERM) || sysfile_geteof(f, &size) ||
      sysfile_readtoptr(f, &bytes)) {
    if (f) sysfile_close(f);
    post("%s: can't open", chosen);
    return;
  }
  sysfile_close(f);
  // Each byte as a decimal number and a space.
  std::string text;
  // A byte takes at most three digits and a space, as in 255, so the text grows without
  // reallocating.
  text.reserve(size_t(size) * 4);
  char num[8];
  for (t_atom_long i = 0; i < size; i++) {
    const int n = std::snprintf(num, sizeof num, "%u ", unsigned((unsigned char)bytes[i]));
    text.append(num, size_t(n));
  }
  sysmem_freeptr(bytes);
  t_ed *ed = ed_new(nullptr);
  if (!ed) return;
  // ed_settext takes the address of a text pointer, so the pointer needs a variable of its own.
  char *data = text.data();
  ed_settext(ed, &data, t_atom_long(text.size()));
}

void *seq_dumpmessage(t_seq *x, t_symbol *s, short argc, t_atom *argv) {
  return defer_low(x, (method)deferred_dump, s, argc, argv);
}
void *seq_readmessage(t_seq *x, t_symbol *s, short argc, t_atom *argv) {
  return defer_low(x, (method)deferred_read, s, argc, argv);
}
void *seq_writemessage(t_seq *x, t_symbol *s, short argc, t_atom *argv) {
  return defer_low(x, (method)deferred_write, s, argc, argv);
}
