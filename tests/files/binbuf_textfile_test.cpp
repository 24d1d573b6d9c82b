// Text files of message buffers: reading, writing exactly the text, and a failed write that
// leaves the old file whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "console_capture.h"
#include "kel/kel.h"
#include "kel/kel_path.h"
#include "temp_folder.h"
#include "toolbox/memory.h"

namespace {

// Writes message buffers out as text, reads them back, and makes a save fail partway. Each test
// has a temporary folder, turned into a folder id for the calls, and looks at the bytes on disk as
// well as the return values. After a save, good or failed, the folder must hold the document
// alone. The last test loads raw text into a handle and checks its line breaks.
short folder_id(const TempFolder &dir) {
  short path = 0;
  char name[1024];
  EXPECT_EQ(path_frompathname((dir.path() + "/").c_str(), &path, name), 0);
  return path;
}

TEST(BinbufFile, WriteThenReadBack) {
  TempFolder dir;
  short path = folder_id(dir);
  t_binbuf *b = binbuf_new();
  std::string text = "1 2 ; foo";
  char *p = text.data();
  binbuf_text(b, &p, (t_atom_long)text.size());
  EXPECT_EQ(binbuf_write(b, "doc.txt", path, 0), 0);
  // The space before the semicolon is dropped and a line break is put after it.
  EXPECT_EQ(dir.read("doc.txt"), "1 2;\r\nfoo");
  dir.write("doc.txt", "a b c;\nd");  // replaced again: an existing file is rewritten whole
  t_binbuf *r = binbuf_new();
  EXPECT_EQ(binbuf_read(r, "doc.txt", path, 0), 0);
  // The semicolon counts as an item of its own: a, b, c, the semicolon and d.
  EXPECT_EQ(r->b_count, 5);
  EXPECT_EQ(binbuf_write(b, "doc.txt", path, 0), 0);
  EXPECT_EQ(dir.read("doc.txt"), "1 2;\r\nfoo");
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "doc.txt");  // no temporary file left behind
  ConsoleCapture cap;
  EXPECT_NE(binbuf_read(r, "missing.txt", path, 0), 0);
  EXPECT_NE(cap.text().find("missing.txt: can't load, error"), std::string::npos);
  // The buffer held five items before this read; a failed read empties it.
  EXPECT_EQ(r->b_count, 0);
  freeobject(b);
  freeobject(r);
}

TEST(BinbufFile, FailedWriteKeepsTheOldFile) {
  TempFolder dir;
  short path = folder_id(dir);
  dir.write("keep.txt", "old contents;");
  t_binbuf *b = binbuf_new();
  std::string text(5000, 'x');
  char *p = text.data();
  binbuf_text(b, &p, (t_atom_long)text.size());
  // The disk "fills up" after 100 bytes.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 100;
  // Going over the limit raises this signal, which by default ends the process. Ignored, it lets
  // the write return an error instead.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  ConsoleCapture cap;
  short r = binbuf_write(b, "keep.txt", path, 0);
  // The limit holds for the whole process, so it is lifted before anything else writes a file.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(r, 1);
  EXPECT_NE(cap.text().find("keep.txt: error"), std::string::npos);
  EXPECT_EQ(dir.read("keep.txt"), "old contents;");
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "keep.txt");
  freeobject(b);
}

TEST(BinbufFile, ReadToHandleConvertsLineBreaks) {
  TempFolder dir;
  short path = folder_id(dir);
  dir.write("t.txt", "a\nb\rc\r\nd");
  char **h = nullptr;
  t_atom_long size = 0;
  ASSERT_EQ(readtohandle("t.txt", path, &h, &size), 0);
  // A lone line feed, a lone return and the pair each become one pair, so 8 bytes grow to 10.
  EXPECT_EQ(std::string(*h, (size_t)size), "a\r\nb\r\nc\r\nd");
  DisposeHandle(h);
  ConsoleCapture cap;
  EXPECT_EQ(readtohandle("none.txt", path, &h, &size), 1);
  EXPECT_TRUE(cap.has(error_line("none.txt: can't open")));
}

}  // namespace
