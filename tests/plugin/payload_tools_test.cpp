// The tools that make the plug-in's payloads: what they refuse, with a line that says why, and
// the collective writer's layout for a file whose name needs padding.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "temp_folder.h"

namespace {

// Status is what pclose returned, a wait status and not a bare exit code; 0 means the tool exited
// normally with code 0. Output holds standard output and standard error together.
struct ToolRun {
  int status;
  std::string output;
};

// The arguments start with the tool's name and pass through the shell, so callers put single
// quotes round each path.
ToolRun tool(const std::string &args) {
  const std::string command = std::string(KEL_BINARY_DIR) + "/" + args + " 2>&1";
  ToolRun run{-1, ""};
  FILE *p = popen(command.c_str(), "r");
  if (!p) return run;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
  run.status = pclose(p);
  return run;
}

TEST(PayloadTools, Mpf2genRefusesBadDescriptions) {
  TempFolder tmp;
  // The first case's id has five digits, while a record has four characters for it. The last case
  // is a fault of the whole text, so its message carries no line number.
  struct Case {
    const char *text, *said;
  } cases[] = {
      {"file a.dll\nparam 10000 0 1 Big\n", ":2: bad statement \"param 10000 0 1 Big\"\n"},
      {"file a.dll\nparam 3 0 1\n", ":2: bad statement \"param 3 0 1\"\n"},
      {"file a.dll\nparam 3 0 1 items x Name\n", ":2: bad statement \"param 3 0 1 items x Name\"\n"},
      {"file a.dll\nwords 1 2\n", ":2: bad statement \"words 1 2\"\n"},
      {"knob 1\n", ":1: bad statement \"knob 1\"\n"},
      {"file a.dll\n", ": no parameters\n"},
  };
  for (const Case &c : cases) {
    const std::string in = tmp.write("in.txt", c.text);
    ToolRun run = tool("mpf2gen '" + in + "' '" + (tmp / "out") + "'");
    EXPECT_NE(run.status, 0) << c.text;
    EXPECT_EQ(run.output, "mpf2gen: " + in + c.said) << c.text;
  }
}

TEST(PayloadTools, Mpf2genOrdersRecordsAndReversesIds) {
  TempFolder tmp;
  const std::string in = tmp.write("in.txt", "file x.so # comment\nwords 1 2 3 4 5 6\nparam 7 0 9 Low\nparam 1234 -5 5 items 11 High\n");
  ToolRun run = tool("mpf2gen '" + in + "' '" + (tmp / "out") + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string b = tmp.read("out");
  ASSERT_EQ(b.size(), 96u + 2 * 76u);
  EXPECT_EQ(b.substr(0, 5), std::string("x.so\0", 5));
  // Eight little-endian words follow the 64-byte name: the first three given words, the highest id
  // (1234 is 0x4d2, stored d2 04), the record count 2, then the other three given words.
  EXPECT_EQ(b.substr(64, 32), std::string("\1\0\0\0\2\0\0\0\3\0\0\0\xd2\4\0\0\2\0\0\0\4\0\0\0\5\0\0\0\6\0\0\0", 32));
  EXPECT_EQ(b.substr(96, 5), std::string("High\0", 5));
  // The id is padded to four digits and stored backwards: 1234 gives "4321", and 7 becomes "0007"
  // and then "7000".
  EXPECT_EQ(b.substr(96 + 32, 4), "4321");
  EXPECT_EQ(b.substr(96 + 52, 4), std::string("\xfb\xff\xff\xff", 4));  // -5
  EXPECT_EQ(b.substr(96 + 68, 4), std::string("\x0b\0\0\0", 4));
  EXPECT_EQ(b.substr(172 + 32, 4), "7000");
  // The second record starts at 96 + 76 = 172. Its word at 40 is 0x8001, low byte first.
  EXPECT_EQ(b.substr(172 + 40, 4), std::string("\1\x80\0\0", 4));
}

TEST(PayloadTools, KlcpackWritesTheCollectiveLayout) {
  TempFolder tmp;
  tmp.mkdir("in");
  tmp.write("in/ab.pat", "xyz");
  ToolRun run = tool("klcpack '" + (tmp / "in") + "' '" + (tmp / "out.klf") + "' --open ab.pat");
  ASSERT_EQ(run.status, 0) << run.output;
  // Numbers here are big-endian and each chunk's size counts its own 8-byte head. The directory
  // starts at 0x13, the 16-byte header plus 3 bytes of data. "ab.pat" is padded to 8 bytes, so
  // fnam takes 0x10; the six fields add up to 76, dire to 84 and dlst to 92. The literal is split
  // before "ab.pat" because the hex escape would otherwise take in the letters a and b.
  const std::string expected = std::string("kl@c\0\0\0\x10\0\0\0\0\0\0\0\x13", 16) + "xyz" +
                               std::string("dlst\0\0\0\x5c"
                                           "dire\0\0\0\x54"
                                           "type\0\0\0\x0cTEXT"
                                           "fnam\0\0\0\x10" "ab.pat\0\0"
                                           "sz32\0\0\0\x0c\0\0\0\x03"
                                           "of32\0\0\0\x0c\0\0\0\x10"
                                           "vers\0\0\0\x0c\0\0\0\0"
                                           "flag\0\0\0\x0c\0\0\0\x01",
                                           0x5c);
  EXPECT_EQ(tmp.read("out.klf"), expected);
}

TEST(PayloadTools, KlcpackRefusesUnknownTypesAndMissingDocuments) {
  TempFolder tmp;
  tmp.mkdir("in");
  tmp.write("in/a.pat", "x");
  ToolRun run = tool("klcpack '" + (tmp / "in") + "' '" + (tmp / "out") + "' --open b.pat");
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.output, "klcpack: no file b.pat to open\n");
  // This file joins a.pat in the folder, and the second run drops --open, so the unknown type is
  // what stops it.
  tmp.write("in/notes.doc", "x");
  run = tool("klcpack '" + (tmp / "in") + "' '" + (tmp / "out") + "'");
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.output, "klcpack: notes.doc: no type for this name\n");
  EXPECT_FALSE(tmp.exists("out"));
}

}  // namespace
