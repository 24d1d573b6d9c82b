// Handles: allocation, growth keeping contents, locking, state, copies and bad handles.
#include <gtest/gtest.h>

#include <cstring>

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
