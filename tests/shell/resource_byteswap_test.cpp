// The program's resource byte-swap procedure: layouts, walking by counts, bounds, reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/resource_byteswap.h"
#include "param_name.h"

namespace {

// Turns a four-letter type into its position in resource_swaptypes, since resource_byteswap takes
// the index and not the type. The scan stops at the table's zero entry, and a type that isn't
// there gives -1.
int index_of(OSType t) {
  for (int i = 0; resource_swaptypes[i]; ++i)
    if (resource_swaptypes[i] == t) return i;
  return -1;
}

// Appends the high byte first whatever the host's order, so 0x0102 is stored as 01 02.
void be16(std::vector<uint8_t> &v, uint16_t x) { v.push_back(uint8_t(x >> 8)), v.push_back(uint8_t(x)); }
void be32(std::vector<uint8_t> &v, uint32_t x) { be16(v, uint16_t(x >> 16)), be16(v, uint16_t(x)); }

// A big-endian 'Pinf' record with n pairs.
void pinf(std::vector<uint8_t> &v, uint16_t n) {
  // The header takes 2 + 4 + 4 + 2 = 12 bytes with the pair count at offset 10, and each pair adds
  // 8, so n = 3 gives 36 bytes. Adding i makes each pair's words distinct, so a test can tell
  // which pair it reads.
  be16(v, 0x0102);
  be32(v, 0x03040506);
  be32(v, 0x0708090A);
  be16(v, n);
  for (uint16_t i = 0; i < n; ++i) be32(v, 0x11223344 + i), be32(v, 0x55667788 + i);
}

uint16_t native16(const uint8_t *p) {
  uint16_t x;
  // Copied rather than read through a cast pointer, because fields sit at offsets that need not be
  // aligned.
  std::memcpy(&x, p, 2);
  return x;
}
uint32_t native32(const uint8_t *p) {
  uint32_t x;
  std::memcpy(&x, p, 4);
  return x;
}

// Callers pass bare indexes (the report cases below use 14, 18 and 20), so a type that moves in
// the table changes what they mean.
TEST(ResourceByteSwap, TableHas28TypesInOrderEndingWithZero) {
  EXPECT_EQ(resource_swaptypes[0], TB_FOURCC('B', 'C', 't', 'b'));
  EXPECT_EQ(resource_swaptypes[8], TB_FOURCC('P', 'i', 'n', 'f'));
  EXPECT_EQ(resource_swaptypes[18], TB_FOURCC('k', 'i', 'n', 'd'));
  EXPECT_EQ(resource_swaptypes[27], TB_FOURCC('W', 'O', 'p', 't'));
  EXPECT_EQ(resource_swaptypes[28], 0u);
}

TEST(ResourceByteSwap, PinfWithNoPairsSwapsOnlyItsHeader) {
  std::vector<uint8_t> v;
  pinf(v, 0);
  v.push_back(0xAB), v.push_back(0xCD);  // a byte pair beyond the record stays
  // The length passed is 14, two more than the record, so only the pair count of 0 keeps the last
  // two bytes from being swapped.
  EXPECT_EQ(resource_byteswap(1, index_of(TB_FOURCC('P', 'i', 'n', 'f')), int32_t(v.size()), v.data()), 1);
  EXPECT_EQ(native16(&v[0]), 0x0102);
  EXPECT_EQ(native32(&v[2]), 0x03040506u);
  EXPECT_EQ(native32(&v[6]), 0x0708090Au);
  EXPECT_EQ(native16(&v[10]), 0);
  EXPECT_EQ(v[12], 0xAB);
  EXPECT_EQ(v[13], 0xCD);
}

// Items have no fixed size: each is a 4-byte word and a 'Pinf' record, here 24 and then 32 bytes.
// The second can be found only through the first one's pair count.
TEST(ResourceByteSwap, CnctWalksEachItemByItsOwnCount) {
  std::vector<uint8_t> v;
  be16(v, 2);
  be32(v, 0xA1A2A3A4);
  pinf(v, 1);
  be32(v, 0xB1B2B3B4);
  pinf(v, 2);
  ASSERT_EQ(v.size(), 2u + (4 + 20) + (4 + 28));
  resource_byteswap(1, index_of(TB_FOURCC('C', 'N', 'C', 'T')), int32_t(v.size()), v.data());
  EXPECT_EQ(native16(&v[0]), 2);
  EXPECT_EQ(native32(&v[2]), 0xA1A2A3A4u);
  EXPECT_EQ(native32(&v[2 + 4 + 12]), 0x11223344u);
  EXPECT_EQ(native32(&v[2 + 24]), 0xB1B2B3B4u);
  // The second item starts at 26, its record at 30 and its pairs at 42, so its second pair is at
  // 50.
  EXPECT_EQ(native32(&v[2 + 24 + 4 + 12 + 8]), 0x11223345u);
  EXPECT_EQ(native32(&v.back() - 3), 0x55667789u);
}

struct RoundTripCase {
  OSType type;
  // Used only for types filled with the byte pattern; 'Pinf' and 'CNCT' build their own records
  // and pass 0.
  size_t size;
};

class ByteSwapRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// The count is big-endian on the way in but already native on the way out, so the walk has to read
// it correctly in both directions.
TEST_P(ByteSwapRoundTrip, InThenOutRestoresTheBytes) {
  std::vector<uint8_t> v;
  if (GetParam().type == TB_FOURCC('P', 'i', 'n', 'f')) {
    pinf(v, 3);
  } else if (GetParam().type == TB_FOURCC('C', 'N', 'C', 'T')) {
    be16(v, 1);
    be32(v, 7);
    pinf(v, 2);
  } else {
    // The bytes run 1, 8, 15 and so on, with no repeats within 256, so exchanging two of them
    // shows.
    for (size_t i = 0; i < GetParam().size; ++i) v.push_back(uint8_t(i * 7 + 1));
  }
  std::vector<uint8_t> original = v;
  int idx = index_of(GetParam().type);
  resource_byteswap(1, idx, int32_t(v.size()), v.data());
  // Without this check a procedure that swapped nothing would pass the round trip.
  EXPECT_NE(v, original);
  resource_byteswap(0, idx, int32_t(v.size()), v.data());
  EXPECT_EQ(v, original);
}

INSTANTIATE_TEST_SUITE_P(Types, ByteSwapRoundTrip,
                         testing::Values(RoundTripCase{TB_FOURCC('P', 'i', 'n', 'f'), 0},
                                         RoundTripCase{TB_FOURCC('C', 'N', 'C', 'T'), 0},
                                         RoundTripCase{TB_FOURCC('B', 'C', 't', 'b'), 96},
                                         RoundTripCase{TB_FOURCC('O', 'p', 'c', 'k'), 128},
                                         RoundTripCase{TB_FOURCC('a', 'P', 'r', 'f'), 32},
                                         RoundTripCase{TB_FOURCC('L', 'e', 'd', 'i'), 4},
                                         RoundTripCase{TB_FOURCC('a', 'l', 'i', 's'), 6},
                                         RoundTripCase{TB_FOURCC('R', 'e', 'c', 't'), 8}),
                         [](const testing::TestParamInfo<RoundTripCase> &i) {
                           OSType t = i.param.type;
                           return param_name({char(t >> 24), char(t >> 16), char(t >> 8), char(t)});
                         });

TEST(ResourceByteSwap, CorruptCountsStopAtTheEndOfTheData) {
  // A 'Pinf' that claims 0xFFFF pairs but holds one; a 'CNCT' that claims 40000 items.
  std::vector<uint8_t> v;
  pinf(v, 1);
  // Offset 10 is the pair count. The length passed stays 20, while 0xFFFF pairs would need 524,280
  // bytes.
  v[10] = 0xFF, v[11] = 0xFF;
  std::vector<uint8_t> guarded = v;
  guarded.resize(v.size() + 64, 0xEE);
  resource_byteswap(1, index_of(TB_FOURCC('P', 'i', 'n', 'f')), int32_t(v.size()), guarded.data());
  for (size_t i = v.size(); i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xEE);
  std::vector<uint8_t> c;
  be16(c, 40000);
  be32(c, 1);
  pinf(c, 1);
  c.resize(c.size() + 64, 0xEE);
  resource_byteswap(1, index_of(TB_FOURCC('C', 'N', 'C', 'T')), int32_t(c.size() - 64), c.data());
  for (size_t i = c.size() - 64; i < c.size(); ++i) ASSERT_EQ(c[i], 0xEE);
  // Short fixed layouts swap nothing rather than read past the end.
  uint8_t two[2] = {1, 2};
  resource_byteswap(1, index_of(TB_FOURCC('a', 'P', 'r', 'f')), 2, two);
  EXPECT_EQ(two[0], 1);
}

struct ReportCase {
  int32_t index;
  // A std::string with an explicit length, because a report may be four zero bytes, which a C
  // string would cut to nothing.
  std::string report;
};

class ByteSwapReport : public testing::TestWithParam<ReportCase> {};

TEST_P(ByteSwapReport, UnswappedTypesAreNamedToTheDebugger) {
  uint8_t data[16] = {1, 2, 3, 4};
  testing::internal::CaptureStderr();
  EXPECT_EQ(resource_byteswap(1, GetParam().index, 16, data), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "DebugStr: " + GetParam().report + "\n");
  EXPECT_EQ(data[0], 1);
}

// 28 is the table's closing zero and -5 lies before its start; both are reported as four zero
// bytes.
INSTANTIATE_TEST_SUITE_P(Reports, ByteSwapReport,
                         testing::Values(ReportCase{18, "kind"}, ReportCase{20, "kel2"}, ReportCase{14, "icl4"},
                                         ReportCase{28, std::string(4, '\0')}, ReportCase{-5, std::string(4, '\0')}),
                         [](const testing::TestParamInfo<ReportCase> &i) { return "Index" + param_number(i.param.index); });

// 'WOpt' is in the table yet is neither swapped nor reported. Index 8 is 'Pinf', which is normally
// swapped, so null data has to be caught before its header is read. Both calls return 1, so the
// result does not tell whether anything was swapped.
TEST(ResourceByteSwap, NothingToSwapAndNullData) {
  uint8_t data[4] = {1, 2, 3, 4};
  testing::internal::CaptureStderr();
  EXPECT_EQ(resource_byteswap(1, index_of(TB_FOURCC('W', 'O', 'p', 't')), 4, data), 1);
  EXPECT_EQ(resource_byteswap(1, 8, 100, nullptr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(data[0], 1);
}

}  // namespace
