// The file object (obfile): reads and writes one file by typed messages (bytes, characters,
// strings, lines, 16/32-bit integers, 32/64-bit floats in a chosen byte order), with its
// settings as attributes; every read or write answers through a returned atom.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files_internal.h"
#include "kel/kel.h"
#include "kel/kel_attr.h"
#include "kel/kel_path.h"

namespace {

// Gives scripts a file object whose state is one open handle plus the settings that steer it.
// open_file finds or creates the file and is the one place that sets the handle; close_file undoes
// that. Read messages go through read_bytes and write messages through write_bytes, with two
// templates between them and the numeric messages to handle byte order and whole values. Settings
// such as access and filename take effect at the next open, while byteorder and linebreak count
// from the next read or write.
constexpr int kMaxTypes = 128;

// file and isopen change together, in open_file and close_file. typecount says how many entries of
// typelist are in use. obfile_new does not set path, typecount, file or isopen itself and relies
// on object_alloc to hand them over as zero.
struct t_obfile {
  t_object ob;
  void *obex;
  t_symbol *filename;
  int16_t path;
  t_atom_long typecount;
  t_symbol *typelist[kMaxTypes];
  t_symbol *filetype;
  t_symbol *byteorder;
  t_symbol *linebreak;
  t_symbol *access;
  t_atom_long isopen;
  t_sysfile *file;
};

t_class *obfile_class = nullptr;

// A type named by a symbol; none named is a text file.
t_fourcc code_of(t_symbol *s) {
  if (!s || !s->s_name[0]) return FILETYPE_TEXT;
  return fileformat_typefromsymbol(s);
}

t_symbol *symbol_of(t_fourcc code) { return gensym(fourcc_totext(code)); }

// gensym gives the same symbol for the same text, which is why settings can be compared by
// pointer.
t_symbol *sym(const char *s) { return gensym(s); }

// Only "big" reverses bytes. "little" and "native" both use the machine's own order, which takes a
// little-endian machine for granted.
bool big(t_obfile *x) { return x->byteorder == sym("big"); }

void swap_bytes(unsigned char *p, size_t size) { std::reverse(p, p + size); }

// Can be called when nothing is open; open_file and obfile_free count on that.
void close_file(t_obfile *x) {
  if (x->file) sysfile_close(x->file);
  x->file = nullptr;
  x->isopen = 0;
}

// Closes the old file first, so a failed open leaves the object closed. An empty file name returns
// 0 with nothing opened. Otherwise 0 means open, and filename, path and, if known, filetype then
// describe the file actually opened.
t_max_err open_file(t_obfile *x) {
  close_file(x);
  if (!x->filename || !x->filename->s_name[0]) return 0;
  // At most 511 characters of the name are used. The buffer is never smaller than KEL_MAX_FILENAME
  // because locatefile_extended writes the name it found back into it.
  char name[KEL_MAX_FILENAME > 512 ? KEL_MAX_FILENAME : 512];
  std::strncpy(name, x->filename->s_name, 511);
  name[511] = 0;
  t_fourcc types[kMaxTypes];
  for (t_atom_long i = 0; i < x->typecount; i++) types[i] = code_of(x->typelist[i]);
  short path = x->path;
  t_fourcc type = 0;
  short err;
  // A path kept from an earlier open limits the lookup to that folder; only path 0 starts a
  // search.
  if (path) {
    t_fileinfo info;
    err = path_fileinfo(name, path, &info);
    type = err ? 0 : info.type;
  } else {
    // A name too long for locatefile_extended counts as not found, which for the writing modes
    // leads on to creating the file.
    err = std::strlen(name) < KEL_MAX_FILENAME ? locatefile_extended(name, &path, &type, types, (short)x->typecount)
                                              : 1;
  }
  t_sysfile *f = nullptr;
  if (x->access == sym("read")) {
    if (err) return err;
    err = path_opensysfile(name, path, &f, PATH_READ_PERM);
  } else if (err) {
    // Missing: created in the folder named before the last separator (none: the default).
    char *cut = nullptr;
    // Leaves cut at the last separator, whichever of the three kinds it is. For "data/out.txt" the
    // folder becomes "data/" and the leaf "out.txt".
    for (char *c = name; *c; c++)
      if (*c == '/' || *c == ':' || *c == '\\') cut = c;
    path = 0;
    const char *leaf = name;
    if (cut) {
      *cut = 0;
      char folder[KEL_MAX_PATH];
      char unused[KEL_MAX_FILENAME];
      std::snprintf(folder, sizeof folder, "%s/", name[0] ? name : "/");
      // A folder that can't be resolved falls back to path 0, as if the name had none.
      if (path_frompathname(folder, &path, unused)) path = 0;
      leaf = cut + 1;
    }
    type = code_of(x->filetype);
    err = path_createsysfile(leaf, path, type, &f);
    // The leaf lies inside name itself, so the ranges can overlap and memmove is needed.
    // Afterwards name holds the leaf alone, to match the new path.
    if (!err) std::memmove(name, leaf, std::strlen(leaf) + 1);
  } else {
    err = path_opensysfile(name, path, &f, x->access == sym("write") ? PATH_WRITE_PERM : PATH_RW_PERM);
  }
  if (err || !f) return err ? err : -1;
  x->file = f;
  x->isopen = 1;
  // A type of 0 means none was learned, and the filetype setting stays.
  if (type) x->filetype = symbol_of(type);
  x->filename = gensym(name);
  x->path = path;
  return 0;
}

// Reads up to n bytes at the current position; false when closed or nothing was read.
bool read_bytes(t_obfile *x, t_atom_long n, std::vector<unsigned char> &out) {
  out.clear();
  if (!x->isopen || !x->file || n <= 0) return false;
  t_atom_long length = 0, pos = 0;
  if (sysfile_geteof(x->file, &length) || sysfile_getpos(x->file, &pos)) return false;
  // Asks only for what is left, which also keeps a huge n from sizing the buffer: in a file of 100
  // bytes at position 90, n 20 becomes 10. A position past the end gives 0.
  t_atom_long want = std::min<t_atom_long>(n, std::max<t_atom_long>(length - pos, 0));
  if (want <= 0) return false;
  out.resize((size_t)want);
  t_atom_long got = want;
  sysfile_read(x->file, &got, out.data());
  // The read may deliver less than was asked for, so the buffer shrinks to the count it reports.
  out.resize((size_t)std::max<t_atom_long>(got, 0));
  return !out.empty();
}

// Returns the byte count as sysfile_write leaves it, or 0 when no file is open.
t_atom_long write_bytes(t_obfile *x, const void *data, size_t n) {
  if (!x->isopen || !x->file) return 0;
  t_atom_long count = (t_atom_long)n;
  sysfile_write(x->file, &count, data);
  return count;
}

// With nothing to give, rv stays as it came, so the caller gets no empty array.
void answer_array(t_atom *rv, const std::vector<t_atom> &atoms) {
  if (atoms.empty()) return;
  if (t_atomarray *a = atomarray_new((t_atom_long)atoms.size(), atoms.data())) atom_setobj(rv, a);
}

t_atom_long arg_count(long ac, t_atom *av, t_atom_long fallback) {
  return ac > 0 ? atom_getlong(av) : fallback;
}

void *m_open(t_obfile *x, t_symbol *, long, t_atom *, t_atom *rv) {
  atom_setlong(rv, open_file(x));
  return nullptr;
}

void *m_close(t_obfile *x) {
  close_file(x);
  return nullptr;
}

void *m_readbytes(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  std::vector<unsigned char> bytes;
  if (!read_bytes(x, arg_count(ac, av, 0), bytes)) return nullptr;
  std::vector<t_atom> out(bytes.size());
  for (size_t i = 0; i < bytes.size(); i++) atom_setlong(&out[i], bytes[i]);
  answer_array(rv, out);
  return nullptr;
}

// One symbol of one character per byte; a zero byte gives the empty symbol.
void *m_readchars(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  std::vector<unsigned char> bytes;
  if (!read_bytes(x, arg_count(ac, av, 0), bytes)) return nullptr;
  std::vector<t_atom> out(bytes.size());
  for (size_t i = 0; i < bytes.size(); i++) {
    char text[2] = {(char)bytes[i], 0};
    atom_setsym(&out[i], gensym(text));
  }
  answer_array(rv, out);
  return nullptr;
}

// The symbol ends at the first zero byte, though the file position moves past all the bytes read.
void *m_readstring(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  std::vector<unsigned char> bytes;
  if (!read_bytes(x, arg_count(ac, av, 0), bytes)) return nullptr;
  bytes.push_back(0);
  atom_setsym(rv, gensym((const char *)bytes.data()));
  return nullptr;
}

// Reads a block, 512 bytes unless told otherwise, and then moves the position back to just after
// the line break. A block without a break is returned whole, so a longer line comes in pieces. At
// the end of the file rv is left alone, while an empty line answers with the empty symbol.
void *m_readline(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  t_atom_long start = 0;
  if (x->file) sysfile_getpos(x->file, &start);
  std::vector<unsigned char> bytes;
  if (!read_bytes(x, arg_count(ac, av, 512), bytes)) return nullptr;
  size_t end = 0;
  while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') end++;
  if (end < bytes.size()) {
    size_t consumed = end + 1;
    // A return followed by a line feed is one break: for "ab\r\ncd" read from position 0, end is
    // 2, consumed is 4 and the next read starts at "cd".
    if (bytes[end] == '\r' && consumed < bytes.size() && bytes[consumed] == '\n') consumed++;
    sysfile_setpos(x->file, SYSFILE_FROMSTART, start + (t_atom_long)consumed);
  }
  std::string line(bytes.begin(), bytes.begin() + (long)end);
  atom_setsym(rv, gensym(line.c_str()));
  return nullptr;
}

template <class T, class Make> void *read_values(t_obfile *x, long ac, t_atom *av, t_atom *rv, Make make) {
  // A count whose bytes pass the largest long asks for more than any file holds: as many
  // whole values as a long counts are asked for, and what the file has is read.
  constexpr t_atom_long kMost = INT32_MAX / (t_atom_long)sizeof(T);
  // Capping before the multiplication keeps n * sizeof(T) in range: for 4-byte values the cap is
  // 536870911, or 2147483644 bytes.
  const t_atom_long n = std::min(arg_count(ac, av, 0), kMost);
  std::vector<unsigned char> bytes;
  if (n <= 0 || !read_bytes(x, n * (t_atom_long)sizeof(T), bytes)) return nullptr;
  const bool swap = big(x);
  // Only whole values are answered: 10 bytes read as 4-byte values give 2, and the last 2 bytes
  // are passed over.
  std::vector<t_atom> out(bytes.size() / sizeof(T));
  for (size_t i = 0; i < out.size(); i++) {
    unsigned char *p = bytes.data() + i * sizeof(T);
    if (swap) swap_bytes(p, sizeof(T));
    T v;
    // Copied rather than cast, because p need not be aligned for T.
    std::memcpy(&v, p, sizeof v);
    make(&out[i], v);
  }
  answer_array(rv, out);
  return nullptr;
}

// Collects all values first and writes them in one call. The answer counts whole values written:
// 10 bytes accepted out of 12 make 2 values of 4 bytes.
template <class T, class Get> void *write_values(t_obfile *x, long ac, t_atom *av, t_atom *rv, Get get) {
  const bool swap = big(x);
  std::vector<unsigned char> bytes;
  for (long i = 0; i < ac; i++) {
    T v = (T)get(&av[i]);
    unsigned char p[sizeof(T)];
    std::memcpy(p, &v, sizeof v);
    if (swap) swap_bytes(p, sizeof(T));
    bytes.insert(bytes.end(), p, p + sizeof(T));
  }
  atom_setlong(rv, write_bytes(x, bytes.data(), bytes.size()) / (t_atom_long)sizeof(T));
  return nullptr;
}

// The value is signed, so the bytes FF FF answer -1, not 65535.
void *m_readint16(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  return read_values<int16_t>(x, ac, av, rv, [](t_atom *a, int16_t v) { atom_setlong(a, v); });
}
void *m_readint32(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  return read_values<int32_t>(x, ac, av, rv, [](t_atom *a, int32_t v) { atom_setlong(a, v); });
}
void *m_readfloat32(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  return read_values<float>(x, ac, av, rv, [](t_atom *a, float v) { atom_setfloat(a, v); });
}
void *m_readfloat64(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  return read_values<double>(x, ac, av, rv, [](t_atom *a, double v) { atom_setfloat(a, v); });
}
void *m_writebytes(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  // Only the low 8 bits are kept: 300 is written as 44.
  return write_values<uint8_t>(x, ac, av, rv, [](const t_atom *a) { return atom_getlong(a) & 0xff; });
}
// Takes the first character of each symbol, so "abc" writes "a"; an atom that is not a symbol
// writes a zero byte.
void *m_writechars(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  return write_values<uint8_t>(x, ac, av, rv,
                               [](const t_atom *a) { return a->a_type == A_SYM ? a->a_w.w_sym->s_name[0] : 0; });
}
// Values outside 16 bits keep their low bits: 70000 is written as 4464.
void *m_writeint16(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  return write_values<int16_t>(x, ac, av, rv, [](const t_atom *a) { return atom_getlong(a); });
}
void *m_writeint32(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  return write_values<int32_t>(x, ac, av, rv, [](const t_atom *a) { return atom_getlong(a); });
}
void *m_writefloat32(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  return write_values<float>(x, ac, av, rv, [](const t_atom *a) { return atom_getfloat(a); });
}
void *m_writefloat64(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  return write_values<double>(x, ac, av, rv, [](const t_atom *a) { return (double)atom_getfloat(a); });
}

// No terminator is written. The answer is the length of the text whenever a file is open, not the
// count from write_bytes.
void *m_writestring(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  const char *text = ac > 0 ? atom_getsym(av)->s_name : "";
  size_t n = std::strlen(text);
  atom_setlong(rv, x->isopen ? (write_bytes(x, text, n), (t_atom_long)n) : 0);
  return nullptr;
}

void *m_writeline(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  std::string line = ac > 0 ? atom_getsym(av)->s_name : "";
  size_t n = line.size();
  // "native" and "dos" both end in the two-byte break. The answer below leaves the break out:
  // "abc" writes 5 bytes with "native" and answers 3.
  line += x->linebreak == sym("mac") ? "\r" : x->linebreak == sym("unix") ? "\n" : "\r\n";
  atom_setlong(rv, x->isopen ? (write_bytes(x, line.data(), line.size()), (t_atom_long)n) : 0);
  return nullptr;
}

// Attribute accessors that work on the open file or check what they store.
// The one atom a getter answers with, allocated when the caller gave none.
t_max_err one_atom(t_atom_long *ac, t_atom **av) {
  if (!ac || !av) return KEL_ERR_INVALID_PTR;
  if (!*ac || !*av) {
    // An atom allocated here is passed to the caller, as nothing in the object keeps it.
    if (!(*av = (t_atom *)getbytes(sizeof(t_atom)))) return KEL_ERR_OUT_OF_MEM;
  }
  *ac = 1;
  return 0;
}

t_max_err one_long(t_atom_long v, t_atom_long *ac, t_atom **av) {
  t_max_err err = one_atom(ac, av);
  if (!err) atom_setlong(*av, v);
  return err;
}

t_max_err position_get(t_obfile *x, void *, t_atom_long *ac, t_atom **av) {
  t_atom_long pos = -1;
  // Set to -1 again because a failing call may already have changed pos; -1 is the answer for a
  // closed file or a failure.
  if (!x->isopen || !x->file || sysfile_getpos(x->file, &pos)) pos = -1;
  return one_long(pos, ac, av);
}
// Without an open file or an argument this does nothing and still returns 0.
t_max_err position_set(t_obfile *x, void *, t_atom_long ac, t_atom *av) {
  if (x->isopen && x->file && ac > 0) sysfile_setpos(x->file, SYSFILE_FROMSTART, atom_getlong(av));
  return 0;
}
t_max_err eof_get(t_obfile *x, void *, t_atom_long *ac, t_atom **av) {
  t_atom_long length = -1;
  if (!x->isopen || !x->file || sysfile_geteof(x->file, &length)) length = -1;
  return one_long(length, ac, av);
}
t_max_err eof_set(t_obfile *x, void *, t_atom_long ac, t_atom *av) {
  if (x->isopen && x->file && ac > 0) sysfile_seteof(x->file, atom_getlong(av));
  return 0;
}
// Works from the stored path, so it needs no open file. If no name can be made for the path, the
// answer is the empty symbol.
t_max_err foldername_get(t_obfile *x, void *, t_atom_long *ac, t_atom **av) {
  if (t_max_err err = one_atom(ac, av)) return err;
  char name[KEL_MAX_PATH];
  atom_setsym(*av, path_topathname(x->path, "", name) ? _sym_nothing : gensym(name));
  return 0;
}

// A setter that stores one of the allowed symbols, or the fallback.
t_symbol *choose(t_atom_long ac, t_atom *av, std::initializer_list<const char *> allowed, const char *fallback) {
  t_symbol *s = ac > 0 ? atom_getsym(av) : _sym_nothing;
  for (const char *a : allowed)
    if (s == sym(a)) return s;
  return sym(fallback);
}
// "read" is absent from the list because it is the fallback. A file already open keeps the access
// it was opened with.
t_max_err access_set(t_obfile *x, void *, t_atom_long ac, t_atom *av) {
  x->access = choose(ac, av, {"write", "readwrite"}, "read");
  return 0;
}
t_max_err byteorder_set(t_obfile *x, void *, t_atom_long ac, t_atom *av) {
  x->byteorder = choose(ac, av, {"big", "little"}, "native");
  return 0;
}
t_max_err linebreak_set(t_obfile *x, void *, t_atom_long ac, t_atom *av) {
  x->linebreak = choose(ac, av, {"dos", "mac", "unix"}, "native");
  return 0;
}

// The arguments are the file name, the access and then the wanted types. The settings must be in
// place before open_file, which reads them; the first type also becomes the type of a file it
// creates. A failed open still returns the object, with isopen at 0.
void *obfile_new(t_symbol *, long ac, t_atom *av) {
  auto *x = (t_obfile *)object_alloc(obfile_class);
  if (!x) return nullptr;
  x->filename = ac > 0 ? atom_getsym(&av[0]) : _sym_nothing;
  x->filetype = _sym_nothing;
  x->byteorder = sym("native");
  x->linebreak = sym("native");
  // A missing or unknown access is "read": nothing is created or written unless asked for.
  access_set(x, nullptr, ac > 1 ? 1 : 0, ac > 1 ? &av[1] : nullptr);
  for (long i = 2; i < ac && x->typecount < kMaxTypes; i++) x->typelist[x->typecount++] = atom_getsym(&av[i]);
  if (x->typecount) x->filetype = x->typelist[0];
  open_file(x);
  return x;
}

void obfile_free(t_obfile *x) { close_file(x); }

void add(t_class *c, const char *name, t_symbol *type, t_atom_long flags, method get, method set, size_t offset) {
  class_addattr(c, attr_offset_new(name, type, flags, get, set, (t_atom_long)offset));
}

}  // namespace

// Does nothing once the class exists. obfile_class is set last, after the class has been
// registered.
void obfile_classinit(void) {
  if (obfile_class) return;
  t_class *c = class_new("obfile", (method)obfile_new, (method)obfile_free, sizeof(t_obfile), nullptr, A_GIMME, 0);
  if (!c) return;
  class_obexoffset_set(c, offsetof(t_obfile, obex));
  struct {
    const char *name;
    method fn;
  } back[] = {
      {"open", (method)m_open},           {"readbytes", (method)m_readbytes},
      {"writebytes", (method)m_writebytes}, {"readchars", (method)m_readchars},
      {"writechars", (method)m_writechars}, {"readstring", (method)m_readstring},
      {"writestring", (method)m_writestring}, {"readline", (method)m_readline},
      {"writeline", (method)m_writeline},   {"readint16", (method)m_readint16},
      {"readint32", (method)m_readint32},   {"writeint16", (method)m_writeint16},
      {"writeint32", (method)m_writeint32}, {"readfloat32", (method)m_readfloat32},
      {"readfloat64", (method)m_readfloat64}, {"writefloat32", (method)m_writefloat32},
      {"writefloat64", (method)m_writefloat64},
  };
  // The A_GIMMEBACK methods take the extra rv argument for their answer; "close" has none and is
  // added separately.
  for (auto &m : back) class_addmethod(c, m.fn, m.name, A_GIMMEBACK, 0);
  class_addmethod(c, (method)m_close, "close", 0);
  t_symbol *s = _sym_symbol, *l = _sym_long;
  add(c, "filename", s, 0, nullptr, nullptr, offsetof(t_obfile, filename));
  // The field at this offset is a short path, not a symbol, so the attribute needs its own getter
  // and is closed to setting.
  add(c, "foldername", s, ATTR_SET_OPAQUE, (method)foldername_get, nullptr, offsetof(t_obfile, path));
  // position and eof have no field behind them: their getters and setters work on the open file,
  // and the offset 0 goes unused.
  add(c, "position", l, 0, (method)position_get, (method)position_set, 0);
  add(c, "eof", l, 0, (method)eof_get, (method)eof_set, 0);
  add(c, "isopen", l, ATTR_SET_OPAQUE, nullptr, nullptr, offsetof(t_obfile, isopen));
  add(c, "access", s, 0, nullptr, (method)access_set, offsetof(t_obfile, access));
  add(c, "byteorder", s, 0, nullptr, (method)byteorder_set, offsetof(t_obfile, byteorder));
  add(c, "linebreak", s, 0, nullptr, (method)linebreak_set, offsetof(t_obfile, linebreak));
  add(c, "filetype", s, 0, nullptr, nullptr, offsetof(t_obfile, filetype));
  class_addattr(c, attr_offset_array_new("typelist", s, kMaxTypes, 0, nullptr, nullptr,
                                         offsetof(t_obfile, typecount), offsetof(t_obfile, typelist)));
  class_register(_sym_nobox, c);
  obfile_class = c;
}
