// The box colour table: the sixteen colours a box or cord is drawn in by its colour index,
// kept in the preference file "kelboxcolors.txt" as messages to the kel receiver.
#include "kel/kel_binbuf.h"
#include "kel/kel_draw.h"
#include "kel/kel_filedialog.h"
#include "kel/kel_path.h"
#include "patcher/patcher_internal.h"

namespace {

constexpr const char *kColorFile = "kelboxcolors.txt";

RGBColor box_colors[16] = {
    {0xAAAA, 0xAAAA, 0xAAAA}, {0xCCCC, 0x9C28, 0x6147}, {0xFFFF, 0xBD6F, 0x9C28}, {0xCCCC, 0x8CCC, 0x8CCC},
    {0xFFFF, 0x9C28, 0x9C28}, {0xFFFF, 0xE3D6, 0x170A}, {0x28F5, 0xCCCC, 0x8CCC}, {0x4A3D, 0x9C28, 0x6147},
    {0x6147, 0x9C28, 0x9C28}, {0x9C28, 0xB332, 0xFFFF}, {0xC28E, 0xB5C1, 0xCF5B}, {0x9999, 0x9999, 0xFFFF},
    {0x6666, 0x6666, 0xCCCC}, {0x9999, 0x6666, 0x9999}, {0xFFFF, 0x5C28, 0xAE13}, {0xFFFF, 0x8A3C, 0xD709},
};

// Whether every message of the file is "kel boxcolor index red green blue save" with an index
// 0-15 and components 0-255. The file is read only when all of it is sound: a half-written or
// foreign file would otherwise leave the table partly changed.
bool colorfile_sound(t_binbuf *b, long *bad_line) {
  t_atom_long type = 0, value = 0;
  t_atom a;
  t_atom msg[8];
  int n = 0;
  long line = 1;
  auto check = [&]() {
    if (n == 0) return true;
    if (n != 7 || msg->a_type != A_SYM || atom_getsym(msg) != gensym("kel") || msg[1].a_type != A_SYM ||
        atom_getsym(msg + 1) != gensym("boxcolor"))
      return false;
    for (int i = 2; i < 7; i++)
      if (msg[i].a_type != A_LONG) return false;
    const t_atom_long index = atom_getlong(msg + 2);
    if (index < 0 || index > 15) return false;
    for (int i = 3; i < 6; i++)
      if (atom_getlong(msg + i) < 0 || atom_getlong(msg + i) > 255) return false;
    return true;
  };
  while (!binbuf_getatom(b, &type, &value, &a)) {
    if (a.a_type == A_SEMI) {
      if (!check()) {
        *bad_line = line;
        return false;
      }
      n = 0;
      line++;
      continue;
    }
    if (n < 8) msg[n] = a;
    n++;
  }
  if (n && !check()) {
    *bad_line = line;
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

void box_getcolor(void *, int16_t index, RGBColor *rgb) {
  if (rgb && index >= 0 && index < 16) *rgb = box_colors[index];
}

int16_t boxcolor_find(const RGBColor *rgb) {
  if (!rgb) return -1;
  for (int16_t i = 0; i < 16; i++)
    if (box_colors[i].red == rgb->red && box_colors[i].green == rgb->green && box_colors[i].blue == rgb->blue)
      return i;
  return -1;
}

}  // extern "C"

void boxcolor_set(int16_t index, const RGBColor *rgb) {
  if (rgb && index >= 0 && index < 16) box_colors[index] = *rgb;
}

short boxcolor_save(void) {
  short path = 0;
  if (preferences_path(nullptr, 0, &path)) return -1;
  t_binbuf *b = preferences_open();
  for (t_atom_long i = 0; i < 16; i++)
    preferences_add(b, "slllll", gensym("boxcolor"), i, (t_atom_long)(box_colors[i].red >> 8),
                    (t_atom_long)(box_colors[i].green >> 8), (t_atom_long)(box_colors[i].blue >> 8), (t_atom_long)0);
  return preferences_close(b, "kelboxcolors.txt", path);
}

void boxcolor_init(void) {
  short folder = 0;
  if (preferences_path(nullptr, 0, &folder)) return;
  t_fileinfo info;
  if (path_fileinfo(kColorFile, folder, &info)) return;  // no file: the defaults
  t_binbuf *b = binbuf_new();
  if (!b) return;
  long bad = 0;
  const bool read = binbuf_read(b, kColorFile, folder, 0) == 0;
  const bool sound = read && colorfile_sound(b, &bad);
  freeobject((t_object *)b);
  if (!read) {
    error("%s: could not read box colours", kColorFile);
    return;
  }
  if (!sound) {
    error("%s: bad box colour in message %ld, file ignored", kColorFile, bad);
    return;
  }
  preferences_read(kColorFile, 0, 0);
}
