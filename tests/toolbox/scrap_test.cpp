// The desk scrap: entries by type, and text exchanged with a host clipboard.
#include <cstring>
#include <string>

#include "toolbox/memory.h"
#include "toolbox/scrap.h"
#include "ui_fixture.h"

namespace {

class Scrap : public UiTest {
 protected:
  void TearDown() override {
    tbx::set_backend(nullptr);
    UiTest::TearDown();
  }
};

constexpr ResType kText = TB_FOURCC('T', 'E', 'X', 'T');
constexpr ResType kPict = TB_FOURCC('P', 'I', 'C', 'T');

TEST_F(Scrap, EntriesByTypeWithLengthsAndOffsets) {
  const int16_t count = InfoScrap()->scrapCount;
  ZeroScrap();
  EXPECT_NE(InfoScrap()->scrapCount, count);
  EXPECT_EQ(PutScrap(3, kText, "abc"), noErr);
  EXPECT_EQ(PutScrap(4, kPict, "\1\2\3\4"), noErr);
  EXPECT_EQ(PutScrap(1, kText, "x"), noScrapErr);  // one entry per type
  Handle h = NewHandle(0);
  int32_t offset = -1;
  EXPECT_EQ(GetScrap(h, kText, &offset), 3);
  EXPECT_EQ(std::string(*h, 3), "abc");
  EXPECT_EQ(offset, 8);
  EXPECT_EQ(GetScrap(nullptr, kPict, &offset), 4);
  EXPECT_EQ(offset, 8 + 4 + 8);
  EXPECT_EQ(GetScrap(h, TB_FOURCC('s', 'n', 'd', ' '), &offset), noTypeErr);
  EXPECT_EQ(InfoScrap()->scrapSize, 8 + 4 + 8 + 4);
  ZeroScrap();
  EXPECT_EQ(GetScrap(h, kText, &offset), noTypeErr);
  DisposeHandle(h);
}

std::string host;
void host_put(const std::string &s) { host = s; }
bool host_get(std::string *s) {
  *s = host;
  return true;
}

TEST_F(Scrap, TextGoesToTheHostAsUtf8WithLineFeedsAndComesBack) {
  static const tbx::Backend fake{"fake", false, nullptr, nullptr, host_put, host_get, nullptr, nullptr, nullptr,
                                 nullptr, nullptr};
  tbx::set_backend(&fake);
  host.clear();
  ZeroScrap();
  const char mac[] = "one\rtwo \xC9";  // 0xC9: the ellipsis
  PutScrap(int32_t(std::strlen(mac)), kText, mac);
  EXPECT_EQ(host, "one\ntwo \xE2\x80\xA6");
  // Our own export does not come back as a change.
  Handle h = NewHandle(0);
  int32_t offset;
  EXPECT_EQ(GetScrap(h, kText, &offset), int32_t(std::strlen(mac)));
  // Copied elsewhere: the scrap takes the host's text, converted.
  host = "caf\xC3\xA9\nok";
  PutScrap(2, kPict, "pp");
  EXPECT_EQ(GetScrap(h, kText, &offset), 7);
  EXPECT_EQ(std::string(*h, 7), "caf\x8E\rok");
  EXPECT_EQ(GetScrap(h, kPict, &offset), noTypeErr);
  DisposeHandle(h);
}

// A host clipboard of C strings keeps text up to its first NUL. The scrap keeps the whole text
// and its picture: the host's shorter copy is our own export, not a change.
void host_put_cstring(const std::string &s) { host = s.c_str(); }

TEST_F(Scrap, AHostThatCutsTextAtANulLeavesTheScrapWhole) {
  static const tbx::Backend fake{"fake", false, nullptr, nullptr, host_put_cstring, host_get, nullptr, nullptr,
                                 nullptr, nullptr, nullptr};
  tbx::set_backend(&fake);
  ZeroScrap();
  const std::string text("ab\0cd", 5);
  PutScrap(int32_t(text.size()), kText, text.data());
  PutScrap(2, kPict, "pp");
  EXPECT_EQ(host, "ab");
  Handle h = NewHandle(0);
  int32_t offset;
  ASSERT_EQ(GetScrap(h, kText, &offset), 5);
  EXPECT_EQ(std::string(*h, 5), text);
  EXPECT_EQ(GetScrap(h, kPict, &offset), 2);
  // A real change on the host still replaces the scrap.
  host = "new";
  EXPECT_EQ(GetScrap(h, kText, &offset), 3);
  EXPECT_EQ(GetScrap(h, kPict, &offset), noTypeErr);
  DisposeHandle(h);
}

std::string host_pict;
void host_put_pict(const std::string &s) { host_pict = s; }
bool host_get_pict(std::string *s) {
  *s = host_pict;
  return true;
}

std::string scrap_entry(ResType type) {
  Handle h = NewHandle(0);
  int32_t offset;
  const int32_t n = GetScrap(h, type, &offset);
  std::string s = n >= 0 ? std::string(*h, size_t(n)) : "none";
  DisposeHandle(h);
  return s;
}

TEST_F(Scrap, PicturesGoToAHostThatCarriesThemAndComeBack) {
  static const tbx::Backend fake{"fake", false, nullptr, nullptr, host_put, host_get,
                                 nullptr, nullptr, host_put_pict, host_get_pict, nullptr};
  tbx::set_backend(&fake);
  host = "earlier text";
  ZeroScrap();
  EXPECT_EQ(host, "");  // the host no longer offers what was there before the copy
  PutScrap(4, kPict, "\0\4ab");
  EXPECT_EQ(host_pict, std::string("\0\4ab", 4));
  EXPECT_EQ(scrap_entry(kPict), std::string("\0\4ab", 4));  // our own export: no change
  EXPECT_EQ(scrap_entry(kText), "none");
  // Another program copies a picture: it replaces the scrap.
  host_pict = "PQRS";
  EXPECT_EQ(scrap_entry(kPict), "PQRS");
  EXPECT_EQ(scrap_entry(kText), "none");
  // Another program copies text only: the picture goes.
  host = "words";
  host_pict.clear();
  EXPECT_EQ(scrap_entry(kText), "words");
  EXPECT_EQ(scrap_entry(kPict), "none");
}

TEST_F(Scrap, AHostOfTextOnlyLeavesPicturesInTheScrap) {
  static const tbx::Backend fake{"fake", false, nullptr, nullptr, host_put, host_get, nullptr, nullptr, nullptr,
                                 nullptr, nullptr};
  tbx::set_backend(&fake);
  host = "earlier text";
  ZeroScrap();
  PutScrap(2, kPict, "pp");
  EXPECT_EQ(host, "");
  EXPECT_EQ(scrap_entry(kPict), "pp");
  EXPECT_EQ(InfoScrap()->scrapSize, 8 + 2);
}

}  // namespace
