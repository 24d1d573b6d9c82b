// Symbols: static and dynamic records, the name limit, the context rewrite and the count.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

bool is_static(t_symbol *s) { return s >= symbol_statics && s < symbol_statics + SYMBOL_STATIC_COUNT; }

KEL_THREAD_TEST(Symbol, StaticNamesGiveTheRecordsInTheProgramData) {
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

KEL_THREAD_TEST(Symbol, EqualTextsShareOneRecordAndCaseMatters) {
  t_symbol *a = gensym("symbol_test_name");
  EXPECT_FALSE(is_static(a));
  EXPECT_EQ(a, gensym("symbol_test_name"));
  EXPECT_NE(a, gensym("Symbol_Test_Name"));
  EXPECT_STREQ(a->s_name, "symbol_test_name");
  EXPECT_EQ(a->s_thing, nullptr);
  EXPECT_NE(gensym("Bang"), gensym("bang"));
}

KEL_THREAD_TEST(Symbol, NamesAreCutTo1999Characters) {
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

KEL_THREAD_TEST(Symbol, ContextRewrite) {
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

KEL_THREAD_TEST(Symbol, ContextDigitsThatAreDashesRewriteOnce) {
  // -333 gives the digits "---": the rewritten name again begins with three dashes and is
  // taken as it stands, not rewritten a second time.
  utils_usecontext(1);
  utils_setcontext(nullptr, -333);
  struct {
    const char *text, *expected;
  } cases[] = {{"---foo", "---foo"}, {"---", "---"}, {"---x-", "---x-"}};
  for (auto &c : cases) EXPECT_STREQ(gensym(c.text)->s_name, c.expected) << c.text;
  EXPECT_EQ(gensym("---foo"), gensym("---foo"));
  // A long text with the context: cut to the name limit after the rewrite, found again.
  std::string long_text = "---" + std::string(2100, 'k');
  t_symbol *cut = gensym(long_text.c_str());
  EXPECT_EQ(std::strlen(cut->s_name), (size_t)SYMBOL_MAXNAME);
  EXPECT_EQ(cut, gensym(long_text.c_str()));
  utils_setcontext(nullptr, -3);
  EXPECT_STREQ(gensym("---foo")->s_name, "00-foo");
  utils_usecontext(0);
  utils_setcontext(nullptr, 0);
}

KEL_THREAD_TEST(Symbol, NamesFillABlockThenContinueInTheNext) {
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

KEL_THREAD_TEST(Symbol, CountPostsTheStaticSlotsAndCountsTheRest) {
  ConsoleCapture console;
  t_atom_long before = symbol_count();
  EXPECT_TRUE(console.has("959 static symbols"));
  gensym("symbol_count_new_one");
  EXPECT_EQ(symbol_count(), before + 1);
  EXPECT_GE(before, 959);
}

KEL_THREAD_TEST(Symbol, LookupAndAdd) {
  short chain = -1;
  EXPECT_EQ(symbol_lookup("bang", &chain), gensym("bang"));
  EXPECT_EQ(symbol_lookup("symbol_lookup_absent", &chain), nullptr);
  EXPECT_GE(chain, 0);
  EXPECT_LT(chain, SYMBOL_CHAINS);
  t_symbol *made = symbol_add("symbol_lookup_absent", chain);
  EXPECT_EQ(gensym("symbol_lookup_absent"), made);
  // Adding a text that has a record gives that record, never a second one.
  EXPECT_EQ(symbol_add("symbol_lookup_absent", chain), made);
  EXPECT_EQ(symbol_add("bang", 0), gensym("bang"));
  // A long text is looked up by its stored, cut form.
  std::string cut(SYMBOL_MAXNAME, 'L');
  t_symbol *stored = gensym(cut.c_str());
  EXPECT_EQ(symbol_lookup((cut + "more").c_str(), &chain), stored);
}

// Names of the form unique symbols take ("u", three random digits, a six-digit counter) share
// few classic hashes; a table of many of them still gives one record per text.
KEL_THREAD_TEST(Symbol, ManyNamesOfOneFormStayDistinct) {
  const int n = 200000;
  t_atom_long before = symbol_count();
  std::vector<t_symbol *> made(n);
  char text[32];
  uint32_t r = 12345;
  for (int i = 0; i < n; i++) {
    r = r * 1103515245u + 12345u;
    std::snprintf(text, sizeof text, "u%03u%06d", (r >> 16) % 1000, 900000 - i);
    made[i] = gensym(text);
    ASSERT_STREQ(made[i]->s_name, text);
  }
  EXPECT_EQ(symbol_count(), before + n);
  r = 12345;
  for (int i = 0; i < n; i++) {
    r = r * 1103515245u + 12345u;
    std::snprintf(text, sizeof text, "u%03u%06d", (r >> 16) % 1000, 900000 - i);
    short chain = -1;
    ASSERT_EQ(symbol_lookup(text, &chain), made[i]) << text;
    ASSERT_EQ(gensym(text), made[i]) << text;
  }
}

// A text is found the same wherever it lies: ending just before the end of a page (where the
// table reads it byte by byte), well inside one (where it reads whole words), and followed by
// stray bytes after its terminator. Lengths cover each word boundary and the stored head.
KEL_THREAD_TEST(Symbol, TextsGiveOneRecordWhereverTheyLie) {
  const size_t page = 4096;
  std::vector<char> memory(3 * page);
  char *page_end = memory.data() + (page - (uintptr_t)memory.data() % page) + page;
  for (size_t len = 0; len <= 40; len++) {
    std::string name = "pg";
    for (size_t i = 2; i < len; i++) name += (char)('a' + i % 26);
    name.resize(len);
    t_symbol *expected = gensym(name.c_str());
    for (size_t gap = 0; gap <= 24; gap++) {
      char *text = page_end - gap - len - 1;
      std::memcpy(text, name.c_str(), len + 1);
      std::memset(text + len + 1, "\x01\x80\xff"[gap % 3], gap);
      ASSERT_EQ(gensym(text), expected) << len << " " << gap;
      short chain;
      ASSERT_EQ(symbol_lookup(text, &chain), expected) << len << " " << gap;
    }
  }
}

// Threads asking for the same new texts at once, in different orders, while the table grows
// under them: every thread gets the same record for a text and each text is made once.
KEL_THREAD_TEST(Symbol, ThreadsShareTheRecordsOfNewNames) {
  const int n = 20000, threads = 8;
  t_atom_long before = symbol_count();
  std::vector<std::vector<t_symbol *>> got(threads, std::vector<t_symbol *>(n));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      char text[32];
      for (int k = 0; k < n; k++) {
        int i = (k * 7919 + t * 2503) % n;  // a different order in each thread
        std::snprintf(text, sizeof text, "thread_name_%d", i);
        got[t][i] = gensym(text);
      }
    });
  for (auto &th : pool) th.join();
  for (int i = 0; i < n; i++) {
    ASSERT_NE(got[0][i], nullptr);
    ASSERT_EQ(got[0][i]->s_name, "thread_name_" + std::to_string(i));
    for (int t = 1; t < threads; t++) ASSERT_EQ(got[t][i], got[0][i]) << i;
  }
  EXPECT_EQ(symbol_count(), before + n);
}

// Readers looking up names that exist, without the lock, while a writer grows the table under
// them: every look-up finds the one record.
KEL_THREAD_TEST(Symbol, LookupsWhileTheTableGrowsFindEveryExistingName) {
  const int existing = 2000, added = 40000, readers = 4;
  std::vector<t_symbol *> known(existing);
  for (int i = 0; i < existing; i++) known[i] = gensym(("grow_known_" + std::to_string(i)).c_str());
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> pool;
  for (int r = 0; r < readers; r++)
    pool.emplace_back([&, r] {
      char text[32];
      for (int k = r; !done.load(); k = (k + 7) % existing) {
        std::snprintf(text, sizeof text, "grow_known_%d", k);
        short chain;
        if (symbol_lookup(text, &chain) != known[k]) wrong++;
      }
    });
  char text[32];
  for (int i = 0; i < added; i++) {
    std::snprintf(text, sizeof text, "grow_added_%d", i);
    gensym(text);
  }
  done = true;
  for (auto &th : pool) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
