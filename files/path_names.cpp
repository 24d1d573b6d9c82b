// Path names: converting between the spellings of a path (slash, colon, backslash; relative to
// the application, the boot volume or the support folder) and between names and file specs.
// A POSIX path is the native form: it is boot-relative, and its volume is the root.
#include <cstring>
#include <string>

#include "files/files_internal.h"
#include "kel/kel.h"
#include "kel/kel_path.h"
#include "platsys/macroman.h"

namespace {

bool is_sep(char c) { return c == '/' || c == ':' || c == '\\'; }

struct Style {
  const char *rel;      // relative prefix
  const char *volsuf;   // what follows a volume name
  const char *boot;     // boot prefix
  const char *sysdrive; // system-drive prefix: on Linux the boot volume is the root
  char sep;
};

const Style kColon = {":", ":", "^:", "^:", ':'};
const Style kSlash = {"./", ":/", "/", "/", '/'};
const Style kBackslash = {".\\", ":\\", "\\", "\\", '\\'};

// Native is slash on Linux; unknown styles are slash too.
const Style &style_of(t_atom_long style) {
  if (style == PATH_STYLE_COLON) return kColon;
  if (style == PATH_STYLE_BACKSLASH) return kBackslash;
  return kSlash;
}

enum class Kind { Empty, Relative, Boot, Support, Absolute };

struct Parsed {
  Kind kind = Kind::Empty;
  std::string volume;
  std::string rest;  // after the prefix, separators as written
};

Parsed parse(const char *src) {
  Parsed p;
  if (!src[0]) return p;
  if (src[0] == ':') {
    p.kind = Kind::Relative;
    p.rest = src + 1;
  } else if (src[0] == '.' && (src[1] == '/' || src[1] == '\\')) {
    p.kind = Kind::Relative;
    p.rest = src + 2;
  } else if (src[0] == '/' || src[0] == '\\' || src[0] == '^') {
    p.kind = Kind::Boot;
    p.rest = src + (is_sep(src[1]) ? 2 : 1);
  } else {
    const char *s = src;
    while (*s && !is_sep(*s)) s++;
    p.volume.assign(src, (size_t)(s - src));
    for (int i = 0; i < 2 && is_sep(*s); i++) s++;
    p.rest = s;
    p.kind = (p.volume == "Q52" || p.volume == "q52") ? Kind::Support : Kind::Absolute;
  }
  return p;
}

std::string with_seps(const std::string &rest, char sep) {
  std::string out = rest;
  for (char &c : out)
    if (is_sep(c)) c = sep;
  return out;
}

std::string prefix_of(const Parsed &p, const Style &st) {
  switch (p.kind) {
    case Kind::Relative: return st.rel;
    case Kind::Boot: return st.boot;
    case Kind::Support:
    case Kind::Absolute: return p.volume + st.volsuf;
    default: return "";
  }
}

bool starts_with(const std::string &s, const std::string &prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// A folder's absolute name in a style, ending with the style's separator.
bool folder_absolute(short id, const Style &st, std::string &out) {
  if (!id) return false;
  char buf[KEL_MAX_PATH];
  if (path_topathname(id, "", buf)) return false;
  Parsed p = parse(buf);
  out = prefix_of(p, st) + with_seps(p.rest, st.sep);
  if (out.empty() || out.back() != st.sep) out += st.sep;
  return true;
}

// The absolute form of a parsed name; false when it has none (no folder to be relative to).
bool make_absolute(const Parsed &p, const Style &st, std::string &out) {
  std::string rest = with_seps(p.rest, st.sep);
  switch (p.kind) {
    case Kind::Relative: {
      std::string app;
      if (!folder_absolute(path_getapppath(), st, app)) return false;
      out = app + rest;
      return true;
    }
    case Kind::Boot: out = std::string(st.sysdrive) + rest; return true;
    case Kind::Support: {
      std::string support;
      if (!folder_absolute(path_getsupportpath(), st, support)) return false;
      out = support + rest;
      return true;
    }
    default: out = prefix_of(p, st) + rest; return true;
  }
}

// The part of an absolute name after a folder's name (and one separator), or false.
bool remainder_after(const std::string &abs, const std::string &folder, char sep, std::string &out) {
  if (!starts_with(abs, folder)) return false;
  size_t at = folder.size();
  if (at < abs.size() && abs[at] == sep) at++;
  out = abs.substr(at);
  return true;
}

bool conform(const char *src, t_atom_long style, t_atom_long type, std::string &out) {
  const Style &st = style_of(style);
  Parsed p = parse(src);
  std::string converted = prefix_of(p, st) + with_seps(p.rest, st.sep);
  std::string abs, rest;
  switch (type) {
    case PATH_TYPE_ABSOLUTE: return make_absolute(p, st, out);
    case PATH_TYPE_RELATIVE: {
      if (p.kind == Kind::Relative) {
        out = converted;
        return true;
      }
      std::string app;
      if (p.kind == Kind::Support || !make_absolute(p, st, abs)) return false;
      if (!folder_absolute(path_getapppath(), st, app) || !remainder_after(abs, app, st.sep, rest)) return false;
      out = st.rel + rest;
      return true;
    }
    case PATH_TYPE_BOOT: {
      if (p.kind == Kind::Boot) {
        out = converted;
        return true;
      }
      if (!make_absolute(p, st, abs) || !remainder_after(abs, st.sysdrive, st.sep, rest)) return false;
      out = st.boot + rest;
      return true;
    }
    case PATH_TYPE_SUPPORT: {
      if (p.kind == Kind::Relative || !path_getsupportpath()) return false;
      if (p.kind == Kind::Support) {
        out = converted;
        return true;
      }
      std::string support;
      if (!make_absolute(p, st, abs) || !folder_absolute(path_getsupportpath(), st, support) ||
          !remainder_after(abs, support, st.sep, rest))
        return false;
      out = std::string("Q52") + st.volsuf + rest;
      return true;
    }
    default: out = converted; return true;
  }
}

short copy_result(const std::string &s, char *dst, size_t size) {
  if (s.size() >= size) {
    dst[0] = 0;
    return -1;
  }
  std::memcpy(dst, s.c_str(), s.size() + 1);
  return 0;
}

}  // namespace

extern "C" {

short path_nameconform_n(const char *src, char *dst, size_t size, t_atom_long style, t_atom_long type) {
  if (!src || !dst || size == 0) return -1;
  std::string out;
  if (!conform(src, style, type, out)) {
    dst[0] = 0;
    return -1;
  }
  return copy_result(out, dst, size);
}

short path_nameconform(const char *src, char *dst, t_atom_long style, t_atom_long type) {
  return path_nameconform_n(src, dst, KEL_MAX_PATH, style, type);
}

short path_nameisrelative(const char *name, short *kind) {
  short k = 0;
  if (name && name[0] == ':')
    k = 1;
  else if (name && name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
    k = 2;
  if (kind) *kind = k;
  return k != 0;
}

char path_getseparator(const char *name) {
  if (!name) return 0;
  for (const char *s = name; *s; s++) {
    if (*s == ':') return (s[1] == '/' || s[1] == '\\') ? s[1] : ':';
    if (*s == '/' || *s == '\\') return *s;
  }
  return 0;
}

short path_namehasseparator(const char *name, short *pathlike) {
  if (pathlike) *pathlike = 0;
  if (!name) return 0;
  const char *s = name;
  while (*s && !is_sep(*s)) s++;
  if (!*s) return 0;
  if (pathlike)
    *pathlike = path_nameisrelative(name, nullptr) || s == name || *s == ':' || *s == '\\';
  return 1;
}

// Only the one volume exists: the root, which a POSIX path (leading '/') names. Any other
// volume name (a drive letter of a document made elsewhere) is a missing volume.
short path_volumename(const char *name, FSSpec *spec) {
  if (!name || !spec || name[0] != '/') return -1;
  spec->vRefNum = kTbRootVRefNum;
  spec->parID = fsRtDirID;
  spec->name[0] = 0;
  return 0;
}

short path_nametospec(const char *name, FSSpec *spec, short *isfile) {
  if (isfile) *isfile = 1;
  if (!name || !spec) return -1;
  if (!path_namehasseparator(name, nullptr)) return path_volumename(name, spec);
  char native[KEL_MAX_PATH];
  if (path_nameconform(name, native, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE)) return -1;
  std::string path = native;
  if (path.empty() || path[0] != '/') return -1;  // on a volume that does not exist here
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") {
    if (isfile) *isfile = 0;
    return path_volumename("/", spec);
  }
  OSErr err = ASI_FullPathToFSSpec(path.c_str(), spec);
  if (err == fnfErr) return 0;  // a file still to be made in an existing folder
  if (err != noErr) return -1;
  // A folder, or a link to one (this layer's shortcut), is named by the folder itself.
  int32_t dirID;
  if (path_specfolder(spec, &dirID)) {
    if (isfile) *isfile = 0;
    spec->parID = dirID;
    spec->name[0] = 0;
  }
  return 0;
}

short path_topotentialname(short path, const char *file, char *name, short check) {
  if (!name) return -1;
  name[0] = 0;
  FSSpec spec;
  short err = path_tospec(path, file, &spec);
  if (err) return err;
  char native[KEL_MAX_PATH];
  err = ASI_HFSpec(&spec, native, sizeof native);
  if (err) return err;
  CInfoPBRec pb;
  Str255 stored;
  if (check && tb_fsp_catinfo(&spec, &pb, stored) != noErr) return -1;
  std::string full = native;
  if (spec.name[0] == 0 && (full.empty() || full.back() != '/')) full += '/';
  return path_nameconform(full.c_str(), name, 0, PATH_TYPE_ABSOLUTE);
}

short path_topathname(short path, const char *file, char *name) {
  return path_topotentialname(path, file, name, 1);
}

short path_translate(FSSpec *spec, char *filename, short *path, short resolve) {
  if (!spec) return -1;
  bool folder = spec->name[0] == 0;
  if (resolve) {
    FSSpec r = *spec;
    if (folder && r.parID != fsRtDirID) {
      // A folder is resolved as the entry of its parent.
      CInfoPBRec pb;
      Str255 own;
      if (tb_fsp_catinfo(&r, &pb, own) == noErr && pb.ioFlParID > fsRtParID) {
        r.parID = pb.ioFlParID;
        std::memcpy(r.name, own, (size_t)own[0] + 1);
      }
    }
    // A file still to be made has nothing to resolve; a link without a target fails.
    FSSpec probe;
    bool missing = !folder && FSMakeFSSpec(r.vRefNum, r.parID, r.name, &probe) == fnfErr;
    Boolean isfolder = 0, aliased = 0;
    OSErr err = missing ? (OSErr)noErr : ResolveAliasFile(&r, 1, &isfolder, &aliased);
    if (err) return err;
    if (aliased) {
      *spec = r;
      folder = isfolder;
    }
  }
  short id = genpath(spec);
  if (!id) return -1;
  if (path) *path = id;
  if (filename) {
    if (folder)
      filename[0] = 0;
    else
      tb_pstr_to_cstr(spec->name, filename);
  }
  return 0;
}

short path_frompathname(const char *name, short *path, char *filename) {
  FSSpec spec;
  short isfile;
  short err = path_nametospec(name, &spec, &isfile);
  if (err) return err;
  if (!isfile) spec.name[0] = 0;
  return path_translate(&spec, filename, path, 1);
}

short file_getfsspec_from_elaboratedname(const char *name, FSSpec *spec) {
  short isfile;
  return path_nametospec(name, spec, &isfile);
}

void file_getelaboratedname_from_fsspec(const FSSpec *spec, char *name) {
  if (!name) return;
  if (ASI_HFSpec(spec, name, KEL_MAX_PATH) != noErr) name[0] = 0;
}

void path_pathtest(t_symbol *name) {
  char buf[KEL_MAX_PATH];
  short r = path_topotentialname(0, name ? name->s_name : "", buf, 1);
  post("result is %d", r);
  if (r == 0) post("filename is %s and vol is %d", buf, 0);
}

}  // extern "C"

short path_fromnativefolder(const char *native, short *path, char *filename) {
  std::string folder = utf8_to_macroman(native, std::strlen(native)) + "/";  // the system's text
  if (folder.size() >= KEL_MAX_PATH) return -1;
  return path_frompathname(folder.c_str(), path, filename);
}
