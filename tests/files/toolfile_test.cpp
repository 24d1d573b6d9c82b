// toolfile: buffered writing past its buffer, reading back big-endian values, seeking, and
// reading a handle's block with its lock state restored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app_fixture.h"
#include "files/files_internal.h"
#include "kel/kel_toolfile.h"
#include "toolbox/memory.h"

namespace {

class ToolfileTest : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    start();
    path = folder_id(tmp.mkdir("tf") + "/");
  }
  // Id of the "tf" folder; the tests pass it to toolfile_new along with a bare file name.
  short path = 0;
};

TEST_F(ToolfileTest, WritesPastItsBufferAndReadsBack) {
  tmp.write("tf/data", std::string(2000, 'x'));  // truncated by the writer
  t_toolfile *w = toolfile_new("data", path, FILETYPE_KELB);
  ASSERT_TRUE(w);
  std::string bytes;
  // The byte at offset k is k * 7 modulo 256, so any position can be checked without a table:
  // offset 600 gives 4200 & 255 = 104.
  for (int i = 0; i < 1300; i++) bytes.push_back((char)(i * 7));
  EXPECT_EQ(toolfile_fwrite(w, bytes.data(), (t_atom_long)bytes.size()), 1300);
  EXPECT_EQ(toolfile_tell(w), 1300);
  EXPECT_EQ(toolfile_finish((struct toolfile *)w), 0);
  EXPECT_EQ(tmp.read("tf/data"), bytes);

  t_toolfile *r = toolfile_new("data", path, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(toolfile_getc(r), 0);
  EXPECT_EQ(toolfile_getc(r), 7);
  int32_t longs[2];
  EXPECT_EQ(toolfile_readlongs(2, r, longs), 2);
  // Two getc calls have moved the mark to offset 2, so the first long is made of bytes 14, 21, 28
  // and 35, the first one most significant.
  EXPECT_EQ(longs[0], (int32_t)(14u << 24 | 21u << 16 | 28u << 8 | 35u));
  // Offset 1298 leaves two of the 1300 bytes, enough for one short out of the two asked for.
  toolfile_seek(r, 1298);
  EXPECT_EQ(toolfile_tell(r), 1298);
  int16_t shorts[2];
  EXPECT_EQ(toolfile_readshorts(2, r, shorts), 1);  // one whole value before the end
  EXPECT_EQ(toolfile_getc(r), -1);
  toolfile_seek(r, 600);
  EXPECT_EQ(toolfile_getc(r), (600 * 7) & 255);
  freeobject(r);
  EXPECT_EQ(toolfile_new("absent", path, 0), nullptr);
}

TEST_F(ToolfileTest, MemoryToolfileAndSlurp) {
  Handle h = NewHandle(5);
  std::memcpy(*h, "abcde", 5);
  SignedByte before = HGetState(h);
  // The length given, 3, is less than the handle's 5 bytes and sets where reading ends.
  t_toolfile *m = toolfile_newfromhandle(h, 3);
  char buf[8] = {};
  EXPECT_EQ(toolfile_fread(m, buf, 8), 3);
  EXPECT_STREQ(buf, "abc");
  toolfile_seek(m, 1);
  EXPECT_EQ(toolfile_getc(m), 'b');
  EXPECT_EQ(toolfile_putc(m, 'z'), -1);  // a memory toolfile is read only
  freeobject(m);
  EXPECT_EQ(HGetState(h), before);
  DisposeHandle(h);

  tmp.write("tf/s", "0123456789");
  t_toolfile *f = toolfile_new("s", path, 0);
  toolfile_seek(f, 4);
  // Slurping starts at the mark: the handle receives the six bytes from offset 4 on, and the next
  // getc continues with '4'.
  ASSERT_EQ(toolfile_slurp(f), 0);
  EXPECT_EQ(toolfile_getc(f), '4');
  EXPECT_EQ(std::string(*f->memory, (size_t)GetHandleSize(f->memory)), "456789");
  EXPECT_EQ(toolfile_checkversion(5, f), 0);
  EXPECT_EQ(toolfile_checkversion(4, f), 1);
  // Freeing the toolfile does not dispose of the slurped handle, so it is saved first and disposed
  // of here.
  Handle slurped = f->memory;
  freeobject(f);
  DisposeHandle(slurped);
}

}  // namespace
