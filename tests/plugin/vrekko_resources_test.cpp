// The plug-in's resources: the parameter description and the collective read back byte for byte
// through the shell's accessor and through the tool that reads the file's ELF sections, the
// description's layout, and the collective opened by the runtime's own collective reader.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console_capture.h"
#include "files/xpcoll.h"
#include "kel/kel_class.h"
#include "kel/kel_xpcoll.h"
#include "kel/kel_sysfile.h"
#include "kel/kel_sysmem.h"
#include "plugin/sembro.h"
#include "temp_folder.h"

namespace {

const std::string kBuilt = std::string(KEL_BINARY_DIR) + "/plugin";
const std::string kSources = std::string(KEL_FIXTURES) + "/../../plugin/resources";

// A file that cannot be opened gives an empty string, so a test that compares two slurped files
// should first know that one has content.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Packs four characters with the first in the highest byte: "MPF2" gives 0x4D504632. The casts to
// unsigned char keep a byte above 0x7f from spreading its sign into the higher bytes. The string
// must have at least four characters.
uint32_t fourcc(const char *s) {
  return uint32_t((unsigned char)s[0]) << 24 | uint32_t((unsigned char)s[1]) << 16 |
         uint32_t((unsigned char)s[2]) << 8 | uint32_t((unsigned char)s[3]);
}

// The caller makes sure that four bytes exist from the given offset; there is no check here.
uint32_t le32(const std::string &b, size_t at) {
  return uint32_t((unsigned char)b[at]) | uint32_t((unsigned char)b[at + 1]) << 8 |
         uint32_t((unsigned char)b[at + 2]) << 16 | uint32_t((unsigned char)b[at + 3]) << 24;
}

// Holds the shell open while its accessor is in use. The handle is declared before get because
// members are initialized in that order and get is looked up through the handle. If either step
// fails get is null, so tests assert it before they call read.
struct Accessor {
  void *handle = dlopen((kBuilt + "/vrekko.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  kel_resource_get_fn get = handle ? (kel_resource_get_fn)dlsym(handle, "kel_resource_get") : nullptr;
  ~Accessor() {
    if (handle) dlclose(handle);
  }
  std::string read(const char *type, const char *name) {
    uint32_t size = 0;
    const void *p = get(fourcc(type), name, &size);
    return p ? std::string((const char *)p, size) : std::string("<none>");
  }
};

TEST(VrekkoResources, AccessorGivesThePayloadsByteForByte) {
  Accessor shell;
  ASSERT_NE(shell.get, nullptr) << dlerror();
  const std::string mpf2 = slurp(kBuilt + "/vrekko.mpf2"), klc = slurp(kBuilt + "/vrekko.klc");
  ASSERT_FALSE(mpf2.empty());
  ASSERT_FALSE(klc.empty());
  EXPECT_EQ(shell.read("MPF2", "VREKKO"), mpf2);
  EXPECT_EQ(shell.read("KL@C", "VREKKO"), klc);
  EXPECT_EQ(shell.read("AEFF", "VREKKO"), "<none>");
  // One letter too few and one too many: the name has to match in full, not as a prefix in either
  // direction.
  EXPECT_EQ(shell.read("MPF2", "VREKK"), "<none>");
  EXPECT_EQ(shell.read("MPF2", "VREKKOX"), "<none>");
}

TEST(VrekkoResources, SectionToolReadsThePayloadsOutOfTheFile) {
  TempFolder tmp;
  for (const char *type : {"MPF2", "KL@C"}) {
    const std::string out = tmp / "payload";
    const std::string command =
        "'" + std::string(KEL_BINARY_DIR) + "/kel_rsrc' extract '" + kBuilt + "/vrekko.so' '" + type + "' VREKKO '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Both rounds write to the same output path, so the second must replace the collective's
    // predecessor completely to match.
    EXPECT_EQ(slurp(out), slurp(kBuilt + (std::string(type) == "MPF2" ? "/vrekko.mpf2" : "/vrekko.klc"))) << type;
  }
  // A resource the file does not carry is refused.
  const std::string command = "'" + std::string(KEL_BINARY_DIR) + "/kel_rsrc' extract '" + kBuilt +
                              "/vrekko.so' AEFF VREKKO '" + (tmp / "none") + "' 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
}

// The header's words, and the records from the highest id down with their ids stored
// byte-reversed and the one list parameter marked.
TEST(VrekkoResources, ParameterDescriptionLayout) {
  const std::string b = slurp(kBuilt + "/vrekko.mpf2");
  // A 96-byte header and 19 records of 76 bytes, 1540 bytes in all; the fixed offsets below rely
  // on this size.
  ASSERT_EQ(b.size(), 96u + 76u * 19u);
  EXPECT_EQ(std::string(b.c_str()), "vrekko.dll");
  EXPECT_EQ(le32(b, 72), 5u);
  // The word at 76 is the highest id and the word at 80 the number of records.
  EXPECT_EQ(le32(b, 76), 20u);
  EXPECT_EQ(le32(b, 80), 19u);
  EXPECT_EQ(le32(b, 84), 2u);
  EXPECT_EQ(le32(b, 88), 2u);
  EXPECT_EQ(le32(b, 92), 1u);
  struct Row {
    const char *name;
    uint32_t kind;
    int32_t min, max;
    uint32_t items, word44;
  };
  // A sample of the 19 records, looked up by name. "Note Sync L" is the list parameter: its range
  // 0 to 16 has 17 values, hence 17 items, and its word at 44 is 1.
  const Row rows[] = {{"Delay R", 0x8001, 1, 5000, 0, 0},      {"OutputLevel", 0x8001, 0, 158, 0, 0},
                      {"Lowpass", 0x8001, 20, 20000, 0, 0},    {"Tempo", 0x8001, 1, 300, 0, 0},
                      {"TempoSync", 0x8001, 0, 1, 0, 0},       {"Note Sync L", 0x8006, 0, 16, 17, 1}};
  int found = 0, marked = 0;
  // Above any four-digit id, so the first record passes the descending check.
  uint32_t last_id = 10000;
  for (size_t i = 0; i < 19; i++) {
    const std::string r = b.substr(96 + 76 * i, 76);
    // Puts the reversed digits back in order: the stored characters 0, 2, 0, 0 read as "0020",
    // which is 20.
    const std::string digits = {r[35], r[34], r[33], r[32]};
    const uint32_t id = uint32_t(std::stoi(digits));
    EXPECT_LT(id, last_id) << "record " << i;
    last_id = id;
    EXPECT_EQ(le32(r, 36), 1u);
    EXPECT_EQ(le32(r, 48), 0u);
    EXPECT_EQ(le32(r, 72), 0u);
    marked += le32(r, 44) == 1;
    for (const Row &row : rows) {
      if (std::string(r.c_str()) != row.name) continue;
      found++;
      // Each limit is stored twice, as an integer at 52 and 60 and as a float at 56 and 64. The
      // floats are copied out with memcpy because the string's bytes cannot be read through a
      // float pointer; this takes the host to be little-endian, like the file.
      float fmin, fmax;
      std::memcpy(&fmin, r.data() + 56, 4);
      std::memcpy(&fmax, r.data() + 64, 4);
      EXPECT_EQ(le32(r, 40), row.kind) << row.name;
      EXPECT_EQ(int32_t(le32(r, 52)), row.min) << row.name;
      EXPECT_EQ(fmin, float(row.min)) << row.name;
      EXPECT_EQ(int32_t(le32(r, 60)), row.max) << row.name;
      EXPECT_EQ(fmax, float(row.max)) << row.name;
      EXPECT_EQ(le32(r, 68), row.items) << row.name;
      EXPECT_EQ(le32(r, 44), row.word44) << row.name;
    }
  }
  // A record whose name is not in the table is skipped without a failure, so this count is what
  // notices a sampled parameter that is missing or renamed.
  EXPECT_EQ(found, 6);
  EXPECT_EQ(marked, 1);
  // The first record is id 20, stored as the characters 0, 2, 0, 0.
  EXPECT_EQ(b.substr(96 + 32, 4), std::string("0200"));
  // Nineteen strictly falling ids from 20 down to 2 leave no gap, so every id in that range occurs
  // once.
  EXPECT_EQ(last_id, 2u);
}

// The collective the shell carries opens with the runtime's collective reader on a memory
// file; each entry reads back as the file it was packed from, the patcher to open flagged.
TEST(VrekkoResources, CollectiveOpensWithTheRuntimesReader) {
  Accessor shell;
  ASSERT_NE(shell.get, nullptr) << dlerror();
  std::string bytes = shell.read("KL@C", "VREKKO");
  ASSERT_NE(bytes, "<none>");
  t_sysfile *f = nullptr;
  ASSERT_EQ(sysfile_openptrsize(bytes.data(), (t_atom_long)bytes.size(), 0, &f), 0);
  t_xpcoll *x = xpcoll_opensysfile("vrekko.klf", 0, f, 0, 0, nullptr);
  ASSERT_NE(x, nullptr);
  // Held while the entries are read and given back by the dereference at the end.
  xpcoll_reference(x);
  struct Want {
    const char *name, *type;
    uint32_t flags;
  };
  // The entries are expected in this order. "PNG " has a trailing space because a type is four
  // characters.
  const Want want[] = {{"knob.png", "PNG ", 0}, {"tempo.pat", "TEXT", 0}, {"vrekko.kelb", "kelb", 1}};
  ASSERT_EQ(linklist_getsize(x->entries), 3);
  for (int i = 0; i < 3; i++) {
    auto *e = (t_xpcentry *)linklist_getindex(x->entries, i);
    EXPECT_STREQ(e->name->s_name, want[i].name);
    EXPECT_EQ(e->type, fourcc(want[i].type)) << want[i].name;
    EXPECT_EQ(e->flags, want[i].flags) << want[i].name;
    EXPECT_EQ(e->version, 0u) << want[i].name;
    t_sysfile *entry = nullptr;
    ASSERT_EQ(xpcoll_openentry(want[i].name, x->id, &entry), 0) << want[i].name;
    char *p = nullptr;
    // The read allocates the block that p points to; its size comes from sysmem_ptrsize, and the
    // test frees it.
    ASSERT_EQ(sysfile_readtoptr(entry, &p), 0);
    EXPECT_EQ(std::string(p, (size_t)sysmem_ptrsize(p)), slurp(kSources + "/collective/" + want[i].name)) << want[i].name;
    sysmem_freeptr(p);
    sysfile_close(entry);
  }
  xpcoll_dereference(x);
}

// Loading the carried collective opens its flagged document, a binary patcher document, whose
// loadbang runs.
TEST(VrekkoResources, CollectiveLoadOpensTheFlaggedDocument) {
  Accessor shell;
  ASSERT_NE(shell.get, nullptr) << dlerror();
  std::string bytes = shell.read("KL@C", "VREKKO");
  ASSERT_NE(bytes, "<none>");
  t_sysfile *f = nullptr;
  ASSERT_EQ(sysfile_openptrsize(bytes.data(), (t_atom_long)bytes.size(), 0, &f), 0);
  t_xpcoll *x = xpcoll_opensysfile("vrekko.klf", 0, f, 0, 0, nullptr);
  ASSERT_NE(x, nullptr);
  xpcoll_reference(x);
  std::vector<void *> opened;
  // The lambda captures nothing so that it can convert to a plain function pointer; the vector
  // reaches it through the client argument. It is set before the load so that the opened patcher
  // is recorded.
  xpcoll_setclientcallback(x, &opened, [](void *client, t_xpcoll *, void *patcher) {
    static_cast<std::vector<void *> *>(client)->push_back(patcher);
  });
  // Capture starts before the load, since the loadbang's line is written while the document opens.
  ConsoleCapture console;
  xpcoll_load(x, 0, nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0], nullptr);
  EXPECT_TRUE(console.has("vrekko: bang")) << console.text();
  // The test frees the patcher it was handed before it lets go of the collective.
  if (opened[0]) freeobject(opened[0]);
  xpcoll_dereference(x);
}

}  // namespace
