// The sketch's text: drawn by the CPU into the bitmap at the pen's screen position, in the
// Toolbox layer's fonts (FreeType), and measured for gettextinfo.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "kel/kel.h"
#include "media/media_internal_gl.h"
#include "platform/toolbox/pstring.h"
#include "platform/toolbox/text_internal.h"
#include "toolbox/fonts.h"

namespace {

struct Extent {
  int cx = 0, cy = 0, descent = 0;
};

const char *text_of(long ac, t_atom *av) { return ac > 0 && av->a_type == A_SYM ? atom_getsym(av)->s_name : ""; }

// The font number of a face name; the Toolbox layer maps unknown names to its default face.
int16_t font_number(t_symbol *face) {
  Str255 name;
  tbx::pstr_assign(name, std::string(face->s_name).substr(0, 31));
  int16_t num = 0;
  GetFNum(name, &num);
  return num;
}

int font_pixels(t_sketch *x) {
  double size = x->fontsize * (sketch_fsaa_active(x) ? 2 : 1);
  if (!(size > 0)) return 0;
  return (int)std::min(size, 4096.0);
}

// The extent of a text: the sum of the advances by the cell height (ascent + descent).
Extent measure(tbx::FontInstance *font, const char *text) {
  Extent e;
  for (const char *p = text; *p; ++p) e.cx += tbx::font_glyph(font, (uint8_t)*p).advance;
  const tbx::FontMetrics &m = tbx::font_metrics(font);
  e.cy = m.ascent + m.descent;
  e.descent = m.descent;
  return e;
}

void *sk_text(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  const char *text = text_of(ac, av);
  sketch_prologue(x);
  if (!x->bitmap) return nullptr;
  const bool fsaa = sketch_fsaa_active(x);
  const double pen[3] = {x->pen[0], x->pen[1], x->pen[2]};
  double screen[3];
  sketch_world_to_screen(x, pen, screen);
  double px = screen[0], py = screen[1];
  if (fsaa) px *= 2, py *= 2;
  float color[4] = {0, 0, 0, 1};
  if (x->context && sketch_gl()->ok) sketch_gl()->GetFloatv(GL_CURRENT_COLOR, color);
  const int size = font_pixels(x);
  const int16_t num = font_number(x->font);
  auto lock = tbx::text_lock();
  tbx::FontInstance *font = tbx::font_instance({num, size > 0 ? size : 1, 0});
  const Extent e = measure(font, text);
  int rx = (int)px, ry = (int)py;
  const bool center = x->halign == sketch_syms.center;
  if (x->halign == sketch_syms.right) rx -= e.cx, px -= e.cx;
  if (!center) px += e.cx;
  if (x->valign == sketch_syms.top) ry += e.cy;
  else if (x->valign == sketch_syms.center) ry += (int)((e.cy + 0.5) / 2);
  // The reference point is the cell's bottom edge; centred text has it at its middle.
  int startx = center ? rx - e.cx / 2 : rx;
  const int baseline = ry - e.descent;
  auto byte = [](float v) { return (uint8_t)(int)(std::clamp(v, 0.f, 1.f) * 255.f); };
  const uint8_t r = byte(color[0]), g = byte(color[1]), b = byte(color[2]);
  t_sketch_dib *dib = x->bitmap;
  if (size > 0 && *text) {
    sketch_dib_sync_read(dib);
    unsigned char *top = dib->bits + size_t(dib->height - 1) * dib->rowbytes;
    int penx = startx;
    for (const char *p = text; *p; ++p) {
      const tbx::Glyph &gl = tbx::font_glyph(font, (uint8_t)*p);
      for (int gy = 0; gy < gl.height; ++gy) {
        const int y = baseline - gl.top + gy;
        if (y < 0 || y >= dib->height) continue;
        for (int gx = 0; gx < gl.width; ++gx) {
          const int xx = penx + gl.left + gx;
          if (xx < 0 || xx >= dib->width || !gl.bits[size_t(gy) * gl.width + gx]) continue;
          // The colour's blue, green and red; the alpha byte keeps what was there.
          unsigned char *q = top - ptrdiff_t(y) * dib->rowbytes + 4 * ptrdiff_t(xx);
          q[0] = b, q[1] = g, q[2] = r;
        }
      }
      penx += gl.advance;
    }
    sketch_dib_mark_written(dib);
  }
  lock.unlock();
  if (fsaa) px /= 2, py /= 2;
  const double pos[3] = {px, py, screen[2]};
  double world[3];
  sketch_screen_to_world(x, pos, world);
  for (int i = 0; i < 3; ++i) x->pen[i] = (float)world[i];
  return nullptr;
}

void *sk_gettextinfo(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  const char *text = text_of(ac, av);
  const int size = font_pixels(x);
  const int16_t num = font_number(x->font);
  Extent e;
  {
    auto lock = tbx::text_lock();
    e = measure(tbx::font_instance({num, size > 0 ? size : 1, 0}), text);
  }
  if (size <= 0) e = Extent{};
  t_atom out[2];
  if (sketch_fsaa_active(x)) {
    atom_setlong(out, (t_atom_long)((e.cx + 0.5) / 2));
    atom_setlong(out + 1, (t_atom_long)((e.cy + 0.5) / 2));
  } else {
    atom_setlong(out, e.cx);
    atom_setlong(out + 1, e.cy);
  }
  atom_setobj(rv, atomarray_new(2, out));
  return nullptr;
}

}  // namespace

void sketch_text_register(t_class *c) {
  class_addmethod(c, (method)sk_text, "text", A_GIMME, 0);
  class_addmethod(c, (method)sk_gettextinfo, "gettextinfo", A_GIMMEBACK, 0);
}
