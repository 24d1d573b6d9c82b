// Utilities: the generator's sequence and range, the callback quicksort, text routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_utils.h"

namespace {

// Byte 0 holds the length and the text starts at byte 1, so the string is built from a count and
// needs no terminator.
std::string pstr(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

TEST(Rerand, FixedSequenceFromAnyPositiveSeed) {
  const int32_t expected[] = {893351816, 197493099, 1624379149, 1137522503, 1998097157};
  for (int32_t start : {1, 0, 12345}) {
    // Each start gets fresh state. The table is left unset, so the first call with last at 0 has
    // to fill it before reading from it.
    int32_t seed = start, table[RERAND_TABLESIZE], last = 0;
    for (int32_t want : expected) EXPECT_EQ(rerand_nextstate(&seed, table, &last), want) << start;
  }
}

TEST(Rerand, OutputsStayInRange) {
  int32_t seed = -7, table[RERAND_TABLESIZE], last = 0;
  for (int i = 0; i < 200000; i++) {
    t_atom_long r = rerand_nextstate(&seed, table, &last);
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 2147483646);
  }
  EXPECT_GT(rerand(), 0);
}

// The sort callbacks receive only indices, so the data they work on has to sit at namespace scope.
std::vector<int> sorted_values;
int16_t compare_values(t_atom_long i, t_atom_long j) {
  // Subtracting the two comparisons gives -1, 0 or 1: for 5 against 3 it is 1 - 0 = 1. Subtracting
  // the values themselves could lose the sign when narrowed to 16 bits.
  return (int16_t)((sorted_values[i] > sorted_values[j]) - (sorted_values[i] < sorted_values[j]));
}
void swap_values(t_atom_long i, t_atom_long j) { std::swap(sorted_values[i], sorted_values[j]); }

TEST(SortByIndex, SortsRangesAscendingIncludingDuplicates) {
  // The sort takes its callbacks from these globals, so both must be set before sort_byindex runs.
  sort_compare = compare_values;
  sort_swap = swap_values;
  int32_t seed = 3, table[RERAND_TABLESIZE], last = 0;
  for (int n : {0, 1, 2, 3, 17, 500}) {
    sorted_values.clear();
    // The remainder lies in 0 to 19, so the 500-element run is certain to hold duplicates.
    for (int i = 0; i < n; i++) sorted_values.push_back(rerand_nextstate(&seed, table, &last) % 20);
    std::vector<int> want = sorted_values;
    std::sort(want.begin(), want.end());
    sort_byindex(0, n);
    EXPECT_EQ(sorted_values, want) << n;
  }
  sorted_values = {5, 4, 3, 2, 1};
  // Indices 1 to 3 hold 4, 3, 2 and become 2, 3, 4; the 5 and the 1 stay put although they are out
  // of order.
  sort_byindex(1, 4);  // only [1, 4)
  EXPECT_EQ(sorted_values, (std::vector<int>{5, 2, 3, 4, 1}));
}

TEST(SortByIndex, LengthPrefixedStringsEndDescendingWithTheirPointers) {
  unsigned char strings[4][256];
  void *pointers[4];
  const char *texts[] = {"b", "a", "c", "ab"};
  for (int i = 0; i < 4; i++) {
    str_ctop(texts[i], (char *)strings[i]);
    pointers[i] = (void *)texts[i];
  }
  pstrsort_strings = strings;
  pstrsort_pointers = pointers;
  sort_compare = pstrsort_compare;
  sort_swap = pstrsort_swap;
  sort_byindex(0, 4);
  std::vector<std::string> got;
  for (int i = 0; i < 4; i++) {
    got.push_back(pstr(strings[i]));
    // Each pointer must still lead to the text of its own string, which holds only if a swap moves
    // both arrays together.
    EXPECT_EQ(got.back(), (const char *)pointers[i]);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"c", "b", "ab", "a"}));
  // The globals point at this test's local arrays, which end with it.
  pstrsort_strings = nullptr;
  pstrsort_pointers = nullptr;
}

TEST(TextRoutines, Comparisons) {
  unsigned char a[256], b[256];
  str_ctop("ab", (char *)a);
  str_ctop("abc", (char *)b);
  EXPECT_EQ(pstr_compare(a, b), -1);
  EXPECT_EQ(pstr_compare(b, a), 1);
  EXPECT_EQ(pstr_compare(a, a), 0);
  // 0xE9 is 233 unsigned, above 'a' at 97; read as a signed byte it would be -23 and the result
  // would flip.
  str_ctop("\xE9", (char *)b);  // unsigned bytes
  EXPECT_EQ(pstr_compare(a, b), -1);
  EXPECT_EQ(str_compare_nocase("ABC", "abc"), 0);
  // The sign runs opposite to pstr_compare: the first argument sorting earlier gives 1.
  EXPECT_EQ(str_compare_nocase("ab", "abc"), 1);
  EXPECT_EQ(str_compare_nocase("b", "a"), -1);
  std::string longtext(300, 'x');
  char p[256];
  str_ctop(longtext.c_str(), p);
  // The 300 characters are cut to 255, the most a length byte can hold, which fills p exactly. The
  // cast keeps a signed char from reading as -1.
  EXPECT_EQ((unsigned char)p[0], 255);
}

TEST(TextRoutines, EditingInPlace) {
  char text[400];
  std::strcpy(text, "[[x]]");
  str_stripbrackets(text);
  EXPECT_STREQ(text, "x");
  std::strcpy(text, "Hi! <there> @ok, \"q\";");
  str_keepplain(text);
  EXPECT_STREQ(text, "Hi! there ok, \"q\";");
  std::memset(text, 'a', 300);
  text[300] = 0;
  str_keepplain(text);
  EXPECT_EQ(std::strlen(text), 255u);
  std::strcpy(text, "MiXeD");
  str_tolower(text);
  EXPECT_STREQ(text, "mixed");
  EXPECT_EQ(str_toint("-12abc"), -12);
  EXPECT_EQ(str_toint("abc"), 0);
}

TEST(TextRoutines, NumbersAndCodes) {
  // Room for 32 digits and the terminator, which -1 uses in full.
  char bits[33];
  int_tobinary(bits, 5);
  EXPECT_STREQ(bits, "101");
  int_tobinary(bits, 0);
  EXPECT_STREQ(bits, "0");
  int_tobinary(bits, -1);
  EXPECT_EQ(std::string(bits), std::string(32, '1'));
  EXPECT_STREQ(fourcc_totext(0x6B656C62), "kelb");
  unsigned char buf[4] = {1, 2, 3, 4};
  mem_fill(buf, 3, 9);
  EXPECT_EQ(buf[2], 9);
  EXPECT_EQ(buf[3], 4);
}

TEST(TextRoutines, NoteNames) {
  unsigned char p[16];
  struct {
    t_atom_long note;
    const char *name;
  } table[] = {{0, "C-2"}, {13, "C#-1"}, {60, "C3"}, {127, "G8"}, {35, "B0"}};
  for (auto &c : table) {
    midinote_topstr(c.note, p);
    EXPECT_EQ(pstr(p), c.name) << c.note;
  }
  char text[16];
  // With 1 as first argument, note 60 reads C4 rather than C3; the result is the text's length.
  EXPECT_EQ(midinote_tocstr(1, text, 60), 2);
  EXPECT_STREQ(text, "C4");
  EXPECT_EQ(midinote_tocstr(0, text, 128), 1);
  EXPECT_STREQ(text, "+");
  midinote_tocstr(0, text, -1);
  EXPECT_STREQ(text, "-");
}

TEST(LinklistShuffle, KeepsEveryElement) {
  t_linklist *l = linklist_new();
  // The elements are integers cast to pointers, so nothing may dereference or free them.
  for (intptr_t i = 1; i <= 20; i++) linklist_append(l, (void *)(i * 16));
  linklist_shuffle(l);
  std::vector<intptr_t> got;
  for (long i = 0; i < 20; i++) got.push_back((intptr_t)linklist_getindex(l, i) / 16);
  std::vector<intptr_t> sorted = got;
  std::sort(sorted.begin(), sorted.end());
  for (intptr_t i = 0; i < 20; i++) EXPECT_EQ(sorted[i], i + 1);
  linklist_shuffle(nullptr);
  linklist_chuck(l);
}

}  // namespace
