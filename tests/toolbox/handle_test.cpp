// Handles: allocation, growth keeping contents, locking, state, copies and bad handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "toolbox/memory.h"

namespace {

TEST(Handle, GrowAndShrinkKeepContents) {
  Handle h = NewHandle(4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MemError(), noErr);
  std::memcpy(*h, "abcd", 4);
  SetHandleSize(h, 100000);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 100000);
  EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
  SetHandleSize(h, 2);
  EXPECT_EQ(std::memcmp(*h, "ab", 2), 0);
  SetHandleSize(h, -1);
  EXPECT_NE(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 2);
  DisposeHandle(h);

  Handle zero = NewHandleClear(16);
  for (int i = 0; i < 16; i++) EXPECT_EQ((*zero)[i], 0);
  DisposeHandle(zero);
}

// A large handle's block starts on a 2 MB boundary, so the system can back it with huge pages;
// the handle keeps its contents as it crosses between small and large sizes either way and
// grows past a large block's end, and a locked large block neither grows nor moves.
TEST(Handle, LargeBlocksAreHugePageAlignedAndKeepContents) {
  constexpr Size kMB = 1 << 20;
  auto pattern = [](Size i) { return char(i * 7 + 3); };
  auto fill = [&](Handle h, Size from, Size to) {
    for (Size i = from; i < to; i++) (*h)[i] = pattern(i);
  };
  auto same = [&](Handle h, Size to) {
    for (Size i = 0; i < to; i++)
      if ((*h)[i] != pattern(i)) return false;
    return true;
  };
  Handle h = NewHandle(3 * kMB);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(uintptr_t(*h) % (2 * kMB), 0u);
  fill(h, 0, 3 * kMB);
  // Sizes within, past and below the block, down to the C heap's and back.
  for (Size size : {4 * kMB - 1, 9 * kMB + 5, 6 * kMB, 100 * 1024, 10, 5 * kMB}) {
    const Size kept = std::min(size, GetHandleSize(h));
    SetHandleSize(h, size);
    ASSERT_EQ(MemError(), noErr) << size;
    ASSERT_EQ(GetHandleSize(h), size);
    EXPECT_TRUE(same(h, kept)) << size;
    fill(h, kept, size);
  }
  HLock(h);
  char *const at = *h;
  SetHandleSize(h, 5 * kMB + 1);
  EXPECT_EQ(MemError(), memLockedErr);
  SetHandleSize(h, 3 * kMB);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(*h, at);
  EXPECT_TRUE(same(h, 3 * kMB));
  HUnlock(h);
  Handle copy = h;
  ASSERT_EQ(HandToHand(&copy), noErr);
  EXPECT_TRUE(same(copy, 3 * kMB));
  DisposeHandle(copy);
  DisposeHandle(h);

  Handle zero = NewHandleClear(4 * kMB);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(std::vector<char>(*zero, *zero + 4 * kMB), std::vector<char>(4 * kMB, 0));
  DisposeHandle(zero);
}

TEST(Handle, StateAndLocking) {
  Handle h = NewHandle(8);
  EXPECT_EQ(HGetState(h) & kHandleLockedBit, 0);
  HLock(h);
  EXPECT_NE(HGetState(h) & kHandleLockedBit, 0);
  SetHandleSize(h, 64);  // a locked block does not move
  EXPECT_EQ(MemError(), memLockedErr);
  EXPECT_EQ(GetHandleSize(h), 8);
  // Nor does it move when it shrinks: pointers taken into it stay good.
  for (Size big : {Size(8), Size(1) << 20}) {
    Handle l = NewHandle(big);
    HLock(l);
    char *p = *l;
    p[0] = 'k';
    SetHandleSize(l, big / 2);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(*l, p) << big;
    EXPECT_EQ(GetHandleSize(l), big / 2);
    EXPECT_EQ(p[0], 'k');
    DisposeHandle(l);
  }
  SignedByte state = HGetState(h);
  HUnlock(h);
  EXPECT_EQ(HGetState(h) & kHandleLockedBit, 0);
  HSetState(h, state);
  EXPECT_NE(HGetState(h) & kHandleLockedBit, 0);
  HUnlock(h);
  HNoPurge(h);
  DisposeHandle(h);
}

TEST(Handle, CopiesAndAppends) {
  Handle h = nullptr;
  ASSERT_EQ(PtrToHand("xyz", &h, 3), noErr);
  Handle copy = h;
  ASSERT_EQ(HandToHand(&copy), noErr);
  EXPECT_NE(copy, h);
  EXPECT_EQ(std::memcmp(*copy, "xyz", 3), 0);
  EXPECT_EQ(PtrAndHand("!", copy, 1), noErr);
  EXPECT_EQ(GetHandleSize(copy), 4);
  EXPECT_EQ(std::memcmp(*copy, "xyz!", 4), 0);
  // Sizes that no handle can take are refused, the handle left as it was.
  for (Size bad : {Size(-1), Size(-4), Size(INT32_MAX), Size(INT32_MAX - 2)}) {
    EXPECT_EQ(PtrAndHand("!", copy, bad), memFullErr) << bad;
    EXPECT_EQ(GetHandleSize(copy), 4) << bad;
  }
  EXPECT_EQ(std::memcmp(*copy, "xyz!", 4), 0);
  DisposeHandle(h);
  DisposeHandle(copy);
}

// Appending a handle's own bytes to it: the block moves as it grows, and the bytes are taken
// from where they are then, not from the freed block.
TEST(Handle, AppendsFromItsOwnBlock) {
  const Size n = 1 << 16;
  Handle h = NewHandle(n);
  ASSERT_NE(h, nullptr);
  for (Size i = 0; i < n; i++) (*h)[i] = char(i * 7);
  ASSERT_EQ(PtrAndHand(*h + 16, h, n - 16), noErr);
  ASSERT_EQ(GetHandleSize(h), 2 * n - 16);
  EXPECT_EQ(std::memcmp(*h + n, *h + 16, size_t(n - 16)), 0);
  DisposeHandle(h);
}

TEST(Handle, BadHandlesAreRefusedNotRead) {
  char fake[32] = {};
  Handle bad = (Handle)fake;
  EXPECT_EQ(GetHandleSize(bad), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
  SetHandleSize(bad, 10);
  EXPECT_EQ(MemError(), nilHandleErr);
  DisposeHandle(bad);
  EXPECT_EQ(MemError(), nilHandleErr);
  Handle h = NewHandle(1);
  DisposeHandle(h);
  EXPECT_FALSE(tb_handle_isvalid(h));
  EXPECT_EQ(GetHandleSize(h), 0);
  EXPECT_EQ(NewHandle(-5), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
}

}  // namespace
