// File handles: memory blocks, windows on disk files, positioning, text with line-break
// conversion, copying and closing.
#include <unistd.h>

#include <cstring>
#include <string>

#include "app_fixture.h"
#include "kel/kel_sysmem.h"
#include "toolbox/memory.h"

namespace {

class Sysfile : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    folder = folder_id(tmp.path());
  }
  t_sysfile *open(const std::string &name, short perm = PATH_RW_PERM) {
    t_sysfile *f = nullptr;
    EXPECT_EQ(path_opensysfile(name.c_str(), folder, &f, perm), 0) << name;
    return f;
  }
  t_sysfile *memory(const std::string &bytes, Handle *h) {
    *h = NewHandle((Size)bytes.size());
    std::memcpy(**h, bytes.data(), bytes.size());
    t_sysfile *f = nullptr;
    EXPECT_EQ(sysfile_openhandle(*h, 0, &f), 0);
    return f;
  }
  static std::string text_of(Handle h) { return std::string(*h, (size_t)GetHandleSize(h)); }
  short folder = 0;
};

TEST_F(Sysfile, MemoryReadsStopAtTheEnd) {
  Handle h;
  t_sysfile *f = memory("0123456789", &h);
  char buf[100];
  EXPECT_EQ(sysfile_setpos(f, SYSFILE_FROMSTART, 4), 0);
  t_atom_long n = 100;
  EXPECT_EQ(sysfile_read(f, &n, buf), 0);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(std::string(buf, 6), "456789");
  t_atom_long pos;
  sysfile_getpos(f, &pos);
  EXPECT_EQ(pos, 10);
  n = 100;
  EXPECT_EQ(sysfile_read(f, &n, buf), 0);
  EXPECT_EQ(n, 0);
  n = 1;
  EXPECT_EQ(sysfile_write(f, &n, "x"), rfNumErr);  // memory cannot be written
  EXPECT_EQ(sysfile_seteof(f, 11), -1);             // beyond the block
  EXPECT_EQ(sysfile_seteof(f, 3), 0);
  sysfile_getpos(f, &pos);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(sysfile_close(f), 0);
  EXPECT_TRUE(tb_handle_isvalid(h));  // the caller's handle stays
  DisposeHandle(h);
}

TEST_F(Sysfile, PositioningModesOfMemoryAndWindows) {
  Handle h;
  t_sysfile *f = memory("0123456789", &h);
  struct {
    long mode, offset, expected;
  } cases[] = {{2, -5, 5}, {2, 3, 10}, {2, -50, 0}, {1, 20, 10}, {1, -3, 0}, {1, 4, 4}, {3, 3, 7}, {3, -100, 0},
               {7, 5, 0}};
  for (const auto &c : cases) {
    sysfile_setpos(f, c.mode, c.offset);
    t_atom_long pos;
    sysfile_getpos(f, &pos);
    EXPECT_EQ(pos, c.expected) << c.mode << " " << c.offset;
  }
  sysfile_close(f);
  DisposeHandle(h);

  // A window of 16 bytes at offset 100 of a file.
  std::string bytes(200, 'a');
  for (int i = 0; i < 200; i++) bytes[i] = (char)i;
  tmp.write("w.bin", bytes);
  t_sysfile *w = open("w.bin", PATH_READ_PERM);
  ASSERT_EQ(sysfile_setwindow(w, 100, 16), 0);
  t_atom_long len, pos, n = 4;
  sysfile_geteof(w, &len);
  EXPECT_EQ(len, 16);
  unsigned char buf[64];
  EXPECT_EQ(sysfile_read(w, &n, buf), 0);
  EXPECT_EQ(buf[0], 100);
  EXPECT_EQ(sysfile_setpos(w, SYSFILE_FROMSTART, 20), 0);
  sysfile_getpos(w, &pos);
  EXPECT_EQ(pos, 16);
  n = 10;
  EXPECT_EQ(sysfile_read(w, &n, buf), eofErr);
  EXPECT_EQ(n, 0);
  sysfile_setpos(w, SYSFILE_FROMMARK, -4);  // at the window's end: no move
  sysfile_getpos(w, &pos);
  EXPECT_EQ(pos, 16);
  sysfile_setpos(w, SYSFILE_FROMLEOF, -4);
  n = 64;
  EXPECT_EQ(sysfile_read(w, &n, buf), 0);
  EXPECT_EQ(n, 4);  // never past the window
  EXPECT_EQ(buf[0], 112);
  EXPECT_EQ(sysfile_seteof(w, 0), -1);  // cutting the file under a window is refused
  sysfile_close(w);
  EXPECT_EQ(tmp.read("w.bin").size(), 200u);
}

TEST_F(Sysfile, DiskFilesReadWriteAndEnd) {
  tmp.write("d.txt", "hello world");
  t_sysfile *f = open("d.txt");
  t_atom_long len, n = 5;
  EXPECT_EQ(sysfile_geteof(f, &len), 0);
  EXPECT_EQ(len, 11);
  char buf[32];
  EXPECT_EQ(sysfile_read(f, &n, buf), 0);
  EXPECT_EQ(std::string(buf, 5), "hello");
  sysfile_setpos(f, SYSFILE_ATMARK, 3);  // mode 0 does nothing on a disk file
  t_atom_long pos;
  sysfile_getpos(f, &pos);
  EXPECT_EQ(pos, 5);
  sysfile_setpos(f, 9, 6);  // any other mode counts from the start
  n = 5;
  EXPECT_EQ(sysfile_write(f, &n, "WORLD"), 0);
  EXPECT_EQ(sysfile_seteof(f, 8), 0);
  sysfile_getpos(f, &pos);
  EXPECT_EQ(pos, 8);
  EXPECT_EQ(sysfile_close(f), 0);
  EXPECT_EQ(tmp.read("d.txt"), "hello WO");

  t_sysfile *r = open("d.txt", PATH_READ_PERM);
  n = 1;
  EXPECT_NE(sysfile_write(r, &n, "x"), 0);  // opened for reading only
  Handle h = nullptr;
  EXPECT_EQ(sysfile_readtohandle(r, &h), 0);
  EXPECT_EQ(text_of(h), "hello WO");
  DisposeHandle(h);
  sysfile_setpos(r, SYSFILE_FROMSTART, 0);
  char *p = nullptr;
  EXPECT_EQ(sysfile_readtoptr(r, &p), 0);
  EXPECT_EQ(std::string(p, 8), "hello WO");
  sysmem_freeptr(p);
  sysfile_close(r);
}

TEST_F(Sysfile, TextLineBreaks) {
  struct {
    long flags;
    const char *expected;
  } cases[] = {{8, "a\nb\nc\nd"}, {1, "a\r\nb\r\nc\r\nd"}, {2, "a\rb\rc\rd"}, {4, "a\r\nb\r\nc\r\nd"},
               {16, "a\r\nb\r\nc\r\nd"}, {0, "a\r\nb\rc\nd"}};
  tmp.write("t.txt", "a\r\nb\rc\nd");
  for (const auto &c : cases) {
    t_sysfile *f = open("t.txt", PATH_READ_PERM);
    Handle h = NewHandle(0);
    HLock(h);
    EXPECT_EQ(sysfile_readtextfile(f, h, 0, c.flags), 0);
    EXPECT_EQ(text_of(h), c.expected) << c.flags;
    EXPECT_NE(HGetState(h) & kHandleLockedBit, 0) << "the lock state is restored";
    HUnlock(h);
    DisposeHandle(h);
    sysfile_close(f);
  }
  // A CR ending one 1024-byte chunk and an LF starting the next: one break.
  std::string text(1023, 'x');
  text += "\r\nyz";
  tmp.write("chunk.txt", text);
  t_sysfile *f = open("chunk.txt", PATH_READ_PERM);
  Handle h = NewHandle(0);
  sysfile_readtextfile(f, h, 0, 8);
  EXPECT_EQ(text_of(h), std::string(1023, 'x') + "\nyz");
  sysfile_close(f);
  // Writing "x\n" with CR LF over a longer file leaves just the new text.
  tmp.write("w.txt", std::string(100, 'o'));
  f = open("w.txt");
  SetHandleSize(h, 2);
  std::memcpy(*h, "x\n", 2);
  EXPECT_EQ(sysfile_writetextfile(f, h, 1), 0);
  sysfile_close(f);
  EXPECT_EQ(tmp.read("w.txt"), "x\r\n");
  // A long text crosses the 1024-byte chunks of the writer.
  std::string lines;
  for (int i = 0; i < 600; i++) lines += "ab\r";
  SetHandleSize(h, (Size)lines.size());
  std::memcpy(*h, lines.data(), lines.size());
  f = open("w.txt");
  EXPECT_EQ(sysfile_writetextfile(f, h, 8), 0);
  sysfile_close(f);
  std::string expected;
  for (int i = 0; i < 600; i++) expected += "ab\n";
  EXPECT_EQ(tmp.read("w.txt"), expected);
  EXPECT_EQ(sysfile_readtextfile(nullptr, h, 0, 8), 0);
  DisposeHandle(h);
}

// A read that fails is a failure, with or without line-break conversion: the text came short.
TEST_F(Sysfile, TextReadFailuresAreReported) {
  tmp.write("t.txt", "a\nb\n");
  for (long flags : {0L, 1L, 8L}) {
    t_sysfile *f = open("t.txt", PATH_WRITE_PERM);  // open for writing only: reads fail
    ASSERT_NE(f, nullptr);
    Handle h = NewHandle(0);
    HLock(h);
    EXPECT_EQ(sysfile_readtextfile(f, h, 0, flags), -1) << flags;
    EXPECT_NE(HGetState(h) & kHandleLockedBit, 0) << "the lock state is restored";
    HUnlock(h);
    DisposeHandle(h);
    sysfile_close(f);
  }
  // A file whose length is beyond what a sysfile can say: a failure, not an empty text.
  tmp.write("huge.txt", "");
  ASSERT_EQ(truncate((tmp / "huge.txt").c_str(), 3LL << 30), 0);  // sparse: no disk used
  t_sysfile *f = open("huge.txt", PATH_READ_PERM);
  ASSERT_NE(f, nullptr);
  Handle h = NewHandle(0);
  EXPECT_EQ(sysfile_readtextfile(f, h, 0, 0), -1);
  EXPECT_EQ(sysfile_readtextfile(f, h, 10, 0), -1);
  DisposeHandle(h);
  sysfile_close(f);
}

TEST_F(Sysfile, SpoolCopyCopiesExactlyOrReportsWhy) {
  tmp.write("src", std::string(3000, 's'));
  tmp.write("dst", "");
  t_sysfile *src = open("src", PATH_READ_PERM), *dst = open("dst");
  EXPECT_EQ(sysfile_spoolcopy(src, dst, 1500), 0);
  sysfile_close(dst);
  EXPECT_EQ(tmp.read("dst").size(), 1500u);
  // A source that ends before the count came: an error, not success.
  tmp.write("short", std::string(100, 's'));
  t_sysfile *shortsrc = open("short", PATH_READ_PERM);
  dst = open("dst");
  EXPECT_EQ(sysfile_spoolcopy(shortsrc, dst, 1500), eofErr);
  sysfile_close(shortsrc);
  // Into memory: refused.
  Handle h;
  t_sysfile *mem = memory("abc", &h);
  EXPECT_EQ(sysfile_spoolcopy(src, mem, 0), rfNumErr);
  EXPECT_EQ(sysfile_spoolcopy(mem, dst, 0), 0);  // from memory is fine
  sysfile_close(mem);
  DisposeHandle(h);
  sysfile_close(src);
  sysfile_close(dst);
}

// The flags a caller passes are kept, but never make a caller's handle pass for a pointer
// cell: reading and closing treat the handle as the handle it is.
TEST_F(Sysfile, CallerFlagsNeverChangeWhatTheBlockIs) {
  Handle h = NewHandle(5);
  std::memcpy(*h, "hello", 5);
  t_sysfile *f = nullptr;
  ASSERT_EQ(sysfile_openhandle(h, SYSFILE_PTRCELL | 0x100, &f), 0);
  EXPECT_EQ(f->flags & 0x100u, 0x100u);
  t_atom_long len = 0;
  EXPECT_EQ(sysfile_geteof(f, &len), 0);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(sysfile_setwindow(f, 1, 3), 0);
  char buf[8];
  t_atom_long n = 8;
  EXPECT_EQ(sysfile_read(f, &n, buf), 0);
  EXPECT_EQ(std::string(buf, (size_t)n), "ell");
  EXPECT_EQ(sysfile_close(f), 0);
  ASSERT_TRUE(tb_handle_isvalid(h));  // the caller's handle stays, whole
  EXPECT_EQ(text_of(h), "hello");
  DisposeHandle(h);
}

TEST_F(Sysfile, PointerSysfilesAndAttachedObjects) {
  char data[] = "caller's data";
  t_sysfile *f = nullptr;
  ASSERT_EQ(sysfile_openptrsize(data, 8, 0x100, &f), 0);
  EXPECT_EQ(f->flags, 0x100u | SYSFILE_PTRCELL);
  char buf[16];
  t_atom_long n = 16;
  sysfile_read(f, &n, buf);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(sysfile_setwindow(f, 4, 5), -1);  // past the data
  ASSERT_EQ(sysfile_setwindow(f, 2, 3), 0);
  n = 16;
  sysfile_read(f, &n, buf);
  EXPECT_EQ(std::string(buf, (size_t)n), "lle");
  EXPECT_EQ(sysfile_close(f), 0);
  EXPECT_STREQ(data, "caller's data");

  // An attached object hears "fclose" when the sysfile closes.
  static int closes = 0;
  t_class *c = class_new("sysfile_owner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, (method)+[](t_object *) -> void * { closes++; return nullptr; }, "fclose", A_CANT, 0);
  class_register(nullptr, c);
  t_object *owner = object_alloc(c);
  ASSERT_EQ(sysfile_openptrsize(data, 8, 0, &f), 0);
  sysfile_setobject(f, owner);
  sysfile_close(f);
  EXPECT_EQ(closes, 1);
  object_free(owner);

  EXPECT_EQ(sysfile_openptrsize(nullptr, 4, 0, &f), -1);
  EXPECT_EQ(sysfile_openptrsize(data, -1, 0, &f), -1);
  EXPECT_EQ(sysfile_openhandle(reinterpret_cast<Handle>(data), 0, &f), -1);  // not a handle
  EXPECT_EQ(f, nullptr);
}

}  // namespace
