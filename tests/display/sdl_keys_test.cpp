// The table from the host's keys to the Toolbox's key codes and characters.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/display/display_sdl_keys.h"

namespace {

// One expected row of the key table: the host's scancode, then the key code, character and kind
// that its lookup must give.
struct KeyCase {
  SDL_Scancode scancode;
  int code;
  int character;
  SdlKey::Kind kind;
};

// A sample of the table, not the whole of it. Characters alone don't tell keys apart: the function
// keys here all carry 16 and differ only in key code, while Return and the keypad's Enter differ
// in both (13 and 3). Modifiers carry character 0. Each scancode may stand here only once, because
// the test names are made from it.
const KeyCase kKeyCases[] = {
    {SDL_SCANCODE_A, 0x00, 'a', SdlKey::kText},
    {SDL_SCANCODE_Q, 0x0C, 'q', SdlKey::kText},
    {SDL_SCANCODE_Z, 0x06, 'z', SdlKey::kText},
    {SDL_SCANCODE_1, 0x12, '1', SdlKey::kText},
    {SDL_SCANCODE_0, 0x1D, '0', SdlKey::kText},
    {SDL_SCANCODE_SPACE, 0x31, ' ', SdlKey::kText},
    {SDL_SCANCODE_PERIOD, 0x2F, '.', SdlKey::kText},
    {SDL_SCANCODE_KP_5, 0x57, '5', SdlKey::kText},
    // The keys that type no text carry the Toolbox's own characters.
    {SDL_SCANCODE_RETURN, 0x24, 13, SdlKey::kControl},
    {SDL_SCANCODE_KP_ENTER, 0x4C, 3, SdlKey::kControl},
    {SDL_SCANCODE_BACKSPACE, 0x33, 8, SdlKey::kControl},
    {SDL_SCANCODE_TAB, 0x30, 9, SdlKey::kControl},
    {SDL_SCANCODE_ESCAPE, 0x35, 27, SdlKey::kControl},
    {SDL_SCANCODE_LEFT, 0x7B, 28, SdlKey::kControl},
    {SDL_SCANCODE_RIGHT, 0x7C, 29, SdlKey::kControl},
    {SDL_SCANCODE_UP, 0x7E, 30, SdlKey::kControl},
    {SDL_SCANCODE_DOWN, 0x7D, 31, SdlKey::kControl},
    {SDL_SCANCODE_HOME, 0x73, 1, SdlKey::kControl},
    {SDL_SCANCODE_END, 0x77, 4, SdlKey::kControl},
    {SDL_SCANCODE_PAGEUP, 0x74, 11, SdlKey::kControl},
    {SDL_SCANCODE_PAGEDOWN, 0x79, 12, SdlKey::kControl},
    {SDL_SCANCODE_DELETE, 0x75, 127, SdlKey::kControl},
    {SDL_SCANCODE_F1, 0x7A, 16, SdlKey::kControl},
    {SDL_SCANCODE_F5, 0x60, 16, SdlKey::kControl},
    {SDL_SCANCODE_F12, 0x6F, 16, SdlKey::kControl},
    {SDL_SCANCODE_F15, 0x71, 16, SdlKey::kControl},
    // The modifiers: Ctrl is the command key, Alt the option key.
    {SDL_SCANCODE_LCTRL, 0x37, 0, SdlKey::kModifier},
    {SDL_SCANCODE_RCTRL, 0x36, 0, SdlKey::kModifier},
    {SDL_SCANCODE_LSHIFT, 0x38, 0, SdlKey::kModifier},
    {SDL_SCANCODE_CAPSLOCK, 0x39, 0, SdlKey::kModifier},
    {SDL_SCANCODE_LALT, 0x3A, 0, SdlKey::kModifier},
    {SDL_SCANCODE_RALT, 0x3D, 0, SdlKey::kModifier},
};

class SdlKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeys, TheKeyHasItsToolboxKeyCodeAndCharacter) {
  const KeyCase &c = GetParam();
  const SdlKey *k = sdlkey_find(c.scancode);
  // A missing key ends this case here, before the pointer is read below.
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->scancode, c.scancode);
  EXPECT_EQ(k->code, c.code);
  EXPECT_EQ(k->character, c.character);
  EXPECT_EQ(k->kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Keys, SdlKeys, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase> &info) {
                           // The number keeps the name to letters and digits, as googletest
                           // requires, and unique: SDL_SCANCODE_A is 4, so its case is Scancode4.
                           return "Scancode" + std::to_string(int(info.param.scancode));
                         });

// Besides real keys with no place in the table, this tries both ends of the scancode range:
// SDL_SCANCODE_UNKNOWN is 0 and SDL_NUM_SCANCODES lies one past the last valid value, so the
// lookup must answer null there too.
TEST(SdlKeyTable, KeysTheToolboxKeyboardLacksAreNotInIt) {
  for (SDL_Scancode s : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_MUTE, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_AUDIONEXT,
                         SDL_NUM_SCANCODES})
    EXPECT_EQ(sdlkey_find(s), nullptr) << s;
}

// Two places share a key code only where the host's keyboard has two keys in the Toolbox's
// one place; any other shared code is a mistake in the table.
TEST(SdlKeyTable, EachKeyCodeNamesOnePlace) {
  // Groups are compared whole, so a third scancode joining one of these pairs fails just as an
  // unlisted pair does. A listed pair that shares no code is not reported.
  const std::set<std::set<SDL_Scancode>> shared = {
      {SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH}, {SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_F13},
      {SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_F14},      {SDL_SCANCODE_PAUSE, SDL_SCANCODE_F15},
      {SDL_SCANCODE_INSERT, SDL_SCANCODE_HELP},
  };
  std::map<int, std::set<SDL_Scancode>> by_code;
  int count = 0;
  const SdlKey *table = sdlkey_table(&count);
  // Without a lower bound an empty or cut table would pass, as the loops below would find little
  // or nothing to check.
  ASSERT_GT(count, 100);
  for (int i = 0; i < count; ++i) {
    by_code[table[i].code].insert(table[i].scancode);
    // Compares addresses, not contents: the lookup must lead back to this very row. A scancode
    // listed twice therefore fails here, which the sets in by_code would hide by merging the two.
    EXPECT_EQ(sdlkey_find(table[i].scancode), &table[i]);
    // Key codes must fit in seven bits.
    EXPECT_LT(table[i].code, 0x80) << "scancode " << table[i].scancode;
  }
  for (const auto &[code, scancodes] : by_code) {
    if (scancodes.size() > 1) {
      // With F15 at 0x71, for example, Pause may have that code as well, but no other key may.
      EXPECT_TRUE(shared.count(scancodes)) << "key code 0x" << std::hex << code;
    }
  }
}

}  // namespace
