// Symbols: static and dynamic records, the name limit, the context rewrite and the count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

bool is_static(t_symbol *s) { return s >= symbol_statics && s < symbol_statics + SYMBOL_STATIC_COUNT; }

TEST(Symbol, StaticNamesGiveTheRecordsInTheProgramData) {
  EXPECT_EQ(gensym("kel"), &symbol_statics[0]);
  EXPECT_EQ(gensym(""), &symbol_statics[SYMBOL_STATIC_COUNT - 1]);
  EXPECT_EQ(gensym(""), _sym_nothing);
  // Every static name, in its order, finds its own record.
  for (int i = 0; i < SYMBOL_STATIC_COUNT; i++) EXPECT_EQ(gensym(symbol_statics[i].s_name), &symbol_statics[i]) << i;
  for (const char *name : {"bang", "int", "float", "list", "#N", "fixfix", "in9", "ft1", "proxy", "f"})
    EXPECT_TRUE(is_static(gensym(name))) << name;
  EXPECT_STREQ(symbol_statics[1].s_name, "new");
  EXPECT_STREQ(symbol_statics[SYMBOL_STATIC_COUNT - 2].s_name, "f");
}

TEST(Symbol, EqualTextsShareOneRecordAndCaseMatters) {
  t_symbol *a = gensym("symbol_test_name");
  EXPECT_FALSE(is_static(a));
  EXPECT_EQ(a, gensym("symbol_test_name"));
  EXPECT_NE(a, gensym("Symbol_Test_Name"));
  EXPECT_STREQ(a->s_name, "symbol_test_name");
  EXPECT_EQ(a->s_thing, nullptr);
  EXPECT_NE(gensym("Bang"), gensym("bang"));
}

TEST(Symbol, NamesAreCutTo1999Characters) {
  std::string exact(1999, 'q');
  t_symbol *s = gensym(exact.c_str());
  EXPECT_EQ(std::strlen(s->s_name), 1999u);
  std::string longer(2000, 'w');
  t_symbol *cut = gensym(longer.c_str());
  EXPECT_EQ(std::string(cut->s_name), std::string(1999, 'w'));
  // The long text and its cut form are one symbol, found again each time.
  EXPECT_EQ(cut, gensym(longer.c_str()));
  EXPECT_EQ(cut, gensym(std::string(1999, 'w').c_str()));
  EXPECT_EQ(cut, gensym(std::string(5000, 'w').c_str()));
}

TEST(Symbol, ContextRewrite) {
  EXPECT_EQ(utils_usecontext(1), 0);
  utils_setcontext(nullptr, 7);
  struct {
    const char *text, *expected;
  } cases[] = {{"---foo", "007foo"}, {"---", "007"}, {"----foo", "----foo"}, {"--foo", "--foo"}, {"foo---", "foo---"}};
  for (auto &c : cases) EXPECT_STREQ(gensym(c.text)->s_name, c.expected) << c.text;
  utils_setcontext(nullptr, 1234);
  EXPECT_STREQ(gensym("---x")->s_name, "234x");
  EXPECT_EQ(utils_usecontext(0), 1);
  EXPECT_STREQ(gensym("---foo")->s_name, "---foo");
  utils_setcontext(nullptr, 0);
}

TEST(Symbol, NamesFillABlockThenContinueInTheNext) {
  // Consecutive new names are stored one after the other in the current name block.
  t_symbol *a = gensym("block_probe_a");
  t_symbol *b = gensym("block_probe_b");
  EXPECT_EQ(b->s_name, a->s_name + std::strlen(a->s_name) + 1);
  // A name that does not fit what is left starts a new block; short names follow it there.
  std::string big(1500, 'z');
  t_symbol *first = gensym((big + "1").c_str());
  t_symbol *second = gensym((big + "2").c_str());
  EXPECT_NE(second->s_name, first->s_name + std::strlen(first->s_name) + 1);
  t_symbol *after = gensym("block_probe_after");
  EXPECT_EQ(after->s_name, second->s_name + std::strlen(second->s_name) + 1);
}

TEST(Symbol, CountPostsTheStaticSlotsAndCountsTheRest) {
  ConsoleCapture console;
  t_atom_long before = symbol_count();
  EXPECT_TRUE(console.has("959 static symbols"));
  gensym("symbol_count_new_one");
  EXPECT_EQ(symbol_count(), before + 1);
  EXPECT_GE(before, 959);
}

TEST(Symbol, LookupAndAdd) {
  short chain = -1;
  EXPECT_EQ(symbol_lookup("bang", &chain), gensym("bang"));
  EXPECT_EQ(symbol_lookup("symbol_lookup_absent", &chain), nullptr);
  EXPECT_GE(chain, 0);
  EXPECT_LT(chain, SYMBOL_CHAINS);
  t_symbol *made = symbol_add("symbol_lookup_absent", chain);
  EXPECT_EQ(gensym("symbol_lookup_absent"), made);
}

}  // namespace
