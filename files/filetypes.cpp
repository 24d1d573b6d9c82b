// File types: the table from suffixes to four-character types and the content sniffers that
// decide where a suffix is missing, unknown or shared by several types.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_binbuf.h"
#include "kel/kel_fileformat.h"
#include "files/xpcoll.h"
#include "files/files_internal.h"

namespace {

// Tells what type a file has, first by its suffix and, where that does not decide, by its first
// bytes. One shared state holds the suffix table and the sniffers; the lookups call ensure_ready,
// which fills in the defaults on first use and again after a reset. Suffix lookups by name alone
// take the earliest matching record, so the order of registration decides which type leads.
// Sniffing opens the file once and tries the sniffers of the wanted types in list order until one
// accepts.
constexpr long kMaxSniffBytes = 256;
constexpr short kMaxSuffixesPerType = 64;

// ambiguous is set on each record of a suffix that has more than one type, and makes
// fileformat_filetype look at the content when sniffing is allowed. keepsuffix guards the suffix
// from fileformat_stripsuffix.
struct TypeRecord {
  t_symbol *suffix;
  t_fourcc type;
  t_atom_long keepsuffix;
  t_symbol *description;
  int16_t ambiguous;
};

struct Sniffer {
  t_fourcc type;
  long count;
  fileformat_sniffer test;
  std::vector<short> pattern;  // a copy: the caller's array may not outlive its sniffer
};

struct FormatState {
  bool ready = false;
  std::vector<TypeRecord> table;
  std::vector<Sniffer> sniffers;
};

FormatState &state() {
  static FormatState s;
  return s;
}

bool same_suffix(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// The suffix includes its dot and starts at the last one: "a.b.txt" gives ".txt". A null name or
// one without a dot gives an empty string, so callers can test suffix[0] directly.
const char *suffix_of(const char *name) {
  const char *dot = name ? std::strrchr(name, '.') : nullptr;
  return dot ? dot : "";
}

// The pointer reaches into the table, so it must not be kept across an added record or a reset.
const TypeRecord *first_record(const char *suffix) {
  if (!suffix[0]) return nullptr;
  for (const auto &r : state().table)
    if (same_suffix(r.suffix->s_name, suffix)) return &r;
  return nullptr;
}

bool in_list(t_fourcc type, const t_fourcc *types, short n) {
  for (short i = 0; i < n; i++)
    if (types[i] == type) return true;
  return false;
}

// Every available byte is printable or white space; an empty file is not text.
t_atom_long text_test(t_sysfile *, const unsigned char *b, t_atom_long, t_atom_long available, t_atom_long,
                      const short *) {
  if (available < 1) return 0;
  for (long i = 0; i < available; i++)
    if (!((b[i] >= 0x20 && b[i] <= 0x7E) || (b[i] >= 0x09 && b[i] <= 0x0D))) return 0;
  return 1;
}

t_atom_long binary_test(t_sysfile *, const unsigned char *b, t_atom_long, t_atom_long available, t_atom_long,
                        const short *) {
  return bf_isdocumentstart(b, available);
}

// Each available byte matches its pattern value (-1 matches any). Nothing to compare (an
// empty file) is no match.
t_atom_long pattern_test(t_sysfile *, const unsigned char *b, t_atom_long, t_atom_long available, t_atom_long,
                         const short *pattern) {
  if (available < 1 || !pattern) return 0;
  for (long i = 0; i < available; i++)
    if (pattern[i] != -1 && pattern[i] != b[i]) return 0;
  return 1;
}

// Keeps one record per pair of type and suffix, whatever the suffix's case; a repeat leaves the
// first description and keep setting alone. The first ".pat" counts 1 and stays unmarked; the
// second counts 2 and marks both.
void add_record(t_symbol *suffix, t_fourcc type, t_atom_long keep, t_symbol *description) {
  FormatState &s = state();
  for (const auto &r : s.table)
    if (r.type == type && same_suffix(r.suffix->s_name, suffix->s_name)) return;
  s.table.push_back(TypeRecord{suffix, type, keep, description, 0});
  int count = 0;
  for (const auto &r : s.table)
    if (same_suffix(r.suffix->s_name, suffix->s_name)) count++;
  if (count > 1)
    for (auto &r : s.table)
      if (same_suffix(r.suffix->s_name, suffix->s_name)) r.ambiguous = 1;
}

void install(t_fourcc type, fileformat_sniffer test, long count, const short *pattern) {
  FormatState &s = state();
  for (const auto &sn : s.sniffers)
    if (sn.type == type) return;  // the first sniffer of a type stays in force
  // The upper limit is the size of the buffer in fileformat_sniff: a count of 300 becomes 256, a
  // negative one 0.
  count = std::clamp<long>(count, 0, kMaxSniffBytes);
  Sniffer sn{type, count, test, {}};
  if (pattern) sn.pattern.assign(pattern, pattern + count);
  s.sniffers.push_back(std::move(sn));
}

void install_pattern(const char *code, const char *pat) {
  // Pattern text: '?' stands for any byte; code's bytes as given.
  std::vector<short> p;
  for (const char *c = pat; *c; c++) p.push_back(*c == '?' ? (short)-1 : (short)(unsigned char)*c);
  install(TB_FOURCC(code[0], code[1], code[2], code[3]), pattern_test, (long)p.size(), p.data());
}

void ensure_ready() {
  FormatState &s = state();
  if (s.ready) return;
  s.ready = true;
  add_record(gensym(".txt"), FILETYPE_TEXT, 0, nullptr);
  add_record(gensym(".kle"), FILETYPE_EXTERNAL, 0, nullptr);
  add_record(gensym(".exe"), FILETYPE_APPL, 0, gensym("Application"));
  add_record(gensym(".klb"), FILETYPE_KELB, 0, nullptr);
  // The order of this pair matters: the first gives the type when only the suffix is looked at,
  // and the content tests run in the same order.
  add_record(gensym(".pat"), FILETYPE_KELB, 0, nullptr);
  add_record(gensym(".pat"), FILETYPE_TEXT, 0, nullptr);
  add_record(gensym(".klf"), FILETYPE_COLLECTIVE, 0, gensym("Collective"));
  add_record(gensym(".help"), FILETYPE_KELB, 1, nullptr);
  add_record(gensym(".help"), FILETYPE_TEXT, 1, nullptr);
  add_record(gensym(".mid"), TB_FOURCC('M', 'i', 'd', 'i'), 0, gensym("MIDI File"));
  add_record(gensym(".midi"), TB_FOURCC('M', 'i', 'd', 'i'), 0, gensym("MIDI File"));
  // Only the first 16 bytes are judged, so a file that turns binary later still counts as text.
  install(FILETYPE_TEXT, text_test, 16, nullptr);
  install(FILETYPE_KELB, binary_test, 16, nullptr);
  install_pattern("AIFF", "FORM????AIF");
  install_pattern("NxTS", ".snd");
  install_pattern("WAVE", "RIFF????WAVE");
  install_pattern("Midi", "MThd");
  install_pattern("GIFf", "GIF");
  static const short jpeg[10] = {0xFF, 0xD8, 0xFF, 0xE0, -1, -1, 'J', 'F', 'I', 'F'};
  install(TB_FOURCC('J', 'P', 'E', 'G'), pattern_test, 10, jpeg);
  install_pattern("MooV", "????moov");
  // Collectives are recognised by the table's defaults, so a table started again keeps them.
  install_pattern("kl@c", "kl@c");
}

}  // namespace

extern "C" {

void fileformat_init(void) { ensure_ready(); }

// Drops callers' records and sniffers too; the next call that needs the table brings back the
// defaults alone.
void fileformat_reset(void) {
  FormatState &s = state();
  s.table.clear();
  s.sniffers.clear();
  s.ready = false;
}

// The suffix has to include its dot, since names are compared from their last dot on. The defaults
// go in first, so a caller's type for a known suffix ranks after the built-in one.
void fileformat_add(t_symbol *suffix, t_symbol *type, t_atom_long keepsuffix, t_symbol *description) {
  ensure_ready();
  if (!suffix || !type || !suffix->s_name[0]) return;
  add_record(suffix, fileformat_typefromsymbol(type), keepsuffix, description);
}

void fileformat_message(t_symbol *suffix, t_symbol *type, t_atom_long keepsuffix, t_symbol *description) {
  if (description && !description->s_name[0]) description = nullptr;
  fileformat_add(suffix, type, keepsuffix, description);
}

// Short names are padded with spaces and long ones cut after four characters: "GIF" becomes 'GIF '
// and "Midis" becomes 'Midi'.
t_fourcc fileformat_typefromsymbol(t_symbol *s) {
  char c[4] = {' ', ' ', ' ', ' '};
  if (s)
    for (int i = 0; i < 4 && s->s_name[i]; i++) c[i] = s->s_name[i];
  return TB_FOURCC(c[0], c[1], c[2], c[3]);
}

void fileformat_suffix(const char *name, char *suffix) {
  if (!suffix) return;
  const char *s = suffix_of(name);
  // No suffix is longer than a file name; a longer tail is not one and is not copied.
  if (std::strlen(s) >= KEL_MAX_FILENAME) s = "";
  std::strcpy(suffix, s);
}

// Cuts the suffix off in place. With a type list, the type of the suffix's first record must be in
// it: "song.pat" keeps its suffix when only FILETYPE_TEXT is listed, because ".pat" leads with
// FILETYPE_KELB.
void fileformat_stripsuffix(char *name, const t_fourcc *typelist, short numtypes) {
  ensure_ready();
  if (!name) return;
  char *dot = std::strrchr(name, '.');
  if (!dot) return;
  const TypeRecord *first = first_record(dot);
  if (!first || first->keepsuffix) return;
  if (numtypes > 0) {
    bool registered = false;
    for (const auto &r : state().table)
      if (same_suffix(r.suffix->s_name, dot) && in_list(r.type, typelist, numtypes)) registered = true;
    if (!registered || !in_list(first->type, typelist, numtypes)) return;
  }
  *dot = 0;
}

void fileformat_installsniffer(t_fourcc type, fileformat_sniffer test, t_atom_long count, const short *pattern) {
  ensure_ready();
  if (test) install(type, test, count, pattern);
}

// Returns 1 and sets the type when a sniffer accepts; otherwise returns 0 and leaves the type as
// it was. Types without a sniffer are passed over.
short fileformat_sniff(const char *name, short path, t_fourcc *type, const t_fourcc *typelist, short numtypes) {
  ensure_ready();
  if (numtypes <= 0 || !typelist) return 0;
  t_sysfile *f = nullptr;
  unsigned char bytes[kMaxSniffBytes];
  t_atom_long have = 0, length = 0;
  short found = 0;
  for (short i = 0; i < numtypes && !found; i++) {
    const Sniffer *sn = nullptr;
    for (const auto &s : state().sniffers)
      if (s.type == typelist[i]) {
        sn = &s;
        break;
      }
    if (!sn) continue;
    if (!f) {
      if (path_opensysfile(name, path, &f, PATH_READ_PERM) || !f) return 0;
      if (sysfile_geteof(f, &length)) length = 0;
    }
    t_atom_long want = std::min<t_atom_long>(sn->count, length);
    // Bytes already read serve later sniffers, and only the missing ones are fetched: after a
    // sniffer that wanted 16, one that wants 40 reads 24 more at bytes + 16. The read goes on from
    // the file's position, so a test that moves it must put it back.
    if (want > have) {
      t_atom_long n = want - have;
      if (!sysfile_read(f, &n, bytes + have)) have += n;
    }
    // A test sees no more than it asked for, even if an earlier one caused more to be read;
    // pattern_test needs this to stay inside its pattern.
    long available = std::min<long>(sn->count, have);
    if (sn->test(f, bytes, 0, available, length, sn->pattern.empty() ? nullptr : sn->pattern.data())) {
      if (type) *type = sn->type;
      found = 1;
    }
  }
  if (f) sysfile_close(f);
  return found;
}

// The array needs room for four types, the number that flags 7 gives. List order is also the order
// of trial in fileformat_sniff.
void typelist_make(t_fourcc *types, t_atom_long flags, short *count) {
  short n = 0;
  if (types) {
    if (flags & 1) {
      types[n++] = FILETYPE_KELB;
      types[n++] = FILETYPE_TEXT;
    }
    if (flags & 4) types[n++] = FILETYPE_COLLECTIVE;
    if (flags & 2) types[n++] = FILETYPE_EXTERNAL;
  }
  if (count) *count = n;
}

short fileformat_typefromsuffix(const char *name, t_fourcc *type) {
  ensure_ready();
  const TypeRecord *r = first_record(suffix_of(name));
  if (type) *type = r ? r->type : 0;
  return r ? 0 : -1;
}

// Without sniffing, an unknown suffix returns 1 with type 0, while a name with no suffix returns 0
// and leaves the type untouched.
short fileformat_filetype(short path, t_fourcc *type, const char *name, const t_fourcc *typelist, short numtypes,
                          short sniff) {
  ensure_ready();
  const char *suffix = suffix_of(name);
  if (!suffix[0]) return sniff ? fileformat_sniff(name, path, type, typelist, numtypes) : 0;
  const TypeRecord *first = first_record(suffix);
  if (first) {
    // The candidates are the suffix's own types, not the caller's list. Without sniffing the first
    // record decides.
    if (first->ambiguous && sniff) {
      std::vector<t_fourcc> candidates;
      for (const auto &r : state().table)
        if (same_suffix(r.suffix->s_name, suffix)) candidates.push_back(r.type);
      // No sniffer recognising the content leaves the type undecided: the suffix alone does
      // not say which of its types the file is.
      return fileformat_sniff(name, path, type, candidates.data(), (short)candidates.size());
    }
    if (type) *type = first->type;
    return 1;
  }
  if (sniff) return fileformat_sniff(name, path, type, typelist, numtypes);
  if (type) *type = 0;
  return 1;
}

short fileformat_suffixmatchestype(const char *name, t_fourcc type) {
  ensure_ready();
  const char *suffix = suffix_of(name);
  if (!suffix[0]) return 1;
  for (const auto &r : state().table)
    if (r.type == type && same_suffix(r.suffix->s_name, suffix)) return 1;
  return 0;
}

short fileformat_typeforfile(t_fourcc *type, short path, const char *name) {
  ensure_ready();
  if (path > 0) return xpcoll_entrytype(path, name, nullptr, 0, type) ? -1 : 0;
  FSSpec spec;
  short err = path_tospec(path, name, &spec);
  if (err) return err;
  return fileformat_typefromsuffix(name, type);
}

// Returns 0 only for the two types it knows; a failure or another type gives -1 and leaves binary
// as it was.
short fileformat_patcherkind(short path, short *binary, const char *name) {
  if (!name) return -1;
  char buf[KEL_MAX_FILENAME];
  if (std::strlen(name) >= sizeof buf) return -1;
  std::strcpy(buf, name);
  const t_fourcc types[2] = {FILETYPE_KELB, FILETYPE_TEXT};
  t_fileinfo info;
  if (path_extendedfileinfo(buf, path, &info, types, 2, 1)) return -1;
  if (info.type == FILETYPE_KELB) {
    if (binary) *binary = 1;
    return 0;
  }
  if (info.type == FILETYPE_TEXT) {
    if (binary) *binary = 0;
    return 0;
  }
  return -1;
}

void file_settype(const char *name, short path, t_fourcc type) {
  FSSpec spec;
  FInfo info;
  if (path_tospec(path, name, &spec) || FSpGetFInfo(&spec, &info) != noErr) return;
  // The info was read first and only the type is changed, so the creator and flags go back as they
  // were.
  info.fdType = type;
  FSpSetFInfo(&spec, &info);
}

short fileformat_suffixesfortype(t_fourcc type, short skipkeep, t_symbol **out, short max) {
  ensure_ready();
  short n = 0;
  for (const auto &r : state().table) {
    if (n >= max || n >= kMaxSuffixesPerType) break;
    if (r.type != type || (skipkeep && r.keepsuffix)) continue;
    out[n++] = r.suffix;
  }
  return n;
}

// The suffix is compared as a symbol here, not through same_suffix, so its case counts. Null means
// no such record or one without a description.
t_symbol *fileformat_description(t_fourcc type, t_symbol *suffix) {
  ensure_ready();
  for (const auto &r : state().table)
    if (r.type == type && r.suffix == suffix) return r.description;
  return nullptr;
}

short fileformat_hasregisteredsuffix(const char *name, const t_fourcc *typelist, short numtypes) {
  ensure_ready();
  const char *suffix = suffix_of(name);
  if (!suffix[0]) return 0;
  for (const auto &r : state().table)
    if (same_suffix(r.suffix->s_name, suffix) && in_list(r.type, typelist, numtypes)) return 1;
  return 0;
}

// Integers are byte values, a symbol gives its first character, and "*", -1 or another kind of
// atom matches any byte: the atoms 71 I * accept a file that starts with "GI" and any third byte.
void fileformat_definesniffer(t_symbol *type, short argc, t_atom *argv) {
  if (!type) return;
  std::vector<short> pattern;
  for (short i = 0; i < argc && (long)pattern.size() < kMaxSniffBytes; i++) {
    const t_atom &a = argv[i];
    if (a.a_type == A_LONG)
      pattern.push_back((short)a.a_w.w_long);
    else if (a.a_type == A_SYM && a.a_w.w_sym)
      pattern.push_back(a.a_w.w_sym->s_name[0] == '*' ? (short)-1 : (short)(unsigned char)a.a_w.w_sym->s_name[0]);
    else
      pattern.push_back(-1);
  }
  fileformat_installsniffer(fileformat_typefromsymbol(type), pattern_test, (long)pattern.size(), pattern.data());
}

}  // extern "C"
