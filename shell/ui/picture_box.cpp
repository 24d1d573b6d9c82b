// The picture box ("vpicture"): takes over the picture object its document made just before
// it, draws the picture clipped to its rectangle with the picture's frame moved to the box's
// top-left corner, frames itself in grey while its patcher is unlocked, and writes the picture
// and itself back when the patcher is saved.
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "shell/ui/picture.h"
#include "shell/ui/uibox.h"
#include "toolbox/pictures.h"
#include "toolbox/quickdraw.h"

namespace {

constexpr int16_t kPictureBoxFlags = 0x0864;

struct t_picturebox {
  t_box v_box;
  t_picture *v_picture;  // owned; null when the document made none for the box
};

t_messlist *vpicture_table = nullptr;

Rect box_rect(const t_picturebox *x) {
  const t_boxrect &r = x->v_box.b_rect;
  return Rect{r.top, r.left, r.bottom, r.right};
}

int16_t be16(const uint8_t *p) { return int16_t(uint16_t(p[0]) << 8 | p[1]); }

// The picture played into the box: its frame (from the header) moved so that its top-left
// corner lands on the box's, drawn with the clip narrowed to the box.
void draw_picture(t_picturebox *x) {
  t_picture *pic = x->v_picture;
  if (!picture_complete(pic)) return;
  const Rect box = box_rect(x);
  const auto *bytes = reinterpret_cast<const uint8_t *>(*pic->p_data);
  const Size size = GetHandleSize(pic->p_data);
  const int16_t top = be16(bytes + 2), left = be16(bytes + 4), bottom = be16(bytes + 6), right = be16(bytes + 8);
  const Rect frame{box.top, box.left, int16_t(box.top + (bottom - top)), int16_t(box.left + (right - left))};
  RgnHandle saved = NewRgn(), inside = NewRgn();
  GetClip(saved);
  RectRgn(inside, &box);
  SectRgn(saved, inside, inside);
  SetClip(inside);
  const OSErr err = tb_picture_play(bytes, size, &frame);
  SetClip(saved);
  DisposeRgn(inside);
  DisposeRgn(saved);
  if (err != noErr && !pic->p_reported) {
    pic->p_reported = 1;
    error("vpicture: damaged picture (error %d)", (int)err);
  }
}

void *vpicture_update(t_picturebox *x) {
  draw_picture(x);
  if (!box_ownerlocked(&x->v_box)) {
    Pattern grey;
    GetIndPattern(&grey, 0, 4);
    PenPat(&grey);
    const Rect r = box_rect(x);
    MacFrameRect(&r);
    PenNormal();
  }
  return nullptr;
}

// "#N picture", its "#K" lines, then "#P [hidden] vpicture" and the rectangle grown by one.
void *vpicture_psave(t_picturebox *x, t_binbuf *b) {
  if (x->v_picture) picture_save(x->v_picture, b);
  const t_boxrect &r = x->v_box.b_rect;
  const t_atom_long left = r.left - 1, top = r.top - 1, right = r.right + 1, bottom = r.bottom + 1;
  if (x->v_box.b_flagsb & BOXB_HIDDENLOCKED)
    binbuf_vinsert(b, "sssllll", _sym_P, gensym("hidden"), gensym("vpicture"), left, top, right, bottom);
  else
    binbuf_vinsert(b, "ssllll", _sym_P, gensym("vpicture"), left, top, right, bottom);
  return nullptr;
}

// Like every interface box, it tells the free hook it goes (inspectors showing it close).
void *vpicture_free(t_picturebox *x) {
  uibox_free(&x->v_box, nullptr);
  if (x->v_picture) freeobject(&x->v_picture->p_ob);
  x->v_picture = nullptr;
  return nullptr;
}

// "#P vpicture left top right bottom": the box inside that rectangle, with the picture object
// made last, when that is a picture no other box took.
void *patcher_vpicture(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (kel_memislow || !p) return nullptr;
  t_atom_long r[4];
  for (int i = 0; i < 4; i++) {
    if (i >= argc || (argv[i].a_type != A_LONG && argv[i].a_type != A_FLOAT)) {
      error("vpicture: bad rectangle");
      return nullptr;
    }
    r[i] = atom_getlong(argv + i);
  }
  vpicture_classinit();
  auto *x = (t_picturebox *)newobject(vpicture_table);
  if (!x) return nullptr;
  box_new(&x->v_box, p, kPictureBoxFlags, int16_t(r[0] + 1), int16_t(r[1] + 1), int16_t(r[2] - 1),
          int16_t(r[3] - 1));
  x->v_picture = nullptr;
  if (t_picture *pic = picture_of(newest_object_get()); pic && !pic->p_owned) {
    pic->p_owned = 1;
    x->v_picture = pic;
    newest_object_set(nullptr);
    if (pic->p_words && pic->p_nfilled < pic->p_words)
      error("vpicture: picture incomplete: %ld of %ld words", (long)pic->p_nfilled, (long)pic->p_words);
  }
  box_layoutinlets(&x->v_box);
  return x;
}

}  // namespace

void vpicture_classinit(void) {
  if (vpicture_table) return;
  picture_classinit();
  t_creatorentry creator{gensym("vpicture"), nullptr, {}};
  class_begin(&creator, gensym("vpicture"), 0, nullptr);
  setup(&vpicture_table, nullptr, (method)vpicture_free, (short)sizeof(t_picturebox), nullptr, 0);
  addmess((method)vpicture_update, "update", A_CANT, 0);
  addmess((method)vpicture_psave, "psave", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(&vpicture_table);
  class_addmethod(patcher_class(), (method)patcher_vpicture, "vpicture", A_GIMME, 0);
}
