// Fonts: the map from Toolbox font numbers and names to installed families (fontconfig),
// and rendered font instances (FreeType) with their metrics and one-bit glyph images. Both
// libraries are opened at the first text call that needs them.
#include <algorithm>
#include <cstring>
#include <vector>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <strings.h>

#include "dynlibs.h"
#include "files_internal.h"
#include "platsys/macroman.h"
#include "text_internal.h"
#include "toolbox/fonts.h"

namespace tbx {
namespace {

struct MapEntry {
  int num;
  std::string name;    // the Toolbox name
  std::string family;  // the installed family it is drawn with
};

// Liberation faces have the metrics of the common Windows faces; DejaVu is fontconfig's
// fallback for anything else. A name finds its first entry: Geneva is font 3, and the
// application font only bears its name.
std::vector<MapEntry> default_map() {
  return {
      {systemFont, "Chicago", "Liberation Sans"},  {geneva, "Geneva", "Liberation Sans"},
      {newYork, "New York", "Liberation Serif"},   {applFont, "Geneva", "Liberation Sans"},
      {monaco, "Monaco", "Liberation Mono"},       {times, "Times", "Liberation Serif"},
      {helvetica, "Helvetica", "Liberation Sans"}, {courier, "Courier", "Liberation Mono"},
      {1001, "Arial", "Liberation Sans"},          {1002, "Times New Roman", "Liberation Serif"},
      {1003, "Courier New", "Liberation Mono"},    {1004, "Verdana", "DejaVu Sans"},
      {1005, "Tahoma", "DejaVu Sans"},             {1006, "Lucida Console", "DejaVu Sans Mono"},
  };
}

}  // namespace

struct FontInstance {
  FT_Face face = nullptr;
  bool synth_bold = false;
  FontMetrics metrics;
  std::unique_ptr<Glyph> glyphs[256];
  int size = 12;
};

namespace {
using Instance = FontInstance;

struct TextState {
  std::mutex mutex;
  FT_Library ft = nullptr;
  bool fc_ready = false;
  std::vector<MapEntry> map = default_map();
  int next_dynamic = 2000;
  std::map<std::tuple<std::string, int, int>, std::unique_ptr<Instance>> instances;
  // Font number, size and face to instance, so look-ups skip the family name.
  std::map<std::tuple<int, int, int>, Instance *> by_spec;
  size_t glyph_bytes = 0;  // the images cached in all instances
  int16_t sys_font = systemFont;
  int16_t sys_size = 12;
};

TextState &state() {
  static TextState s;
  return s;
}

const MapEntry *entry_by_num(int num) {
  for (const MapEntry &e : state().map)
    if (e.num == num) return &e;
  return nullptr;
}

const MapEntry *entry_by_name(const std::string &name) {
  for (const MapEntry &e : state().map)
    if (!strcasecmp(e.name.c_str(), name.c_str())) return &e;
  return nullptr;
}

// Fontconfig's calls once it is opened and started; null without it.
const FontconfigCalls *fc_init() {
  TextState &s = state();
  const FontconfigCalls *fc = fontconfig_calls();
  if (fc && !s.fc_ready) s.fc_ready = fc->FcInit();
  return s.fc_ready ? fc : nullptr;
}

// Whether fontconfig knows an installed family of exactly this name.
bool family_installed(const std::string &family) {
  const FontconfigCalls *fc = fc_init();
  if (!fc) return false;
  FcPattern *pat = fc->FcPatternCreate();
  fc->FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
  FcObjectSet *os = fc->FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet *fs = fc->FcFontList(nullptr, pat, os);
  bool found = fs && fs->nfont > 0;
  if (fs) fc->FcFontSetDestroy(fs);
  fc->FcObjectSetDestroy(os);
  fc->FcPatternDestroy(pat);
  return found;
}

// The file and face index fontconfig picks for a family and style.
bool match_file(const std::string &family, bool bold, bool italic, std::string *file, int *index, bool *got_bold) {
  const FontconfigCalls *fc = fc_init();
  if (!fc) return false;
  FcPattern *pat = fc->FcPatternCreate();
  fc->FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
  fc->FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  fc->FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  fc->FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  fc->FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  fc->FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern *m = fc->FcFontMatch(nullptr, pat, &res);
  bool ok = false;
  if (m) {
    FcChar8 *path = nullptr;
    int idx = 0, weight = 0;
    if (fc->FcPatternGetString(m, FC_FILE, 0, &path) == FcResultMatch) {
      fc->FcPatternGetInteger(m, FC_INDEX, 0, &idx);
      fc->FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
      *file = reinterpret_cast<const char *>(path);
      *index = idx;
      *got_bold = weight >= FC_WEIGHT_DEMIBOLD;
      ok = true;
    }
    fc->FcPatternDestroy(m);
  }
  fc->FcPatternDestroy(pat);
  return ok;
}

int round_up_26_6(FT_Pos v) { return int((v + 63) >> 6); }

// Forgets every instance; only between text calls, while no instance is in use.
void drop_instances(TextState &s) {
  for (auto &[key, inst] : s.instances)
    if (inst->face) freetype_calls()->FT_Done_Face(inst->face);
  s.instances.clear();
  s.by_spec.clear();
  s.glyph_bytes = 0;
}

// The cache is bounded, since pictures from documents may ask for any number of sizes.
constexpr size_t kMaxInstances = 64;
constexpr size_t kMaxGlyphBytes = 64u << 20;

Instance *instance_for(const FontSpec &spec) {
  TextState &s = state();
  if (s.instances.size() >= kMaxInstances || s.glyph_bytes > kMaxGlyphBytes) drop_instances(s);
  auto quick = s.by_spec.find(std::make_tuple(spec.num, spec.size, spec.face));
  if (quick != s.by_spec.end()) return quick->second;
  // Sizes beyond what any window shows are drawn at the largest size kept.
  int size = spec.size > 0 ? std::min(spec.size, 512) : 12;
  int face = spec.face & (bold | italic);
  // Instances are shared by every font number drawn with the same family.
  const MapEntry *e = entry_by_num(spec.num);
  std::string family = e ? e->family : std::string("Liberation Sans");
  auto key = std::make_tuple(family, size, face);
  auto it = s.instances.find(key);
  if (it != s.instances.end()) return s.by_spec[std::make_tuple(spec.num, spec.size, spec.face)] = it->second.get();
  auto inst = std::make_unique<Instance>();
  inst->size = size;
  const FreeTypeCalls *ft = freetype_calls();
  if (ft && !s.ft && ft->FT_Init_FreeType(&s.ft) != 0) s.ft = nullptr;
  std::string file;
  int index = 0;
  bool got_bold = false;
  if (s.ft && match_file(family, face & bold, face & italic, &file, &index, &got_bold) &&
      ft->FT_New_Face(s.ft, file.c_str(), index, &inst->face) == 0) {
    ft->FT_Set_Pixel_Sizes(inst->face, 0, FT_UInt(size));
    inst->synth_bold = (face & bold) && !got_bold;
    const FT_Size_Metrics &m = inst->face->size->metrics;
    inst->metrics.ascent = round_up_26_6(m.ascender);
    inst->metrics.descent = round_up_26_6(-m.descender);
    inst->metrics.widMax = round_up_26_6(m.max_advance) + (inst->synth_bold ? 1 : 0);
    inst->metrics.leading = std::max(0, round_up_26_6(m.height) - inst->metrics.ascent - inst->metrics.descent);
  } else {
    // No font at all: blank glyphs with plausible metrics, so layout still works.
    inst->face = nullptr;
    inst->metrics = FontMetrics{size * 3 / 4 + 1, size / 4 + 1, size, 0};
  }
  Instance *p = inst.get();
  s.instances.emplace(key, std::move(inst));
  s.by_spec[std::make_tuple(spec.num, spec.size, spec.face)] = p;
  return p;
}

}  // namespace

void font_mapfaces(const std::vector<FaceMapEntry> &entries) {
  auto lock = std::unique_lock<std::mutex>(state().mutex);
  TextState &s = state();
  for (const FaceMapEntry &f : entries) {
    const MapEntry *named = entry_by_name(f.face);
    const std::string family = named ? named->family : f.face;
    bool known = false;
    for (MapEntry &e : s.map)
      if (e.num == f.num) e.family = family, known = true;
    if (!known) s.map.push_back(MapEntry{f.num, f.name, family});
  }
  drop_instances(s);
}

std::unique_lock<std::mutex> text_lock() { return std::unique_lock<std::mutex>(state().mutex); }

FontInstance *font_instance(const FontSpec &spec) { return instance_for(spec); }

const FontMetrics &font_metrics(FontInstance *font) { return font->metrics; }

const Glyph &font_glyph(FontInstance *inst, uint8_t ch) {
  std::unique_ptr<Glyph> &slot = inst->glyphs[ch];
  if (slot) return *slot;
  slot = std::make_unique<Glyph>();
  Glyph &g = *slot;
  if (!inst->face) {
    g.advance = std::max(1, inst->size / 2);
    return g;
  }
  const FreeTypeCalls *ft = freetype_calls();  // opened: the face was made with it
  FT_UInt index = ft->FT_Get_Char_Index(inst->face, macroman_codepoint(ch));
  if (ft->FT_Load_Glyph(inst->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return g;
  FT_GlyphSlot gs = inst->face->glyph;
  g.advance = int((gs->advance.x + 32) >> 6);
  g.left = gs->bitmap_left;
  g.top = gs->bitmap_top;
  const FT_Bitmap &bm = gs->bitmap;
  int extra = inst->synth_bold ? 1 : 0;
  g.width = int(bm.width) + (bm.width ? extra : 0);
  g.height = int(bm.rows);
  g.bits.assign(size_t(g.width) * g.height, 0);
  state().glyph_bytes += g.bits.size();
  for (int y = 0; y < int(bm.rows); ++y) {
    const uint8_t *row = bm.buffer + (bm.pitch >= 0 ? y * bm.pitch : (int(bm.rows) - 1 - y) * -bm.pitch);
    for (int x = 0; x < int(bm.width); ++x) {
      bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
      if (!on) continue;
      g.bits[size_t(y) * g.width + x] = 1;
      if (extra) g.bits[size_t(y) * g.width + x + 1] = 1;  // synthetic bold: ink one pixel wider
    }
  }
  g.advance += extra;
  return g;
}

}  // namespace tbx

using namespace tbx;

namespace {
std::string pstr(ConstStr255Param s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : std::string(); }
}  // namespace

extern "C" {

void GetFNum(ConstStr255Param name, int16_t *familyID) {
  if (!familyID) return;
  *familyID = 0;
  std::string n = pstr(name);
  if (n.empty()) return;
  auto lock = text_lock();
  if (const MapEntry *e = entry_by_name(n)) {
    *familyID = int16_t(e->num);
    return;
  }
  // An installed family that the map does not name gets a number of its own.
  if (state().next_dynamic <= 32767 && family_installed(n)) {
    TextState &s = state();
    s.map.push_back(MapEntry{s.next_dynamic, n, n});
    *familyID = int16_t(s.next_dynamic++);
  }
}

void GetFontName(int16_t familyID, Str255 name) {
  if (!name) return;
  name[0] = 0;
  auto lock = text_lock();
  if (const MapEntry *e = entry_by_num(familyID)) {
    size_t n = std::min<size_t>(e->name.size(), 255);
    name[0] = uint8_t(n);
    std::memcpy(name + 1, e->name.data(), n);
  }
}

Boolean tb_font_exists(const char *name) {
  if (!name || !*name) return false;
  auto lock = text_lock();
  return entry_by_name(name) || family_installed(name);
}

int16_t LMGetSysFontFam(void) { return state().sys_font; }
void LMSetSysFontFam(int16_t family) { state().sys_font = family; }
int16_t LMGetSysFontSize(void) { return state().sys_size; }
void LMSetSysFontSize(int16_t size) { state().sys_size = size; }
void LMSetLastSPExtra(int32_t) {}

int32_t tb_font_loadmap(const char *path) {
  // Only a regular file is read: a named pipe would never end.
  std::vector<uint8_t> bytes;
  if (!path || fm_read_file(path, bytes) != noErr) return -1;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  auto lock = text_lock();
  TextState &s = state();
  int32_t count = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string num, name, family;
    if (!std::getline(fields, num, '\t') || !std::getline(fields, name, '\t') || !std::getline(fields, family)) continue;
    char *end = nullptr;
    long n = std::strtol(num.c_str(), &end, 10);
    if (end == num.c_str() || n < -32768 || n > 32767 || name.empty() || family.empty()) continue;
    s.map.erase(std::remove_if(s.map.begin(), s.map.end(),
                               [&](const MapEntry &e) { return e.num == n || !strcasecmp(e.name.c_str(), name.c_str()); }),
                s.map.end());
    s.map.push_back(MapEntry{int(n), name, family});
    ++count;
  }
  // Instances made from the old map would draw with the old families.
  drop_instances(s);
  return count;
}

}  // extern "C"
