// File Manager over POSIX: directory ids, catalog look-ups and their order, aliases as links,
// open files, creating, copying, dates and the errno table.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "toolbox/files.h"

namespace {

std::string cstr(ConstStr255Param p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

void pstr(const std::string &s, Str255 out) { ASSERT_EQ(tb_cstr_to_pstr(s.c_str(), out), noErr); }

int32_t dir_id(const std::string &path) {
  int16_t vol = 0;
  int32_t id = 0;
  EXPECT_EQ(ASI_DirIDFromPath(path.c_str(), &vol, &id), noErr) << path;
  EXPECT_EQ(vol, kTbRootVRefNum);
  return id;
}

// The entries of a folder in catalog index order, as "name" or "name/" for folders.
std::vector<std::string> listing(int32_t dir) {
  std::vector<std::string> out;
  for (int16_t i = 1;; i++) {
    Str255 name;
    CInfoPBRec pb{};
    pb.ioNamePtr = name;
    pb.ioDirID = dir;
    pb.ioFDirIndex = i;
    OSErr err = PBGetCatInfoSync(&pb);
    if (err) {
      EXPECT_EQ(err, fnfErr);
      break;
    }
    out.push_back(cstr(name) + ((pb.ioFlAttrib & kioFlAttribDirMask) ? "/" : ""));
  }
  return out;
}

TEST(FileManager, FoldersKeepOneDirectoryIdWhateverTheSpelling) {
  TempFolder t;
  t.mkdir("a/b");
  t.link(t / "a", "alink");
  int32_t b = dir_id(t / "a/b");
  EXPECT_GE(b, 3);
  EXPECT_EQ(dir_id(t / "a/b/"), b);
  EXPECT_EQ(dir_id(t / "a/./b//"), b);
  EXPECT_EQ(dir_id(t / "alink/b"), b);  // through a link: the same folder
  EXPECT_EQ(dir_id(t / "a/b/../b"), b);
  EXPECT_EQ(dir_id("/"), fsRtDirID);
  EXPECT_NE(dir_id(t / "a"), b);

  char back[4096];
  FSSpec folder{kTbRootVRefNum, b, {0}};
  ASSERT_EQ(ASI_HFSpec(&folder, back, sizeof back), noErr);
  EXPECT_EQ(std::string(back), t / "a/b");

  int16_t vol;
  int32_t id;
  EXPECT_EQ(ASI_DirIDFromPath((t / "missing").c_str(), &vol, &id), fnfErr);
  t.write("file", "x");
  EXPECT_EQ(ASI_DirIDFromPath((t / "file").c_str(), &vol, &id), dirNFErr);
  EXPECT_EQ(ASI_DirIDFromPath("C:/x", &vol, &id), nsvErr);
}

TEST(FileManager, FullPathsBecomeSpecsInTheirFolder) {
  TempFolder t;
  t.mkdir("d");
  t.write("d/f.txt", "hello");
  int32_t d = dir_id(t / "d");
  FSSpec spec;
  ASSERT_EQ(ASI_FullPathToFSSpec((t / "d/f.txt").c_str(), &spec), noErr);
  EXPECT_EQ(spec.parID, d);
  EXPECT_EQ(cstr(spec.name), "f.txt");
  // A missing file in an existing folder: the file spec is made and fnfErr says it is missing.
  EXPECT_EQ(ASI_FullPathToFSSpec((t / "d/new.txt").c_str(), &spec), fnfErr);
  EXPECT_EQ(spec.parID, d);
  EXPECT_EQ(cstr(spec.name), "new.txt");
  // A trailing separator names the folder itself.
  ASSERT_EQ(ASI_FullPathToFSSpec((t / "d/").c_str(), &spec), noErr);
  EXPECT_EQ(spec.parID, d);
  EXPECT_EQ(spec.name[0], 0);
  EXPECT_EQ(ASI_FullPathToFSSpec((t / "nofolder/x").c_str(), &spec), dirNFErr);
  EXPECT_EQ(ASI_FullPathToFSSpec("relative/x", &spec), nsvErr);
  std::string longname(256, 'n');
  EXPECT_EQ(ASI_FullPathToFSSpec((t / longname).c_str(), &spec), bdNamErr);
  Str255 out;
  EXPECT_EQ(tb_cstr_to_pstr(longname.c_str(), out), bdNamErr);
  EXPECT_EQ(out[0], 0);
}

TEST(FileManager, NamesMatchExactlyFirstThenUniquelyIgnoringCase) {
  TempFolder t;
  t.mkdir("Patches");
  t.write("Patches/Foo.pat", "1");
  t.write("Patches/dup.txt", "1");
  t.write("Patches/DUP.txt", "2");
  int32_t d = dir_id(t / "Patches");
  FSSpec spec;
  Str255 name;
  pstr("FOO.PAT", name);
  EXPECT_EQ(FSMakeFSSpec(kTbRootVRefNum, d, name, &spec), noErr);
  EXPECT_EQ(cstr(spec.name), "Foo.pat");  // the stored spelling
  pstr("Dup.txt", name);
  EXPECT_EQ(FSMakeFSSpec(kTbRootVRefNum, d, name, &spec), fnfErr);  // two matches: none
  pstr("DUP.txt", name);
  ASSERT_EQ(FSMakeFSSpec(kTbRootVRefNum, d, name, &spec), noErr);
  int16_t ref;
  ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
  char c = 0;
  int32_t n = 1;
  EXPECT_EQ(FSRead(ref, &n, &c), noErr);
  EXPECT_EQ(c, '2');  // the exact name wins over its case-twin
  FSClose(ref);
  // Folder components of a full path are matched the same way.
  EXPECT_EQ(ASI_FullPathToFSSpec((t / "patches/foo.pat").c_str(), &spec), noErr);
  EXPECT_EQ(spec.parID, d);
  EXPECT_EQ(cstr(spec.name), "Foo.pat");
}

// A name looked up ignoring case in a folder left unchanged for a while, then missed, is found
// once a file of that name is made; and an entry renamed there is found under its new name even
// when the folder's modification time is set back to what it was.
TEST(FileManager, NamesIgnoringCaseFollowChangesToALongUnchangedFolder) {
  TempFolder t;
  t.mkdir("Old");
  t.write("Old/Keep.txt", "1");
  const std::string old = t / "Old";
  // Folders changed within the last second or two are read anew at every look-up; this one
  // must be older than that.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  struct stat st;
  ASSERT_EQ(stat(old.c_str(), &st), 0);
  const struct timespec past[2] = {st.st_atim, st.st_mtim};
  const int32_t d = dir_id(old);
  auto find = [&](const char *wanted) {
    FSSpec spec;
    Str255 name;
    pstr(wanted, name);
    return FSMakeFSSpec(kTbRootVRefNum, d, name, &spec) == noErr ? cstr(spec.name) : std::string();
  };
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(find("NEW.TXT"), "");
    EXPECT_EQ(find("keep.TXT"), "Keep.txt");
  }
  t.write("Old/New.txt", "2");
  EXPECT_EQ(find("NEW.TXT"), "New.txt");
  ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), past, 0), 0);
  EXPECT_EQ(find("NEW.TXT"), "New.txt");
  ASSERT_EQ(std::rename((t / "Old/New.txt").c_str(), (t / "Old/Newer.txt").c_str()), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), past, 0), 0);
  EXPECT_EQ(find("NEW.TXT"), "");
  EXPECT_EQ(find("NEWER.txt"), "Newer.txt");
}

// Names in file specs are the system's text (Mac Roman); names on disk are UTF-8. A Mac Roman name
// finds its UTF-8 file, accented letters fold in the case-insensitive match, and a name on
// disk outside Mac Roman is listed with a stand-in that opens nothing.
TEST(FileManager, NamesAreMacRomanInSpecsAndUtf8OnDisk) {
  TempFolder t;
  t.mkdir("na\xC3\xAFve");                  // naive with i-diaeresis
  t.write("na\xC3\xAFve/caf\xC3\xA9.pat", "1");  // cafe with e-acute
  t.write("na\xC3\xAFve/\xE6\x97\xA5.txt", "2");  // a CJK character: no Mac Roman form
  int32_t d = dir_id(t / "na\x95ve");  // full names are Mac Roman too
  struct Case {
    const char *name;  // Mac Roman
    OSErr expected;
    const char *stored;
  } cases[] = {
      {"caf\x8E.pat", noErr, "caf\x8E.pat"},
      {"CAF\x83.PAT", noErr, "caf\x8E.pat"},  // E-acute folds to e-acute
      {"cafe.pat", fnfErr, nullptr},           // an accent is part of the name
      {"?.txt", fnfErr, nullptr},              // the stand-in opens nothing
  };
  for (const auto &c : cases) {
    Str255 name;
    pstr(c.name, name);
    FSSpec spec;
    EXPECT_EQ(FSMakeFSSpec(kTbRootVRefNum, d, name, &spec), c.expected) << c.name;
    if (c.stored) {
      EXPECT_EQ(cstr(spec.name), c.stored) << c.name;
    }
  }
  EXPECT_EQ(listing(d), (std::vector<std::string>{"caf\x8E.pat", "?.txt"}));  // in the order of the names on disk

  FSSpec spec;
  ASSERT_EQ(ASI_FullPathToFSSpec((t.path() + "/na\x95ve/CAF\x83.pat").c_str(), &spec), noErr);
  EXPECT_EQ(cstr(spec.name), "caf\x8E.pat");
  char full[1024];
  ASSERT_EQ(ASI_HFSpec(&spec, full, sizeof full), noErr);
  EXPECT_EQ(std::string(full), t.path() + "/na\x95ve/caf\x8E.pat");
  pstr("cr\x8E\x8E.txt", spec.name);  // made under its UTF-8 name
  ASSERT_EQ(FSpCreate(&spec, 0, 0, 0), noErr);
  struct stat st;
  EXPECT_EQ(stat((t / "na\xC3\xAFve/cr\xC3\xA9\xC3\xA9.txt").c_str(), &st), 0);
}

TEST(FileManager, CatalogByIndexIsSortedAndStable) {
  TempFolder t;
  for (const char *n : {"b", "A", "a", "C", "_x", "B10", "B9"}) t.write(n, "");
  t.mkdir("sub");
  int32_t d = dir_id(t.path());
  std::vector<std::string> expected = {"_x", "A", "a", "b", "B10", "B9", "C", "sub/"};
  EXPECT_EQ(listing(d), expected);
  EXPECT_EQ(listing(d), expected);

  // Catalog information by name: folders give their own id, links are aliases.
  t.link(t / "b", "blink");
  Str255 name;
  CInfoPBRec pb{};
  pb.ioNamePtr = name;
  pb.ioDirID = d;
  pstr("sub", name);
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_TRUE(pb.ioFlAttrib & kioFlAttribDirMask);
  EXPECT_EQ(pb.ioDrDirID, dir_id(t / "sub"));
  pstr("blink", name);
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_FALSE(pb.ioFlAttrib & kioFlAttribDirMask);
  EXPECT_EQ(pb.ioFlFndrInfo.fdFlags & kIsAlias, kIsAlias);
  pstr("nothing", name);
  EXPECT_EQ(PBGetCatInfoSync(&pb), fnfErr);
  // Index -1: the folder itself.
  pb.ioFDirIndex = -1;
  pb.ioDirID = dir_id(t / "sub");
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(cstr(name), "sub");
  EXPECT_EQ(pb.ioFlParID, d);
  // Index 0 with an empty name: the folder itself too, in its own parent, never its own parent.
  for (bool nullname : {false, true}) {
    CInfoPBRec self{};
    name[0] = 0;
    self.ioNamePtr = nullname ? nullptr : name;
    self.ioDirID = dir_id(t / "sub");
    ASSERT_EQ(PBGetCatInfoSync(&self), noErr);
    EXPECT_TRUE(self.ioFlAttrib & kioFlAttribDirMask);
    EXPECT_EQ(self.ioDrDirID, dir_id(t / "sub"));
    EXPECT_EQ(self.ioFlParID, d) << nullname;
  }
}

// A walk that looks only for folders and links reads a folder by index in the same order and
// finds the same folders (with their ids) and links as the full catalog call; plain files come
// without their type and creator.
TEST(FileManager, CatalogKindsByIndexFindFoldersAndLinksLikeTheFullCall) {
  TempFolder t;
  t.write("typed.pat", "");
  t.write("plain", "");
  t.mkdir("Sub");
  t.link(t / "Sub", "sublink");
  t.link(t / "gone", "dangling");
  const int32_t d = dir_id(t.path());
  FSSpec spec;
  Str255 name;
  pstr("typed.pat", name);
  ASSERT_EQ(FSMakeFSSpec(kTbRootVRefNum, d, name, &spec), noErr);
  FInfo info{};
  info.fdType = 0x54455854;  // 'TEXT'
  info.fdCreator = 0x6B656C32;
  ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
  struct Seen {
    std::string name;
    bool folder;
    int32_t dirID;
    bool alias;
    OSType type;
  };
  auto walk = [&](OSErr (*call)(CInfoPBRec *)) {
    std::vector<Seen> out;
    for (int16_t i = 1;; i++) {
      Str255 entry;
      CInfoPBRec pb{};
      pb.ioNamePtr = entry;
      pb.ioDirID = d;
      pb.ioFDirIndex = i;
      if (OSErr err = call(&pb)) {
        EXPECT_EQ(err, fnfErr);
        break;
      }
      EXPECT_EQ(pb.ioFlParID, d);
      out.push_back({cstr(entry), (pb.ioFlAttrib & kioFlAttribDirMask) != 0, pb.ioDrDirID,
                     (pb.ioFlFndrInfo.fdFlags & kIsAlias) != 0, pb.ioFlFndrInfo.fdType});
    }
    return out;
  };
  const std::vector<Seen> full = walk(PBGetCatInfoSync), kinds = walk(tb_catinfo_kind);
  ASSERT_EQ(full.size(), 5u);
  ASSERT_EQ(kinds.size(), full.size());
  for (size_t i = 0; i < full.size(); i++) {
    SCOPED_TRACE(full[i].name);
    EXPECT_EQ(kinds[i].name, full[i].name);
    EXPECT_EQ(kinds[i].folder, full[i].folder);
    EXPECT_EQ(kinds[i].dirID, full[i].dirID);
    EXPECT_EQ(kinds[i].alias, full[i].alias);
    EXPECT_EQ(kinds[i].type, 0u);
  }
  const std::vector<std::string> order = {"dangling", "plain", "Sub", "sublink", "typed.pat"};
  for (size_t i = 0; i < order.size(); i++) EXPECT_EQ(full[i].name, order[i]);
  EXPECT_TRUE(full[2].folder);
  EXPECT_EQ(full[2].dirID, dir_id(t / "Sub"));
  EXPECT_TRUE(full[0].alias && full[3].alias);
  EXPECT_FALSE(full[1].folder || full[1].alias || full[4].folder || full[4].alias);
}

// Entries removed while a folder is read by index are passed over: the reading goes on with
// the ones after them instead of ending there.
TEST(FileManager, CatalogByIndexPassesOverEntriesGoneMeanwhile) {
  TempFolder t;
  for (const char *n : {"a", "b", "c", "d", "e"}) t.write(n, "");
  int32_t d = dir_id(t.path());
  std::vector<std::string> seen;
  for (int16_t i = 1;; i++) {
    Str255 name;
    CInfoPBRec pb{};
    pb.ioNamePtr = name;
    pb.ioDirID = d;
    pb.ioFDirIndex = i;
    OSErr err = PBGetCatInfoSync(&pb);
    if (err) {
      EXPECT_EQ(err, fnfErr);
      break;
    }
    seen.push_back(cstr(name));
    if (seen.back() == "a") {
      std::remove((t / "b").c_str());
      std::remove((t / "c").c_str());
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "d", "e"}));
  EXPECT_EQ(listing(d), (std::vector<std::string>{"a", "d", "e"}));
}

TEST(FileManager, AliasesResolveToTheEndOfTheirChain) {
  TempFolder t;
  t.mkdir("real");
  t.write("real/t.pat", "x");
  t.link(t / "real/t.pat", "one");
  t.link(t / "one", "two");
  t.link(t / "real", "folderlink");
  t.link(t / "gone", "dangling");
  t.link(t / "loop2", "loop1");
  t.link(t / "loop1", "loop2");
  int32_t d = dir_id(t.path());
  struct Case {
    const char *name;
    OSErr err;
    bool aliased, folder;
    const char *target;
  } cases[] = {
      {"two", noErr, true, false, "t.pat"},
      {"one", noErr, true, false, "t.pat"},
      {"folderlink", noErr, true, true, "real"},
      {"real", noErr, false, true, "real"},
      {"dangling", fnfErr, false, false, nullptr},
      {"loop1", fnfErr, false, false, nullptr},
  };
  for (const auto &c : cases) {
    FSSpec spec;
    Str255 name;
    pstr(c.name, name);
    FSMakeFSSpec(kTbRootVRefNum, d, name, &spec);
    Boolean folder = 9, aliased = 9;
    EXPECT_EQ(ResolveAliasFile(&spec, 1, &folder, &aliased), c.err) << c.name;
    if (c.err) continue;
    EXPECT_EQ(aliased, c.aliased) << c.name;
    EXPECT_EQ(folder, c.folder) << c.name;
    EXPECT_EQ(cstr(spec.name), c.target) << c.name;
  }
}

TEST(FileManager, OpenReadWriteAndPosition) {
  TempFolder t;
  t.write("f", "0123456789");
  FSSpec spec;
  ASSERT_EQ(ASI_FullPathToFSSpec((t / "f").c_str(), &spec), noErr);
  int16_t ref;
  ASSERT_EQ(FSpOpenDF(&spec, fsCurPerm, &ref), noErr);
  char buf[32] = {0};
  int32_t n = 4;
  EXPECT_EQ(FSRead(ref, &n, buf), noErr);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(SetFPos(ref, fsFromLEOF, -2), noErr);
  n = 10;
  EXPECT_EQ(FSRead(ref, &n, buf), eofErr);  // fewer than asked: the end
  EXPECT_EQ(n, 2);
  EXPECT_EQ(SetFPos(ref, fsFromStart, -1), posErr);
  EXPECT_EQ(SetFPos(ref, fsFromStart, 2), noErr);
  n = 3;
  EXPECT_EQ(FSWrite(ref, &n, "abc"), noErr);
  int32_t pos = 0, eof = 0;
  EXPECT_EQ(GetFPos(ref, &pos), noErr);
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(SetEOF(ref, 6), noErr);
  EXPECT_EQ(GetEOF(ref, &eof), noErr);
  EXPECT_EQ(eof, 6);
  EXPECT_EQ(FSClose(ref), noErr);
  EXPECT_EQ(t.read("f"), "01abc5");
  EXPECT_EQ(FSClose(ref), rfNumErr);
  EXPECT_EQ(FSRead(ref, &n, buf), rfNumErr);
  EXPECT_EQ(FSRead(0, &n, buf), rfNumErr);

  FSSpec folder;
  ASSERT_EQ(ASI_FullPathToFSSpec((t.path() + "/").c_str(), &folder), noErr);
  EXPECT_NE(FSpOpenDF(&folder, fsRdPerm, &ref), noErr);  // a folder is not a file
}

// Opening a named pipe never waits for the other end: a pipe met while looking at a
// folder's files (a name sniffed for its type) must not stop the program.
KEL_THREAD_TEST(FileManager, OpeningAPipeDoesNotWaitForAWriter) {
  TempFolder t;
  std::string fifo = t / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FSSpec spec;
  ASSERT_EQ(ASI_FullPathToFSSpec(fifo.c_str(), &spec), noErr);
  auto opened = std::async(std::launch::async, [&] {
    int16_t ref = 0;
    OSErr err = FSpOpenDF(&spec, fsRdPerm, &ref);
    char buf[4];
    int32_t n = 4;
    if (err == noErr) {
      EXPECT_EQ(FSRead(ref, &n, buf), eofErr);  // no writer: the end at once
      EXPECT_EQ(n, 0);
      FSClose(ref);
    }
    return err;
  });
  if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // let the waiting open go
    if (w >= 0) close(w);
    ADD_FAILURE() << "opening the pipe waited for a writer";
    opened.wait();
    return;
  }
  EXPECT_EQ(opened.get(), noErr);

  // Nor does copying one: a pipe is no file to copy.
  auto copied = std::async(std::launch::async, [&] {
    Str255 name;
    pstr("pipe", name);
    HParamBlockRec pb{};
    pb.ioNamePtr = name;
    pb.ioDirID = spec.parID;
    pb.ioNewDirID = spec.parID;
    Str255 copyname;
    pstr("copy", copyname);
    pb.ioCopyName = copyname;
    return PBHCopyFileSync(&pb);
  });
  if (copied.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) close(w);
    ADD_FAILURE() << "copying the pipe waited for a writer";
    copied.wait();
    return;
  }
  EXPECT_EQ(copied.get(), fnfErr);
  EXPECT_FALSE(t.exists("copy"));
}

TEST(FileManager, CreateDeleteAndCopy) {
  TempFolder t;
  t.mkdir("to");
  int32_t d = dir_id(t.path()), to = dir_id(t / "to");
  FSSpec spec{kTbRootVRefNum, d, {0}};
  pstr("new.txt", spec.name);
  EXPECT_EQ(FSpCreate(&spec, TB_FOURCC('k', 'e', 'l', '2'), TB_FOURCC('T', 'E', 'X', 'T'), 0), noErr);
  EXPECT_TRUE(t.exists("new.txt"));
  EXPECT_EQ(FSpCreate(&spec, 0, 0, 0), dupFNErr);
  FSSpec dir{kTbRootVRefNum, d, {0}};
  pstr("sub", dir.name);
  int32_t made = 0;
  EXPECT_EQ(FSpDirCreate(&dir, 0, &made), noErr);
  EXPECT_EQ(made, dir_id(t / "sub"));
  EXPECT_EQ(FSpDirCreate(&dir, 0, &made), dupFNErr);
  EXPECT_EQ(FSpDirCreate(&spec, 0, &made), dupFNErr);  // a file is in the way: it stays
  EXPECT_TRUE(t.exists("new.txt"));

  t.write("src.bin", std::string("a\0b", 3));
  Str255 src, copyname;
  pstr("src.bin", src);
  pstr("copy.bin", copyname);
  HParamBlockRec pb{};
  pb.ioNamePtr = src;
  pb.ioDirID = d;
  pb.ioNewDirID = to;
  pb.ioCopyName = copyname;
  EXPECT_EQ(PBHCopyFileSync(&pb), noErr);
  EXPECT_EQ(t.read("to/copy.bin"), std::string("a\0b", 3));
  EXPECT_EQ(PBHCopyFileSync(&pb), dupFNErr);
  pb.ioCopyName = nullptr;
  EXPECT_EQ(PBHCopyFileSync(&pb), noErr);
  EXPECT_TRUE(t.exists("to/src.bin"));

  FSSpec victim{kTbRootVRefNum, to, {0}};
  pstr("copy.bin", victim.name);
  EXPECT_EQ(FSpDelete(&victim), noErr);
  EXPECT_FALSE(t.exists("to/copy.bin"));
  EXPECT_EQ(FSpDelete(&victim), fnfErr);
  t.write("sub/keep", "");
  EXPECT_EQ(FSpDelete(&dir), fBsyErr);  // a folder with something in it stays
}

TEST(FileManager, DatesAreToolboxSecondsInLocalTime) {
  const char *old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(tb_seconds_from_time(0), 2082844800u);
  EXPECT_EQ(tb_seconds_from_time(86400), 2082844800u + 86400u);
  setenv("TZ", "UTC-2", 1);  // two hours east of UTC
  tzset();
  EXPECT_EQ(tb_seconds_from_time(0), 2082844800u + 7200u);
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  TempFolder t;
  t.write("f", "x");
  HParamBlockRec pb{};
  Str255 name;
  pstr("f", name);
  pb.ioNamePtr = name;
  pb.ioDirID = dir_id(t.path());
  ASSERT_EQ(PBHGetFInfoSync(&pb), noErr);
  uint32_t now = tb_seconds_from_time(time(nullptr));
  EXPECT_LE(pb.ioFlMdDat, now);
  EXPECT_GE(pb.ioFlMdDat + 2, now) << "modified just now";
  pb.ioFlMdDat = tb_seconds_from_time(1000000000);
  ASSERT_EQ(PBHSetFInfoSync(&pb), noErr);
  HParamBlockRec again = pb;
  again.ioFlMdDat = 0;
  ASSERT_EQ(PBHGetFInfoSync(&again), noErr);
  EXPECT_EQ(again.ioFlMdDat, tb_seconds_from_time(1000000000));
}

// A date set while the clock is on one side of a daylight-saving change and naming a day on
// the other side reads back unchanged: each date converts with its own offset, not today's.
TEST(FileManager, DatesSetAcrossDaylightSavingReadBackUnchanged) {
  const char *old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  TempFolder t;
  t.write("f", "x");
  HParamBlockRec pb{};
  Str255 name;
  pstr("f", name);
  pb.ioNamePtr = name;
  pb.ioDirID = dir_id(t.path());
  ASSERT_EQ(PBHGetFInfoSync(&pb), noErr);
  // One day in summer time, one in winter time: whichever today is, one is on the other side.
  for (time_t when : {(time_t)1000000000 /* September */, (time_t)1010000000 /* January */}) {
    pb.ioFlMdDat = tb_seconds_from_time(when);
    ASSERT_EQ(PBHSetFInfoSync(&pb), noErr);
    HParamBlockRec again = pb;
    again.ioFlMdDat = 0;
    ASSERT_EQ(PBHGetFInfoSync(&again), noErr);
    EXPECT_EQ(again.ioFlMdDat, tb_seconds_from_time(when)) << when;
  }
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(FileManager, OneTableFromErrnoToErrorCodes) {
  struct {
    int err;
    OSErr code;
  } table[] = {{0, noErr},          {ENOENT, fnfErr},     {ENOTDIR, dirNFErr},   {EEXIST, dupFNErr},
               {EACCES, permErr},   {EPERM, permErr},     {EROFS, wPrErr},       {ENOSPC, dskFulErr},
               {EMFILE, tmfoErr},   {ENFILE, tmfoErr},    {EBADF, rfNumErr},     {ENAMETOOLONG, bdNamErr},
               {ENOTEMPTY, fBsyErr}, {EIO, ioErr},        {EXDEV, ioErr}};
  for (const auto &row : table) EXPECT_EQ(tb_oserr_from_errno(row.err), row.code) << row.err;
}

}  // namespace
