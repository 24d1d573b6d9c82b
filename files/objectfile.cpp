// The objectfile list: which external file defines a class, as the kel receiver's "objectfile"
// message records it, looked up both ways by the loader.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files/objectfile.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_symbol.h"

namespace {

struct Pair {
  t_symbol *classname;
  t_symbol *filename;
};

std::mutex list_lock;
std::vector<Pair> &pairs() {
  static std::vector<Pair> list;
  return list;
}

}  // namespace

void objectfile_add(t_symbol *classname, t_symbol *filename) {
  if (!classname || !filename) return;
  std::lock_guard<std::mutex> lock(list_lock);
  pairs().push_back(Pair{classname, filename});
}

short objectfile_lookup_file(t_symbol *classname, char *buffer, size_t size) {
  std::lock_guard<std::mutex> lock(list_lock);
  for (const Pair &p : pairs())
    if (p.classname == classname) {
      std::snprintf(buffer, size, "%s", p.filename->s_name);
      return 1;
    }
  std::snprintf(buffer, size, "%s", classname ? classname->s_name : "");
  return 0;
}

// The name is handled whole, whatever its length.
short objectfile_lookup_class(const char *filename, t_symbol **classname) {
  static const t_fourcc types[] = {TB_FOURCC('?', '?', '?', '?'), FILETYPE_EXTERNAL, FILETYPE_KELB, FILETYPE_TEXT};
  std::vector<char> name(filename, filename + std::strlen(filename) + 1);
  fileformat_stripsuffix(name.data(), types, 4);
  t_symbol *stripped = gensym(name.data());
  std::lock_guard<std::mutex> lock(list_lock);
  for (const Pair &p : pairs())
    if (!std::strcmp(p.filename->s_name, name.data()) || !std::strcmp(p.filename->s_name, filename)) {
      *classname = p.classname;
      return 1;
    }
  *classname = stripped;
  return 0;
}

void objectfile_reset() {
  std::lock_guard<std::mutex> lock(list_lock);
  pairs().clear();
}
