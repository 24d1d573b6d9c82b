// hmb.unpack loaded by name from a patch document under the headless program: boxes with the
// default, zero, three, one (the low 16 bits of 65537), negative and non-numeric outlet counts,
// fed lists and messages through receive objects, and a box asking for more outlets than it
// can have.
#include <gtest/gtest.h>

#include <string>

#include "../shell/kelrt_run.h"

namespace {

std::string fixture(const char *name) { return std::string(KEL_FIXTURES) + "/humbrel/" + name; }

TEST(HmbUnpack, SplitsListsAndMessagesOverItsOutlets) {
  KelRTRun run = run_kelrt(fixture("unpack_table.pat"));
  EXPECT_EQ(run.status, 0) << run.raw;
  EXPECT_EQ(run.output,
            "\xE2\x80\xA2 error: hmb.unpack: outlets limited to 250\n"
            // the default two outlets: list 1 2.5 foo
            "adump: error not enough outlets for list \n"
            "a1: 2.500000\n"
            "a0: 1\n"
            "adump: done \n"
            // set 7
            "a1: 7\n"
            "a0: set \n"
            "adump: done \n"
            // a symbol alone
            "a0: stop \n"
            "adump: done \n"
            // bang, float and int have no method of their own
            "\xE2\x80\xA2 error: hmb.unpack: doesn't understand \"bang\"\n"
            "a1: 2\n"
            "a0: 1\n"
            "adump: done \n"
            // a b c
            "adump: error not enough outlets for list \n"
            "a1: b \n"
            "a0: a \n"
            "adump: done \n"
            "\xE2\x80\xA2 error: hmb.unpack: doesn't understand \"float\"\n"
            "\xE2\x80\xA2 error: hmb.unpack: doesn't understand \"int\"\n"
            // the attribute, empty, then set with values kept in bytes
            "adump: triggers \n"
            "adump: triggers 1 2 44 255 \n"
            // no data outlets: elements and selectors are reported
            "bdump: error not enough outlets for list \n"
            "bdump: error not enough outlets for list \n"
            "bdump: done \n"
            "bdump: error not enough outlets for list \n"
            "bdump: error not enough outlets for list \n"
            "bdump: done \n"
            // three outlets
            "cdump: error not enough outlets for list \n"
            "c2: 1.500000\n"
            "c1: x \n"
            "c0: 5\n"
            "cdump: done \n"
            "cdump: error not enough outlets for list \n"
            "c2: 3\n"
            "c1: 2\n"
            "c0: 1\n"
            "cdump: done \n"
            // a symbol argument gives the default two
            "ddump: error not enough outlets for list \n"
            "d1: 2\n"
            "d0: 1\n"
            "ddump: done \n"
            // 65537: one outlet
            "edump: error not enough outlets for list \n"
            "edump: error not enough outlets for list \n"
            "e0: 1\n"
            "edump: done \n"
            // -3: none
            "fdump: error not enough outlets for list \n"
            "fdump: error not enough outlets for list \n"
            "fdump: done \n")
      << run.raw;
}

}  // namespace
