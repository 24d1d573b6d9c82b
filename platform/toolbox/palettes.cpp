// Colour tables and palettes, read from 'clut' and 'pltt' resources (big-endian) into
// records in the processor's order.
#include <cstddef>
#include <cstring>

#include "bigendian.h"
#include "toolbox/memory.h"
#include "toolbox/palettes.h"
#include "toolbox/resources.h"

namespace {

using tbx::be16;

// Turns big-endian resource bytes into freshly allocated, zero-filled records, with calls to free
// them and to reach single colours. Both readers fetch their bytes through one helper, which
// refuses a resource shorter than its fixed header, and then check the entry count against the
// resource's size before they allocate. The palette reader builds on NewPalette and overwrites its
// entries. A returned handle belongs to the caller, who gives it back to the matching Dispose
// call.
constexpr size_t kTableHead = 8, kPaletteHead = 16;

// The bytes of a resource that holds at least its header; null when there is none.
const uint8_t *resource_bytes(ResType type, int16_t id, size_t head, Size *size) {
  Handle res = GetResource(type, id);
  if (!res) return nullptr;
  *size = GetHandleSize(res);
  return *size < Size(head) ? nullptr : reinterpret_cast<const uint8_t *>(*res);
}

}  // namespace

extern "C" {

CTabHandle GetCTable(int16_t id) {
  Size size = 0;
  const uint8_t *b = resource_bytes(TB_FOURCC('c', 'l', 'u', 't'), id, kTableHead, &size);
  if (!b) return nullptr;
  // The resource stores the count less one, so 255 means 256 entries and 0xFFFF, read as -1, means
  // an empty table.
  int n = int16_t(be16(b + 6)) + 1;
  if (n < 0 || Size(kTableHead) + Size(n) * 8 > size) return nullptr;
  auto table = reinterpret_cast<CTabHandle>(NewHandleClear(Size(offsetof(ColorTable, ctTable) + sizeof(ColorSpec) * (n ? n : 1))));
  if (!table) return nullptr;
  (*table)->ctSeed = int32_t(uint32_t(be16(b)) << 16 | be16(b + 2));
  (*table)->ctFlags = int16_t(be16(b + 4));
  (*table)->ctSize = int16_t(n - 1);
  for (int i = 0; i < n; ++i) {
    const uint8_t *e = b + kTableHead + size_t(i) * 8;
    (*table)->ctTable[i] = ColorSpec{int16_t(be16(e)), RGBColor{be16(e + 2), be16(e + 4), be16(e + 6)}};
  }
  return table;
}

void DisposeCTable(CTabHandle table) {
  if (table) DisposeHandle(reinterpret_cast<Handle>(table));
}

PaletteHandle NewPalette(int16_t entries, CTabHandle srcColors, int16_t usage, int16_t tolerance) {
  if (entries < 0) return nullptr;
  auto pal = reinterpret_cast<PaletteHandle>(
      NewHandleClear(Size(offsetof(Palette, pmInfo) + sizeof(ColorInfo) * (entries ? entries : 1))));
  if (!pal) return nullptr;
  (*pal)->pmEntries = entries;
  // ctSize is also the count less one. Entries past the source's colours stay black, because the
  // handle was cleared.
  int have = srcColors && *srcColors ? (*srcColors)->ctSize + 1 : 0;
  for (int i = 0; i < entries; ++i) {
    ColorInfo &ci = (*pal)->pmInfo[i];
    if (i < have) ci.ciRGB = (*srcColors)->ctTable[i].rgb;
    ci.ciUsage = usage;
    ci.ciTolerance = tolerance;
  }
  return pal;
}

PaletteHandle GetNewPalette(int16_t id) {
  Size size = 0;
  const uint8_t *b = resource_bytes(TB_FOURCC('p', 'l', 't', 't'), id, kPaletteHead, &size);
  if (!b) return nullptr;
  int n = be16(b);
  if (Size(kPaletteHead) + Size(n) * 16 > size) return nullptr;
  // A count above 32767 turns negative in the cast, and NewPalette answers null for it.
  PaletteHandle pal = NewPalette(int16_t(n), nullptr, 0, 0);
  if (!pal) return nullptr;
  for (int i = 0; i < n; ++i) {
    // Entries are 16 bytes apart, but the last six bytes of each are not read.
    const uint8_t *e = b + kPaletteHead + size_t(i) * 16;
    ColorInfo &ci = (*pal)->pmInfo[i];
    ci.ciRGB = RGBColor{be16(e), be16(e + 2), be16(e + 4)};
    ci.ciUsage = int16_t(be16(e + 6));
    ci.ciTolerance = int16_t(be16(e + 8));
  }
  return pal;
}

void DisposePalette(PaletteHandle palette) {
  if (palette) DisposeHandle(reinterpret_cast<Handle>(palette));
}

// A bad palette or index gives black rather than leaving the caller's colour unset.
void GetEntryColor(PaletteHandle palette, int16_t entry, RGBColor *color) {
  if (!color) return;
  *color = RGBColor{0, 0, 0};
  if (palette && *palette && entry >= 0 && entry < (*palette)->pmEntries) *color = (*palette)->pmInfo[entry].ciRGB;
}

void SetEntryColor(PaletteHandle palette, int16_t entry, const RGBColor *color) {
  if (color && palette && *palette && entry >= 0 && entry < (*palette)->pmEntries)
    (*palette)->pmInfo[entry].ciRGB = *color;
}

}  // extern "C"
