// KelRT and a document that ends before the "pop" of its top patcher: it is not opened (not
// even as the subpatcher it finished), and the run fails as for any document it cannot open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "binbuf_text.h"
#include "kel/kel.h"
#include "kelrt_run.h"
#include "temp_folder.h"

namespace {

// The inner patcher would quit the run from its loadbang if it were ever opened.
const char kCutAfterInnerPop[] =
    "kel v2;\n#N vpatcher 10 10 300 200;\n#N vpatcher 20 20 200 200;\n"
    "#P newex 20 30 80 196617 kelprobe lb;\n#P message 200 80 100 196617 \\; kel quit;\n"
    "#P connect 1 0 0 0;\n#P pop;\n";

struct Form {
  const char *name;
  bool binary;
};

class KelRTIncompleteDocument : public testing::TestWithParam<Form> {};

TEST_P(KelRTIncompleteDocument, IsNotOpenedAndFails) {
  TempFolder tmp;
  std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/tests/externals/kelprobe.kle", tmp / "kelprobe.kle");
  const std::string document = tmp / "cut.pat";
  if (GetParam().binary) {
    short folder = 0;
    char name[1024];
    ASSERT_EQ(path_frompathname((tmp.path() + "/").c_str(), &folder, name), 0);
    t_binbuf *b = binbuf_new();
    binbuf_settext(b, kCutAfterInnerPop);
    ASSERT_EQ(binbuf_write(b, "cut.pat", folder, 1), 0);
    freeobject((t_object *)b);
    ASSERT_EQ(tmp.read("cut.pat").substr(0, 4), std::string("\x02\x00\x00\x00", 4));
  } else {
    tmp.write("cut.pat", kCutAfterInnerPop);
  }
  KelRTRun run = run_kelrt(document);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("error: patcher: document ends before \"pop\""), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Forms, KelRTIncompleteDocument, testing::Values(Form{"Text", false}, Form{"Binary", true}),
                         [](const testing::TestParamInfo<Form> &info) { return std::string(info.param.name); });

}  // namespace
