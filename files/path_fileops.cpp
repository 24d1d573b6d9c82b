// File operations on path ids: file information, opening and creating files and folders,
// copying, replacing, temporary copies, deleting, modification dates and iterating a folder.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "files/xpcoll.h"
#include "files/files_internal.h"
#include "platsys/folders.h"
#include "platsys/thread.h"
#include "toolbox/resources.h"

namespace {

unsigned save_counter = 0;  // the names of path_writereplacing's new files

struct TempCopy {
  std::string name;
  short path;
};

struct FileOpsState {
  std::vector<TempCopy> tempcopies;
  std::string referencename;
  short referencepath = 0;
  t_fourcc creator = TB_FOURCC('k', 'e', 'l', '2');
  bool notypeinfo = false;
  uint32_t tempcounter = 0;
  uint32_t copycounter = 0;
};

FileOpsState &state() {
  static FileOpsState s;
  return s;
}

// A folder being iterated: the catalog's entries of one folder by index, from 1.
struct FolderIterator {
  int16_t vRefNum;
  int32_t dirID;
  int index;
  int folders;
  Str255 name;
};

bool spec_for(const char *name, short path, FSSpec *spec) { return path_tospec(path, name, spec) == 0; }

// Opens a file for reading and writing, creating it empty when missing; never truncates.
OSErr open_always(const FSSpec *spec, int16_t *ref) {
  OSErr err = FSpCreate(spec, 0, 0, 0);
  if (err != noErr && err != dupFNErr) return err;
  return FSpOpenDF(spec, fsRdWrPerm, ref);
}

}  // namespace

extern "C" {

void path_setnotypeinfo(t_atom_long on) { state().notypeinfo = on != 0; }

void path_setreferencefile(const char *name, short path) {
  FileOpsState &s = state();
  s.referencename = name ? name : "";
  s.referencepath = name ? path : 0;
}

short path_extendedfileinfo(char *name, short path, t_fileinfo *info, const t_fourcc *typelist, short numtypes,
                            short sniff) {
  if (!name || !info) return -1;
  if (path > 0) {
    t_fourcc type = 0;
    if (xpcoll_entrytype(path, name, typelist, numtypes, &type)) return -1;
    info->type = type;
    info->creator = 0;
    info->flags = 0;
    return 0;
  }
  FSSpec spec;
  if (!spec_for(name, path, &spec)) return -1;
  CInfoPBRec pb;
  Str255 stored;
  OSErr err = tb_fsp_catinfo(&spec, &pb, stored);
  if (err) return err;
  if (pb.ioFlAttrib & kioFlAttribDirMask) {
    info->type = FILETYPE_FOLDER;
    info->creator = 0;
    info->flags = PATH_FILEINFO_FOLDER;
  } else {
    t_fourcc type = 0;
    fileformat_filetype(path, &type, name, typelist, numtypes, sniff);
    info->type = type;
    info->creator = pb.ioFlFndrInfo.fdCreator;
    info->flags = (pb.ioFlFndrInfo.fdFlags & kIsAlias) ? PATH_FILEINFO_ALIAS : 0;
  }
  // The spelling the catalog holds (never longer than the name that found it).
  char spelling[KEL_MAX_FILENAME];
  tb_pstr_to_cstr(stored, spelling);
  if (spelling[0] && std::strlen(spelling) <= std::strlen(name)) std::strcpy(name, spelling);
  return 0;
}

short path_fileinfo(const char *name, short path, t_fileinfo *info) {
  if (!name) return -1;
  std::string copy = name;
  if (copy.size() >= KEL_MAX_PATH) return -1;
  std::vector<char> buf(copy.begin(), copy.end());
  buf.push_back(0);
  return path_extendedfileinfo(buf.data(), path, info, nullptr, 0, 0);
}

short path_setfileinfo(const char *name, short path, const t_fileinfo *info) {
  FSSpec spec;
  FInfo fi;
  if (!info || !spec_for(name, path, &spec)) return -1;
  OSErr err = FSpGetFInfo(&spec, &fi);
  if (err) return err;
  fi.fdType = info->type;
  fi.fdCreator = info->creator;
  if (info->flags & PATH_FILEINFO_ALIAS)
    fi.fdFlags |= kIsAlias;
  else
    fi.fdFlags &= (uint16_t)~kIsAlias;
  return FSpSetFInfo(&spec, &fi);
}

short path_openfile(const char *name, short path, short *ref, short perm) {
  FSSpec spec;
  if (!spec_for(name, path, &spec)) return -1;
  int16_t r = 0;
  OSErr err = FSpOpenDF(&spec, (SignedByte)perm, &r);
  if (ref) *ref = r;
  return err;
}

short path_openresfile(const char *name, short path, short *ref, short perm) {
  if (ref) *ref = -1;
  FSSpec spec;
  if (!spec_for(name, path, &spec)) return -1;
  int16_t r = FSpOpenResFile(&spec, (SignedByte)perm);
  if (ref) *ref = r;
  return r == -1 ? ResError() : 0;
}

// A resource file of that name is replaced by a new, empty one.
short path_createresfile(const char *name, short path, t_fourcc type, short *ref) {
  FileOpsState &s = state();
  if (ref) *ref = -1;
  FSSpec spec;
  if (!spec_for(name, path, &spec)) return -1;
  t_fourcc filetype = s.notypeinfo ? 0 : type;
  FSpCreateResFile(&spec, s.creator, filetype, 0);
  if (ResError() == dupFNErr) {
    if (OSErr err = FSpDelete(&spec)) return err;
    FSpCreateResFile(&spec, s.creator, filetype, 0);
  }
  if (OSErr err = ResError()) return err;
  int16_t r = FSpOpenResFile(&spec, fsCurPerm);
  if (ref) *ref = r;
  return ResError();
}

short path_createfile(const char *name, short path, t_fourcc type, short *ref) {
  FileOpsState &s = state();
  FSSpec spec;
  if (ref) *ref = 0;
  if (!spec_for(name, path, &spec)) return -1;
  FInfo fi;
  if (FSpGetFInfo(&spec, &fi) != noErr) {
    HParamBlockRec refpb{};
    Str255 refname;
    bool haveref = false;
    FSSpec refspec;
    if (!s.referencename.empty() && spec_for(s.referencename.c_str(), s.referencepath, &refspec)) {
      std::memcpy(refname, refspec.name, (size_t)refspec.name[0] + 1);
      refpb.ioNamePtr = refname;
      refpb.ioVRefNum = refspec.vRefNum;
      refpb.ioDirID = refspec.parID;
      haveref = PBHGetFInfoSync(&refpb) == noErr;
    }
    t_fourcc filetype = s.notypeinfo ? 0 : type;
    OSErr err = FSpCreate(&spec, type ? s.creator : 0, filetype, 0);
    if (err) return err;
    if (haveref) {
      HParamBlockRec pb = refpb;
      Str255 newname;
      std::memcpy(newname, spec.name, (size_t)spec.name[0] + 1);
      pb.ioNamePtr = newname;
      pb.ioVRefNum = spec.vRefNum;
      pb.ioDirID = spec.parID;
      pb.ioFlFndrInfo.fdType = filetype;
      if (type == FILETYPE_KELB) pb.ioFlFndrInfo.fdCreator = TB_FOURCC('k', 'e', 'l', '2');
      PBHSetFInfoSync(&pb);
    }
  } else {
    fi.fdType = type;
    FSpSetFInfo(&spec, &fi);
  }
  int16_t r = 0;
  OSErr err = FSpOpenDF(&spec, fsCurPerm, &r);
  if (ref) *ref = r;
  return err;
}

// A folder in the folder path; an existing folder of that name is used. Anything else of
// that name is never deleted to make room: that is dupFNErr.
short path_createfolder(short path, const char *name, short *newpath) {
  if (newpath) *newpath = 0;
  FSSpec spec;
  if (!spec_for(nullptr, path, &spec)) return -1;
  if (!name || !name[0]) return bdNamErr;
  OSErr err = tb_cstr_to_pstr(name, spec.name);
  if (err) return err;
  CInfoPBRec pb;
  Str255 stored;
  if (tb_fsp_catinfo(&spec, &pb, stored) == noErr) {
    if (!(pb.ioFlAttrib & kioFlAttribDirMask)) return dupFNErr;
  } else {
    int32_t created;
    err = FSpDirCreate(&spec, 0, &created);
    if (err) return err;
  }
  short id = genpath(&spec);
  if (newpath) *newpath = id;
  return id ? 0 : -1;
}

// Copies a file into a folder under a new name. A file of that name is replaced in one
// step: the copy is made under a temporary name beside it and then renamed over it, so the
// old file stays whole until the new one is complete.
short path_copyfile(short srcpath, const char *srcname, short dstpath, const char *dstname) {
  FSSpec src, dstdir, dst;
  if (!spec_for(srcname, srcpath, &src) || !spec_for(nullptr, dstpath, &dstdir)) return -1;
  const char *newname = dstname && dstname[0] ? dstname : srcname;
  dst = dstdir;
  if (tb_cstr_to_pstr(newname, dst.name)) return bdNamErr;
  HParamBlockRec pb{};
  Str255 srcstr;
  std::memcpy(srcstr, src.name, (size_t)src.name[0] + 1);
  pb.ioNamePtr = srcstr;
  pb.ioVRefNum = src.vRefNum;
  pb.ioDirID = src.parID;
  pb.ioDstVRefNum = dstdir.vRefNum;
  pb.ioNewDirID = dstdir.parID;
  pb.ioCopyName = dst.name;
  // A link in the destination's place is written through: the copy replaces its target, and
  // is made beside it.
  FSSpec existing;
  if (FSMakeFSSpec(dst.vRefNum, dst.parID, dst.name, &existing) == noErr) {
    Boolean isfolder = 0, aliased = 0;
    OSErr err = ResolveAliasFile(&existing, 1, &isfolder, &aliased);
    if (err) return err;
    if (aliased && isfolder) return dupFNErr;
    if (aliased) {
      dst = existing;
      dstdir = existing;
      dstdir.name[0] = 0;
      pb.ioDstVRefNum = dstdir.vRefNum;
      pb.ioNewDirID = dstdir.parID;
      pb.ioCopyName = dst.name;
    }
  }
  OSErr err = PBHCopyFileSync(&pb);
  if (err != dupFNErr) return err;
  FSSpec temp = dstdir;
  for (int attempt = 0; attempt < 100; attempt++) {
    char tname[64];
    std::snprintf(tname, sizeof tname, ".kel-copy-%u", ++state().copycounter);
    tb_cstr_to_pstr(tname, temp.name);
    pb.ioCopyName = temp.name;
    err = PBHCopyFileSync(&pb);
    if (err == dupFNErr) continue;
    if (err) return err;
    err = tb_fsp_replace(&temp, &dst);
    if (err) FSpDelete(&temp);
    return err;
  }
  return dupFNErr;
}

// A copy of a file in the runtime's own temporary folder (private to this process, so its
// names cannot be planted), deleted at quit.
short path_copytotempfile(short path, const char *name, short *outpath, char *outname) {
  FileOpsState &s = state();
  if (outname) outname[0] = 0;
  if (outpath) *outpath = 0;
  char native[KEL_MAX_PATH];
  if (sysfolders_privatetemp(native, sizeof native)) return -1;
  short tempid;
  char unused[KEL_MAX_FILENAME];
  if (path_fromnativefolder(native, &tempid, unused)) return -1;
  if (outpath) *outpath = tempid;
  if (!name) return -1;
  // The suffix of the file itself, not of a folder on the way to it.
  const char *leaf = name;
  for (const char *c = name; *c; c++)
    if (*c == '/' || *c == ':' || *c == '\\') leaf = c + 1;
  const char *dot = std::strrchr(leaf, '.');
  t_sysfile *in = nullptr, *out = nullptr;
  if (path_opensysfile(name, path, &in, PATH_READ_PERM)) return -1;
  FSSpec spec;
  OSErr err = fnfErr;
  char tname[KEL_MAX_FILENAME];
  for (int attempt = 0; attempt < 100; attempt++) {
    s.tempcounter++;
    int n = std::snprintf(tname, sizeof tname, "u%03u%06u%s", (unsigned)(s.tempcounter * 7919u % 1000u),
                          (unsigned)(s.tempcounter % 1000000u), dot ? dot : "");
    if (n < 0 || n >= (int)sizeof tname) {
      err = bdNamErr;
      break;
    }
    if (path_tospec(tempid, tname, &spec)) break;
    err = FSpCreate(&spec, 0, 0, 0);  // fails on any existing name, a link included
    if (err != dupFNErr) break;
  }
  int16_t ref = 0;
  if (!err) err = FSpOpenDF(&spec, fsRdWrPerm, &ref);
  if (!err && !(out = sysfile_fromrefnum(ref))) {
    FSClose(ref);
    err = -1;
  }
  if (err) {
    sysfile_close(in);
    return -1;
  }
  err = (OSErr)sysfile_spoolcopy(in, out, 0);
  sysfile_close(in);
  if (OSErr cerr = (OSErr)sysfile_close(out); !err) err = cerr;
  if (err) {
    FSpDelete(&spec);
    return err;
  }
  s.tempcopies.push_back(TempCopy{tname, tempid});
  if (outname) std::strcpy(outname, tname);
  return 0;
}

void path_deletetempfiles(void) {
  FileOpsState &s = state();
  for (const auto &t : s.tempcopies) {
    FSSpec spec;
    if (spec_for(t.name.c_str(), t.path, &spec)) FSpDelete(&spec);
  }
  s.tempcopies.clear();
  sysfolders_removeprivatetemp(1);
}

short path_opensysfile(const char *name, short path, t_sysfile **f, short perm) {
  if (!f) return -1;
  *f = nullptr;
  if (path > 0) return xpcoll_openentry(name, path, f);
  char native[KEL_MAX_PATH];
  short err = path_topotentialname(path, name, native, 1);
  if (err) return err;
  FSSpec spec;
  if (ASI_FullPathToFSSpec(native, &spec) != noErr) return -1;
  SignedByte p = perm == PATH_WRITE_PERM ? fsWrPerm : perm == PATH_RW_PERM ? fsRdWrPerm : fsRdPerm;
  int16_t ref = 0;
  OSErr oerr = FSpOpenDF(&spec, p, &ref);
  if (oerr) return oerr;
  if (!(*f = sysfile_fromrefnum(ref))) {
    FSClose(ref);
    return -1;
  }
  return 0;
}

short path_createsysfile(const char *name, short path, t_fourcc, t_sysfile **f) {
  if (!f) return -1;
  *f = nullptr;
  FSSpec spec;
  if (!spec_for(name, path, &spec)) return -1;
  int16_t ref = 0;
  OSErr err = open_always(&spec, &ref);
  if (err) return err;
  if (!(*f = sysfile_fromrefnum(ref))) {
    FSClose(ref);
    return -1;
  }
  return 0;
}

short path_createressysfile(const char *, short, t_fourcc, t_sysfile **f) {
  if (f) *f = nullptr;
  return -1;
}

short path_openressysfile(const char *, short, t_sysfile **f, short) {
  if (f) *f = nullptr;
  return -1;
}

short path_infoforopensysfile(t_sysfile *, short *, char *) { return -1; }

short path_deletefile(const char *name, short path) {
  FSSpec spec;
  if (!spec_for(name, path, &spec)) return -1;
  return FSpDelete(&spec);
}

short path_getmoddate(short path, uint32_t *date) {
  FSSpec spec;
  if (!spec_for(nullptr, path, &spec)) return -1;
  CInfoPBRec pb;
  Str255 stored;
  OSErr err = tb_fsp_catinfo(&spec, &pb, stored);
  if (!err && date) *date = pb.ioFlMdDat;
  return err;
}

short path_getfilemoddate(const char *name, short path, uint32_t *date) {
  FSSpec spec;
  if (!spec_for(name, path, &spec)) return -1;
  CInfoPBRec pb;
  Str255 stored;
  OSErr err = tb_fsp_catinfo(&spec, &pb, stored);
  if (!err && date) *date = pb.ioFlMdDat;
  return err;
}

// Positive ids are open collectives here, not resource files: iterating one is refused
// (a collective's entries are reached by name).
void *path_openfolder(short path) {
  if (path > 0) return nullptr;
  FSSpec spec;
  if (!spec_for(nullptr, path, &spec)) return nullptr;
  auto *it = new FolderIterator{spec.vRefNum, spec.parID, 1, 0, {0}};
  return it;
}

short path_foldernextfile(void *folder, t_fourcc *type, char *name) {
  auto *it = static_cast<FolderIterator *>(folder);
  if (!it || it->index > 32767) return 0;
  CInfoPBRec pb{};
  pb.ioNamePtr = it->name;
  pb.ioVRefNum = it->vRefNum;
  pb.ioDirID = it->dirID;
  pb.ioFDirIndex = (int16_t)it->index;
  if (PBGetCatInfoSync(&pb) != noErr) return 0;
  it->index++;
  char cname[KEL_MAX_FILENAME];
  tb_pstr_to_cstr(it->name, cname);
  t_fourcc t = 0;
  if (pb.ioFlAttrib & kioFlAttribDirMask) {
    t = FILETYPE_FOLDER;
    it->folders++;
  } else {
    fileformat_typefromsuffix(cname, &t);
  }
  if (type) *type = t;
  if (name) std::strcpy(name, cname);
  return 1;
}

short path_foldergetspec(void *folder, FSSpec *spec, short resolve) {
  auto *it = static_cast<FolderIterator *>(folder);
  if (!it || !spec) return -1;
  spec->vRefNum = it->vRefNum;
  spec->parID = it->dirID;
  std::memcpy(spec->name, it->name, (size_t)it->name[0] + 1);
  if (!resolve) return 0;
  Boolean isfolder, aliased;
  return ResolveAliasFile(spec, 1, &isfolder, &aliased);
}

void path_closefolder(void *folder) { delete static_cast<FolderIterator *>(folder); }

// Replaces a document by the finished file beside it. The old document is replaced in one
// step (a rename), never truncated and copied into: a failure leaves it whole, and a failure
// is never reported as success. The source file is kept, as callers expect: it is copied
// first to a temporary name in the same folder, and that copy is renamed over the document.
short path_renamebycopy(const char *srcname, const char *dstname, short path, t_fourcc type) {
  if (!srcname || !dstname) return -1;
  if (!std::strcmp(srcname, dstname)) return 0;
  FSSpec src;
  int16_t ref = 0;
  OSErr err = spec_for(srcname, path, &src) ? FSpOpenDF(&src, fsRdPerm, &ref) : (OSErr)-1;
  if (err) {
    error("%s: error %d renaming file", srcname, err);
    return err;
  }
  FSClose(ref);
  err = path_copyfile(path, srcname, path, dstname);
  if (err) {
    // With the source readable, what fails is making the destination, unless the data did
    // not fit on the way.
    if (err == dskFulErr || err == ioErr)
      error("%s: error %d renaming file", srcname, err);
    else
      error("%s: error %d creating file", dstname, err);
    return err;
  }
  char name[KEL_MAX_FILENAME];
  if (std::strlen(dstname) >= sizeof name) return -1;
  std::strcpy(name, dstname);
  t_fileinfo info;
  err = path_extendedfileinfo(name, path, &info, nullptr, 0, 0);
  if (err) return err;
  info.type = type;
  return path_setfileinfo(name, path, &info);
}

short path_writereplacing(const char *name, short path, t_fourcc type, const void *data, t_atom_long size,
                          short keepinfo, short *created) {
  *created = 0;
  FSSpec target;
  if (path_tospec(path, name, &target)) return -1;
  FInfo old;
  bool existed = keepinfo && FSpGetFInfo(&target, &old) == noErr;
  char tname[64];
  short ref = 0;
  OSErr err = noErr;
  for (int attempt = 0; attempt < 100; attempt++) {
    std::snprintf(tname, sizeof tname, ".kel-save-%d-%u", (int)platsys_process_self(), ++save_counter);
    FSSpec probe;
    if (!path_tospec(path, tname, &probe)) {
      FInfo fi;
      if (FSpGetFInfo(&probe, &fi) == noErr) continue;
    }
    err = path_createfile(tname, path, type, &ref);
    break;
  }
  if (err || !ref) return err ? err : -1;
  *created = 1;
  FSSpec temp;
  path_tospec(path, tname, &temp);
  int32_t count = size;
  err = FSWrite(ref, &count, data);
  if (!err && count != size) err = -1;
  if (!err) err = SetEOF(ref, size);
  OSErr cerr = FSClose(ref);
  if (!err) err = cerr;
  if (!err) {
    // A file that existed keeps its type and creator.
    if (existed) FSpSetFInfo(&temp, &old);
    err = tb_fsp_replace(&temp, &target);
  }
  if (err) FSpDelete(&temp);
  return err;
}

}  // extern "C"
