// KelRT and the document named on its command line: a document it cannot open gives the
// console error and a failure status; one it can open gives neither.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "temp_folder.h"

namespace {

struct KelRTRun {
  int status;
  std::string output;
};

// Runs KelRT headless on one document, standard error joined to standard output.
KelRTRun run_kelrt(const std::string &document) {
  std::string command = std::string(KEL_BINARY_DIR) + "/KelRT --headless '" + document + "' 2>&1";
  KelRTRun run{-1, ""};
  FILE *p = popen(command.c_str(), "r");
  if (!p) return run;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
  int raw = pclose(p);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

struct BadDocument {
  const char *name;
  const char *document;  // relative to the test's folder
  const char *error;     // the console text after the document's name
};

const BadDocument kBadDocuments[] = {
    {"MissingFile", "missing.pat", "error opening file"},
    {"Folder", "folder", "error opening file"},
    {"UnreadableFile", "unreadable.pat", "error opening file"},
    {"FileInMissingFolder", "nowhere/doc.pat", "error parsing path"},
};

class KelRTBadDocument : public ::testing::TestWithParam<BadDocument> {};

TEST_P(KelRTBadDocument, PostsTheErrorAndFails) {
  const BadDocument &c = GetParam();
  TempFolder tmp;
  tmp.mkdir("folder");
  tmp.write("unreadable.pat", "some text\n");
  ASSERT_EQ(chmod((tmp / "unreadable.pat").c_str(), 0), 0);
  if (std::string(c.name) == "UnreadableFile" && geteuid() == 0)
    GTEST_SKIP() << "the superuser reads any file";
  std::string document = tmp / c.document;
  KelRTRun run = run_kelrt(document);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("error: " + document + ": " + c.error), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Documents, KelRTBadDocument, ::testing::ValuesIn(kBadDocuments),
                         [](const ::testing::TestParamInfo<BadDocument> &info) { return std::string(info.param.name); });

TEST(KelRT, OpensAReadableDocumentAndSucceeds) {
  TempFolder tmp;
  KelRTRun run = run_kelrt(tmp.write("doc.pat", "some text\n"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
}

}  // namespace
