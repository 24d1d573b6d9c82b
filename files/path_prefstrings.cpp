// Path preference strings: the search, action and help strings kept in slash style.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/files_internal.h"
#include "kel/kel_obex.h"

namespace {

// Holds the path strings in PathState as symbols, converting their spelling both when they are
// stored and when they are read. Search strings are numbered from 1 in a vector that grows on
// demand and does not shrink here.
constexpr int kMinSearchStrings = 16;
constexpr int kMaxSearchStrings = 1024;

}  // namespace

extern "C" {

void path_setprefstring(t_atom_long type, t_atom_long index, t_symbol *s, t_atom_long) {
  PathState &st = path_state();
  if (!s) s = _sym_nothing;
  char conformed[KEL_MAX_PATH];
  // A non-zero result means the conversion failed, and the symbol is then kept as given.
  // ".\media\a" becomes "./media/a".
  t_symbol *stored = path_nameconform(s->s_name, conformed, 0, PATH_TYPE_KEEP) ? s : gensym(conformed);
  switch (type) {
    case 1:
      if (index <= 0) return;
      if (index > kMaxSearchStrings) {
        error("path_setprefstring: search path index %d out of range (1 to %d)", (int)index, kMaxSearchStrings);
        return;
      }
      // Index 3 on an empty vector makes 16 slots, and index 20 then makes 20. New slots get the
      // empty symbol, so readers can use s_name without a null test.
      if ((t_atom_long)st.searchstrings.size() < index || st.searchstrings.size() < (size_t)kMinSearchStrings)
        st.searchstrings.resize(std::max<size_t>((size_t)index, kMinSearchStrings), _sym_nothing);
      st.searchstrings[index - 1] = stored;
      break;
    case 2: st.actionstring = stored; break;
    case 3: st.helpstring = stored; break;
    default: break;
  }
}

short path_getprefstring(t_atom_long type, t_atom_long index, t_symbol **s) {
  PathState &st = path_state();
  const char *text = "";
  switch (type) {
    case 0: text = "kel-startup"; break;
    case 1:
      if (!st.searchstrings.empty()) {
        // Reading clamps where storing refuses: with 16 slots, index 0 reads the first and 40 the
        // last.
        if (index < 1) index = 1;
        if (index > (t_atom_long)st.searchstrings.size()) index = (t_atom_long)st.searchstrings.size();
        text = st.searchstrings[index - 1]->s_name;
      }
      break;
    case 2: text = st.actionstring ? st.actionstring->s_name : ""; break;
    case 3: text = st.helpstring ? st.helpstring->s_name : ""; break;
    default: break;
  }
  char conformed[KEL_MAX_PATH];
  t_symbol *result;
  if (path_nameconform(text, conformed, 0, PATH_TYPE_KEEP)) {
    error("path_getprefstring: path_nameconform");
    result = gensym(text);
  } else {
    result = gensym(conformed);
  }
  if (s) *s = result;
  return result == _sym_nothing ? 1 : 0;
}

}  // extern "C"
