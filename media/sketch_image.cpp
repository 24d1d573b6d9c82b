// The sketch_image class: a 32-bit picture in memory with pixel, fill, chroma-key, copy and
// blend, channel, mirror and transpose methods, and pixel exchange with named matrices.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kel/kel.h"
#include "kel/kel_bitwrap.h"
#include "kel/kel_qtimage.h"
#include "kel/kel_xqt.h"
#include "media/media_internal_gl.h"

namespace {

// Each instance owns its bitmap: code that replaces it frees the old one first, and image_free
// releases the last. The bitmap may be null, after a size that cannot be made or a file that was
// not found, so width and height describe a request rather than prove that pixels exist.
struct t_sketch_image {
  t_object ob;
  void *obex;
  // The size attribute is registered as two longs starting at the offset of width, so height must
  // stay directly after it.
  t_atom_long width, height;
  t_sketch_dib *bitmap;
};

t_class *image_class = nullptr;

// Pictures larger than this a side are refused like any picture that cannot be made.
constexpr t_atom_long kMaxSide = 16384;

// A QuickTime world's pixels (alpha, red, green, blue in memory, rows top down) as a new
// bitmap (blue, green, red, alpha, rows bottom up); null when it has none or is too large.
t_sketch_dib *gworld_to_dib(GWorldPtr gw) {
  Rect r{};
  if (!XQT_GetPortBounds(gw, &r)) return nullptr;
  // A rectangle need not start at zero, so the size comes from differences: left 10 and right 74
  // give a width of 64.
  const t_atom_long w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
  PixMapHandle pm = XQT_GetGWorldPixMap(gw);
  if (!pm) return nullptr;
  // From here on there is no early return: a missing base address or a short row only leaves dib
  // null, so the unlock below is always reached.
  XQT_LockPixels(pm);
  const auto *base = (const uint8_t *)XQT_GetPixBaseAddr(pm);
  const int32_t stride = XQT_GetPixRowBytes(pm);
  t_sketch_dib *dib = base && stride >= 4 * w ? sketch_dib_new(w, h) : nullptr;
  if (dib) {
    uint8_t *top = sketch_dib_toprow(dib);
    // Moving by the row step from the top row writes the picture top down whatever the order of
    // the rows in memory.
    const t_atom_long step = sketch_dib_rowstep(dib);
    for (t_atom_long y = 0; y < h; ++y) {
      const uint8_t *s = base + size_t(y) * size_t(stride);
      uint8_t *d = top + y * step;
      for (t_atom_long x = 0; x < w; ++x, s += 4, d += 4) d[0] = s[3], d[1] = s[2], d[2] = s[1], d[3] = s[0];
    }
  }
  XQT_UnlockPixels(pm);
  return dib;
}

// The image layer's loader: qtimage_open hands back QuickTime's own world, whose pixels become
// the bitmap's.
t_atom_long qtimage_loader(const char *name, short path, t_sketch_dib **out) {
  *out = nullptr;
  qti_extra *extra = qti_extra_new();
  // The same -108 is what fromfile reports as not enough memory.
  if (!extra) return -108;
  qti_extra_flags_set(extra, QTI_FLAG_QTWORLD);
  GWorldPtr gw = nullptr;
  const short result = qtimage_open(name, path, &gw, extra);
  qti_extra_free(extra);
  // The world is disposed of even when the open reported an error or no bitmap could be made from
  // it, since the pixels have been copied by then.
  if (gw) {
    *out = gworld_to_dib(gw);
    XQT_DisposeGWorld(gw);
  }
  return result;
}

sketch_image_loader_fn image_loader = qtimage_loader;

// These readers give a default for an argument beyond the end of the list, so methods can take
// short messages without checking ac themselves.
float fl(long ac, t_atom *av, long i, float d = 0) { return i < ac ? (float)atom_getfloat(av + i) : d; }
t_atom_long lg(long ac, t_atom *av, long i, t_atom_long d = 0) { return i < ac ? atom_getlong(av + i) : d; }
// A missing channel means red, while an argument that is present but not a symbol gives -1, so
// channels can be chosen by name only.
t_atom_long channel_arg(long ac, t_atom *av, long i) {
  if (i >= ac) return 2;  // red
  return av[i].a_type == A_SYM ? sketch_channel_index(atom_getsym(av + i)) : -1;
}

// Replaces the bitmap with an opaque black one of the size in width and height. The old bitmap is
// freed first, so its pixels are lost even if the new one fails, and bitmap is then null while
// width and height keep the refused values.
void makedib(t_sketch_image *x) {
  sketch_dib_free(x->bitmap);
  x->bitmap = nullptr;
  if (x->width > 0 && x->height > 0 && x->width <= kMaxSide && x->height <= kMaxSide)
    x->bitmap = sketch_dib_new(x->width, x->height);
  if (!x->bitmap) {
    error("sketch_image: could not create image");
    return;
  }
  sketch_dib_fill(x->bitmap, 0, 0, 0, 255);
}

// The bitmap of a sketch or sketch_image, and whether it is a sketch drawn at double size.
t_sketch_dib *source_bitmap(const t_atom *a, bool *is_sketch, bool *fsaa) {
  *is_sketch = *fsaa = false;
  // Validity is tested before the class name is asked for, because the atom may hold a pointer to
  // an object that has since been freed.
  if (!a || a->a_type != A_OBJ || !object_isvalid(a->a_w.w_obj)) return nullptr;
  void *o = a->a_w.w_obj;
  t_symbol *cls = object_classname(o);
  if (cls == sketch_syms.sketch) {
    *is_sketch = true;
    *fsaa = object_attr_getlong(o, gensym("fsaa")) != 0;
  } else if (cls != sketch_syms.sketch_image) {
    return nullptr;
  }
  return (t_sketch_dib *)object_method(o, gensym("getnative"));
}

// Used only while x is being built. makedib frees the bitmap of x before the copy reads s, so src
// must never be x itself.
t_atom_long fromobject(t_sketch_image *x, const t_atom *src) {
  bool is_sketch, fsaa;
  t_sketch_dib *s = source_bitmap(src, &is_sketch, &fsaa);
  if (!s) {
    // Without a usable source the object still gets a black picture, in the size the creation
    // arguments asked for.
    makedib(x);
    return -1;
  }
  // A double-size sketch is brought down to half on each side, rounding down: 641 by 480 becomes
  // 320 by 240.
  x->width = fsaa ? s->width / 2 : s->width;
  x->height = fsaa ? s->height / 2 : s->height;
  makedib(x);
  if (!x->bitmap) return -1;
  // A sketch's pixels come opaque; an image's come as they are.
  sketch_dib_copy(s, x->bitmap, (fsaa ? 1 : 0) | (is_sketch ? 8 : 0), 0, 0, 0, 0, 0, 0, 0, 0, 1);
  return 0;
}

// A file that is not found leaves the object without a bitmap and with both sizes at -1. One that
// is found but yields no picture falls back to a black one in the requested size.
void fromfile(t_sketch_image *x, t_symbol *name) {
  char file[KEL_MAX_FILENAME];
  // The lookup is given a local buffer, so the shared text of the symbol is left alone; a longer
  // name is cut to fit.
  std::snprintf(file, sizeof file, "%s", name->s_name);
  short path = 0;
  t_fourcc type = 0;
  if (locatefile_extended(file, &path, &type, nullptr, 0)) {
    error("sketch_image: can't find file %s", name->s_name);
    x->width = x->height = -1;
    return;
  }
  t_sketch_dib *dib = nullptr;
  const t_atom_long status = image_loader(file, path, &dib);
  if (status == -108) error("sketch_image: not enough memory to open %s", name->s_name);
  else if (status) error("sketch_image: %s error %d opening file", name->s_name, (int)status);
  // The bitmap decides, not the status: a picture delivered along with an error is still used, and
  // its own size overrides the creation arguments.
  if (dib) {
    sketch_dib_free(x->bitmap);
    x->bitmap = dib;
    x->width = dib->width;
    x->height = dib->height;
  } else if (!x->bitmap) {
    makedib(x);
  }
}

// Takes an optional file name or source object, then an optional width and height. No size means
// 32 by 32, a single number means a square, and values below 1 become 1. Nothing sets bitmap
// before the helpers free or test it, so this relies on object_alloc returning zeroed memory.
void *image_new(t_symbol *, long ac, t_atom *av) {
  auto *x = (t_sketch_image *)object_alloc(image_class);
  if (!x) return nullptr;
  x->width = x->height = 32;
  t_symbol *file = nullptr;
  const t_atom *source = nullptr;
  if (ac > 0 && av->a_type == A_SYM) file = atom_getsym(av), ++av, --ac;
  else if (ac > 0 && av->a_type == A_OBJ) source = av, ++av, --ac;
  if (ac > 0) {
    x->width = std::max<t_atom_long>(atom_getlong(av), 1);
    x->height = ac > 1 ? std::max<t_atom_long>(atom_getlong(av + 1), 1) : x->width;
  }
  if (source) fromobject(x, source);
  else if (file) fromfile(x, file);
  else makedib(x);
  return x;
}

void image_free(t_sketch_image *x) {
  sketch_dib_free(x->bitmap);
  x->bitmap = nullptr;
}

// Setting the size discards the picture and starts again in black. Unlike creation, values are not
// raised to 1, so a zero or negative side leaves no bitmap.
t_max_err size_set(t_sketch_image *x, void *, t_atom_long ac, t_atom *av) {
  if (ac <= 0 || !av) return 0;
  x->width = atom_getlong(av);
  x->height = ac > 1 ? atom_getlong(av + 1) : x->width;
  makedib(x);
  return 0;
}

// Hands out the bitmap itself, not a copy; the pointer goes stale as soon as a method replaces the
// picture, so fetch it again for each use.
void *m_getnative(t_sketch_image *x) { return x->bitmap; }

void *m_getpixel(t_sketch_image *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  // Opaque black is preset so that the four returned floats are defined even if the read fills
  // nothing in.
  float c[4] = {0, 0, 0, 1};
  sketch_dib_getpixel(x->bitmap, lg(ac, av, 0), lg(ac, av, 1), c);
  t_atom out[4];
  for (int i = 0; i < 4; ++i) atom_setfloat(out + i, c[i]);
  atom_setobj(rv, atomarray_new(4, out));
  return nullptr;
}
void *m_setpixel(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  // Missing colour parts count as 0 but a missing alpha as 1, so three numbers make an opaque
  // colour.
  const float c[4] = {fl(ac, av, 2), fl(ac, av, 3), fl(ac, av, 4), fl(ac, av, 5, 1)};
  return (void *)(intptr_t)sketch_dib_setpixel(x->bitmap, lg(ac, av, 0), lg(ac, av, 1), c);
}
void *m_clear(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  const float c[4] = {fl(ac, av, 0), fl(ac, av, 1), fl(ac, av, 2), fl(ac, av, 3, 1)};
  return (void *)(intptr_t)sketch_dib_clear(c, x->bitmap);
}
void *m_clearchannel(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  return (void *)(intptr_t)sketch_dib_clearchannel(x->bitmap, channel_arg(ac, av, 0), fl(ac, av, 1, 1));
}
void *m_adjustchannel(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  return (void *)(intptr_t)sketch_dib_adjustchannel(x->bitmap, channel_arg(ac, av, 0), fl(ac, av, 1, 1), fl(ac, av, 2));
}

// Sets only alpha, from the distance of each pixel to a key colour, with arguments red, green,
// blue, tolerance, fade, low alpha, high alpha. Pixels within the tolerance get the low value,
// those beyond tolerance plus fade the high one, and those between a linear mix.
void *m_alphachroma(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  if (!x->bitmap) return nullptr;
  auto unit = [](float v) { return std::clamp(v, 0.f, 1.f); };
  const int32_t R = (int32_t)(unit(fl(ac, av, 0)) * 255), G = (int32_t)(unit(fl(ac, av, 1)) * 255),
                B = (int32_t)(unit(fl(ac, av, 2)) * 255);
  // Both widths are capped at 4096 before scaling, so the products and the sum T + F stay well
  // inside 32 bits; the distance itself never exceeds 765.
  const int32_t T = (int32_t)(std::min(std::fabs(fl(ac, av, 3)), 4096.f) * 256),
                F = (int32_t)(std::min(std::fabs(fl(ac, av, 4)), 4096.f) * 256);
  const int32_t lo = (int32_t)(unit(fl(ac, av, 5)) * 255), hi = (int32_t)(unit(fl(ac, av, 6, 1)) * 255);
  t_sketch_dib *d = x->bitmap;
  for (int32_t y = 0; y < d->height; ++y) {
    uint8_t *p = d->bits + size_t(y) * d->rowbytes;
    for (int32_t i = 0; i < d->width; ++i, p += 4) {
      // The distance is the sum of the three channel differences, with the bytes stored blue,
      // green, red.
      const int32_t dist = std::abs(p[2] - R) + std::abs(p[1] - G) + std::abs(p[0] - B);
      if (dist <= T) p[3] = (uint8_t)lo;
      else if (dist < T + F) p[3] = (uint8_t)(lo + ((((dist - T) * 256 / F) * (hi - lo)) >> 8));
      else p[3] = (uint8_t)hi;
    }
  }
  return nullptr;
}

// Shared by copypixels and blendpixels. After the source, and the alpha when blending, come source
// x and y, destination x and y, width and height; left-out numbers are 0.
void transfer(t_sketch_image *x, long ac, t_atom *av, bool blend) {
  bool is_sketch, fsaa;
  // With no arguments the two flags stay unset, which is harmless because the null source returns
  // before they are read.
  t_sketch_dib *s = ac > 0 ? source_bitmap(av, &is_sketch, &fsaa) : nullptr;
  if (!s || !x->bitmap) return;
  const long first = blend ? 2 : 1;
  const float alpha = blend ? fl(ac, av, 1, 1) : 1;
  t_atom_long n[6];
  for (int i = 0; i < 6; ++i) n[i] = lg(ac, av, first + i);
  const t_atom_long flags = (is_sketch && fsaa ? 1 : 0) | (is_sketch ? 8 : 0) | (blend ? 4 : 0);
  // The same width and height serve both rectangles: the numbers 10 20 0 5 64 32 take a 64 by 32
  // area at 10, 20 and place it at 0, 5.
  sketch_dib_copy(s, x->bitmap, flags, n[0], n[1], n[4], n[5], n[2], n[3], n[4], n[5], alpha);
}
void *m_copypixels(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  transfer(x, ac, av, false);
  return nullptr;
}
void *m_blendpixels(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  transfer(x, ac, av, true);
  return nullptr;
}

// Accepts only another sketch_image, or x itself, because it casts the object and reads its bitmap
// field directly; a sketch gives -1.
t_atom_long channels(t_sketch_image *x, long ac, t_atom *av, bool blend) {
  if (ac <= 0 || av->a_type != A_OBJ || !object_isvalid(av->a_w.w_obj) ||
      object_classname(av->a_w.w_obj) != sketch_syms.sketch_image)
    return -1;
  auto *src = (t_sketch_image *)av->a_w.w_obj;
  const long first = blend ? 2 : 1;
  const float alpha = blend ? fl(ac, av, 1, 1) : 1;
  const t_atom_long flags = (blend ? 4 : 0) | (lg(ac, av, first + 2) ? 0x10 : 0);
  // The message names two channels, and they are passed on in the opposite order: the second goes
  // with the source bitmap's position and the first with the destination's.
  return sketch_dib_copychannel(src->bitmap, x->bitmap, flags, channel_arg(ac, av, first + 1),
                                channel_arg(ac, av, first), alpha);
}
void *m_copychannel(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  return (void *)(intptr_t)channels(x, ac, av, false);
}
void *m_blendchannel(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  return (void *)(intptr_t)channels(x, ac, av, true);
}
void *m_flip(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  return (void *)(intptr_t)sketch_dib_flip(x->bitmap, lg(ac, av, 0, 1), lg(ac, av, 1, 1));
}
void *m_swapxy(t_sketch_image *x, t_symbol *, long, t_atom *) {
  if (!x->bitmap) return nullptr;
  // The transposed bitmap is built separately with the sides exchanged, so if it cannot be made
  // the picture and its sizes stay as they were.
  t_sketch_dib *t = sketch_dib_new(x->bitmap->height, x->bitmap->width);
  if (!t) return nullptr;
  sketch_dib_transpose(x->bitmap, t);
  sketch_dib_free(x->bitmap);
  x->bitmap = t;
  std::swap(x->width, x->height);
  return nullptr;
}

t_symbol *matrix_name(t_atom *av) { return av[0].a_type == A_SYM ? atom_getsym(av) : gensym(""); }

// Replaces the picture with a matrix of four char planes, taking its size. Returns 0 on success
// and -1 otherwise.
void *m_fromnamedmatrix(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  if (ac <= 0) return (void *)(intptr_t)-1;
  const t_sketch_matrix_hooks *h = sketch_matrix_hooks();
  t_sketch_matrix m{};
  if (!h->find(matrix_name(av), &m)) return (void *)(intptr_t)-1;
  t_atom_long result = -1;
  // The layout is checked before makedib runs, so an unsuitable matrix leaves the present picture
  // intact. Every path after a successful find goes through done, which is why the outcome is kept
  // in result.
  if (m.data && m.is_char && m.planes == 4 && m.dims[0] > 0 && m.dims[1] > 0 && m.stride >= 4 * m.dims[0]) {
    x->width = m.dims[0];
    x->height = m.dims[1];
    makedib(x);
    // A picture that could not be made takes nothing.
    if (x->bitmap) {
      for (int32_t i = 0; i < m.dims[1]; ++i) {
        const uint8_t *c = m.data + size_t(i) * size_t(m.stride);
        // Matrix row 0 is the top of the picture while bits begins with the bottom row, so in a
        // picture 3 high, row 0 goes to bitmap row 2.
        uint8_t *p = x->bitmap->bits + size_t(x->bitmap->height - 1 - i) * x->bitmap->rowbytes;
        for (int32_t j = 0; j < m.dims[0]; ++j, c += 4, p += 4) p[0] = c[3], p[1] = c[2], p[2] = c[1], p[3] = c[0];
      }
      result = 0;
    }
  }
  h->done(&m);
  return (void *)(intptr_t)result;
}

void *m_tonamedmatrix(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  if (ac <= 0 || !x->bitmap) return (void *)(intptr_t)-1;
  const t_sketch_matrix_hooks *h = sketch_matrix_hooks();
  t_symbol *name = matrix_name(av);
  t_sketch_matrix m{};
  if (!h->find(name, &m)) return (void *)(intptr_t)-1;
  // The first find only proves that the matrix exists. It is closed before the resize and looked
  // up again afterwards, because the data pointer, stride and dimensions from before may no longer
  // hold.
  h->done(&m);
  h->resize(name, x->width, x->height);
  if (!h->find(name, &m)) return (void *)(intptr_t)-1;
  t_atom_long result = -1;
  const int32_t w = x->bitmap->width, hgt = x->bitmap->height;
  // The matrix may have kept other dimensions: it must hold the whole picture.
  if (m.data && m.is_char && m.planes == 4 && m.dims[0] >= w && m.dims[1] >= hgt && m.stride >= 4 * w) {
    for (int32_t i = 0; i < hgt; ++i) {
      uint8_t *c = m.data + size_t(i) * size_t(m.stride);
      const uint8_t *p = x->bitmap->bits + size_t(hgt - 1 - i) * x->bitmap->rowbytes;
      for (int32_t j = 0; j < w; ++j, c += 4, p += 4) c[0] = p[3], c[1] = p[2], c[2] = p[1], c[3] = p[0];
    }
    result = 0;
  }
  h->done(&m);
  return (void *)(intptr_t)result;
}

// Rescales the picture with the Mitchell filter; sizes below 4 are raised to 4.
void *m_scale(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  if (ac <= 0) return nullptr;
  // A missing height takes the width after it was raised: 100 alone gives 100 by 100, 2 alone
  // gives 4 by 4, and 100 2 gives 100 by 4.
  const t_atom_long w = std::max<t_atom_long>(lg(ac, av, 0), 4), h = std::max<t_atom_long>(lg(ac, av, 1, w), 4);
  if (!x->bitmap) return (void *)(intptr_t)-1;
  t_sketch_dib *dib = w <= kMaxSide && h <= kMaxSide ? sketch_dib_new(w, h) : nullptr;
  if (!dib) {
    error("sketch_image: could not create image");
    return (void *)(intptr_t)-1;
  }
  bitwrap_bitmap src, dst;
  // A nonzero result from any of these calls means failure. The old picture is released only after
  // all have succeeded, so a failed rescale changes nothing.
  if (sketch_dib_wrap(&src, x->bitmap) || sketch_dib_wrap(&dst, dib) ||
      bitwrap_interp(&src, &dst, bitwrap_mitchell_filter, 0)) {
    sketch_dib_free(dib);
    return (void *)(intptr_t)-1;
  }
  sketch_dib_free(x->bitmap);
  x->bitmap = dib;
  x->width = w;
  x->height = h;
  return nullptr;
}

}  // namespace

// Replaces the loader for all images made later; null restores the QuickTime one. A loader must
// hand over a bitmap the image may free, and should use -108 for lack of memory.
void sketch_image_loader_set(sketch_image_loader_fn fn) { image_loader = fn ? fn : qtimage_loader; }

void sketch_image_init(void) {
  // Makes repeated calls harmless; image_class is set only once the class is registered, so a
  // failed class_new can be tried again.
  if (image_class) return;
  t_class *c = class_new("sketch_image", (method)image_new, (method)image_free, sizeof(t_sketch_image), nullptr,
                         A_GIMME, 0);
  if (!c) return;
  class_obexoffset_set(c, offsetof(t_sketch_image, obex));
  class_addattr(c, attr_offset_array_new("size", _sym_long, 2, 0, nullptr, (method)size_set, 0,
                                         offsetof(t_sketch_image, width)));
  // getnative returns a raw pointer, so it is registered as A_CANT, for calls from C code such as
  // source_bitmap rather than for messages.
  class_addmethod(c, (method)m_getnative, "getnative", A_CANT, 0);
  // getpixel is kept out of the table because it has an extra parameter for its returned array.
  class_addmethod(c, (method)m_getpixel, "getpixel", A_GIMMEBACK, 0);
  static const struct {
    const char *name;
    void *(*fn)(t_sketch_image *, t_symbol *, long, t_atom *);
  } table[] = {{"setpixel", m_setpixel},         {"clear", m_clear},
               {"clearchannel", m_clearchannel}, {"adjustchannel", m_adjustchannel},
               {"alphachroma", m_alphachroma},   {"copypixels", m_copypixels},
               {"blendpixels", m_blendpixels},   {"copychannel", m_copychannel},
               {"blendchannel", m_blendchannel}, {"flip", m_flip},
               {"swapxy", m_swapxy},             {"scale", m_scale},
               {"fromnamedmatrix", m_fromnamedmatrix},
               {"tonamedmatrix", m_tonamedmatrix}};
  // The table entries share one function type, so the compiler checks each signature before the
  // cast to method hides it.
  for (const auto &e : table) class_addmethod(c, (method)e.fn, e.name, A_GIMME, 0);
  class_register(_sym_nobox, c);
  image_class = c;
}
