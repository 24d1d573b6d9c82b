// Object images: a PNG picture shown in an object box in place of its text. The file is read on
// the main thread, decoded on a worker thread and collected back on the main thread, where it
// becomes an offscreen world drawn stretched into the box. A record being freed stops and joins
// its worker first, so the worker never touches a freed record or box.
#include <png.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kel/kel_binbuf.h"
#include "kel/kel_obex.h"
#include "kel/kel_path.h"
#include "kel/kel_qelem.h"
#include "kel/kel_sysfile.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/dynlibs.h"

namespace {

// Bounds on what a document may ask for: the file read, and the picture decoded (its header is
// checked before any pixel memory is taken).
constexpr t_atom_long kMaxFileBytes = 64L * 1024 * 1024;
constexpr uint32_t kMaxSide = 8192;
constexpr uint64_t kMaxPixels = 4096ull * 4096ull;

enum ImageError { kNotPicture = 1, kTooLarge = 2, kDamaged = 3, kUnreadable = 4 };

}  // namespace

struct boximage {
  t_box *box = nullptr;
  t_symbol *file = nullptr;
  int16_t width = 0, height = 0;
  int32_t frame = 0;
  bool load_failed = false;
  GWorldPtr source = nullptr;
  t_qelem *ready = nullptr;
  std::thread worker;
  // 0 idle, 1 running, -1 finished with its result waiting to be collected: the worker's last write.
  std::atomic<int> state{0};
  std::atomic<bool> freeing{false};
  // The job: the worker owns these while the state is 1.
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> pixels;  // alpha, red, green, blue, rows top down
  uint32_t px_width = 0, px_height = 0;
  int error = 0;
};

void (*boximage_redraw)(t_boximage *x) = nullptr;

namespace {

std::unordered_map<t_box *, t_boximage *> &images() {
  static std::unordered_map<t_box *, t_boximage *> m;
  return m;
}

struct Reader {
  const std::vector<uint8_t> *bytes;
  size_t at;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
  auto *r = static_cast<Reader *>(tbx::png_calls()->png_get_io_ptr(png));
  if (r->at + count > r->bytes->size()) tbx::png_calls()->png_error(png, "truncated");
  std::memcpy(out, r->bytes->data() + r->at, count);
  r->at += count;
}

void silent_warning(png_structp, png_const_charp) {}
// Errors go back to decode's setjmp without a word on the standard error: the console gets the code.
void silent_error(png_structp png, png_const_charp) { tbx::png_calls()->png_longjmp(png, 1); }

uint32_t big_endian(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Decodes the job's bytes into its pixels; the error code, or 0. Stops early, with no result,
// once the record is being freed.
int decode(t_boximage *x) {
  // libpng is opened on first use; without it no picture is read.
  const tbx::PngCalls *P = tbx::png_calls();
  if (!P) return kUnreadable;
  if (x->bytes.size() < 8 || P->png_sig_cmp(x->bytes.data(), 0, 8)) return kNotPicture;
  // The size, from the header chunk that must come first, before the decoder takes anything.
  if (x->bytes.size() >= 24 && !std::memcmp(x->bytes.data() + 12, "IHDR", 4)) {
    const uint32_t w = big_endian(x->bytes.data() + 16), h = big_endian(x->bytes.data() + 20);
    if (w > kMaxSide || h > kMaxSide || uint64_t(w) * h > kMaxPixels) return kTooLarge;
  }
  png_structp png = P->png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silent_error, silent_warning);
  if (!png) return kUnreadable;
  png_infop info = P->png_create_info_struct(png);
  if (!info) {
    P->png_destroy_read_struct(&png, nullptr, nullptr);
    return kUnreadable;
  }
  Reader reader{&x->bytes, 0};
  std::vector<uint8_t> &pixels = x->pixels;
  volatile int result = 0;
  // Nothing with a destructor is made between here and the last png call: a png error jumps back.
  if (setjmp(*P->png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    P->png_destroy_read_struct(&png, &info, nullptr);
    pixels.clear();
    return result ? result : kDamaged;
  }
  P->png_set_read_fn(png, &reader, read_bytes);
  P->png_set_user_limits(png, kMaxSide, kMaxSide);
  P->png_read_info(png, info);
  const uint32_t w = P->png_get_image_width(png, info), h = P->png_get_image_height(png, info);
  if (!w || !h || w > kMaxSide || h > kMaxSide || uint64_t(w) * h > kMaxPixels) {
    result = kTooLarge;
    P->png_error(png, "too large");
  }
  P->png_set_expand(png);
  P->png_set_strip_16(png);
  P->png_set_gray_to_rgb(png);
  P->png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
  P->png_set_swap_alpha(png);
  const int passes = P->png_set_interlace_handling(png);
  P->png_read_update_info(png, info);
  if (P->png_get_rowbytes(png, info) != size_t(w) * 4) {
    result = kNotPicture;
    P->png_error(png, "unexpected format");
  }
  pixels.assign(size_t(w) * h * 4, 0);
  for (int pass = 0; pass < passes; pass++)
    for (uint32_t y = 0; y < h; y++) {
      if (x->freeing.load(std::memory_order_relaxed)) P->png_error(png, "stopped");
      P->png_read_row(png, pixels.data() + size_t(y) * w * 4, nullptr);
    }
  P->png_destroy_read_struct(&png, &info, nullptr);
  x->px_width = w;
  x->px_height = h;
  return 0;
}

void work(t_boximage *x) {
  x->error = decode(x);
  x->bytes.clear();
  x->bytes.shrink_to_fit();
  // The ready element is told before the state is published: once the main thread sees -1 it
  // may free the record.
  if (!x->freeing.load()) qelem_set(x->ready);
  x->state.store(-1, std::memory_order_release);
}

// Reads the file into the job (main thread); an error code, or 0.
int read_file(t_boximage *x) {
  char name[KEL_MAX_FILENAME];
  std::snprintf(name, sizeof name, "%s", x->file->s_name);
  short path = 0;
  t_fourcc type = 0;
  if (locatefile_extended(name, &path, &type, nullptr, 0)) {
    error("%s: object image file not found", x->file->s_name);
    return -1;
  }
  t_sysfile *f = nullptr;
  if (path_opensysfile(name, path, &f, PATH_READ_PERM) || !f) return kUnreadable;
  t_atom_long size = 0;
  int err = 0;
  if (sysfile_geteof(f, &size) || size < 0)
    err = kUnreadable;
  else if (size > kMaxFileBytes)
    err = kTooLarge;
  else {
    x->bytes.resize(size_t(size));
    t_atom_long count = size;
    if (sysfile_read(f, &count, x->bytes.data()) || count != size) err = kUnreadable;
  }
  sysfile_close(f);
  if (err) x->bytes.clear();
  return err;
}

// Takes a finished worker's result (main thread).
void collect(t_boximage *x) {
  if (x->state.load(std::memory_order_acquire) != -1) return;
  if (x->worker.joinable()) x->worker.join();
  x->state.store(0);
  const int err = x->error;
  x->error = 0;
  if (err) {
    error("%s: error %d opening object image file", x->file->s_name, err);
    x->load_failed = true;
  } else if (!x->pixels.empty()) {
    Rect bounds{0, 0, int16_t(x->px_height), int16_t(x->px_width)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) {
      error("boximage: could not create gworld");
      x->load_failed = true;
    } else {
      PixMapHandle pm = GetGWorldPixMap(world);
      LockPixels(pm);
      auto *base = reinterpret_cast<uint8_t *>(GetPixBaseAddr(pm));
      const size_t stride = size_t(GetPixRowBytes(pm));
      for (uint32_t y = 0; y < x->px_height; y++)
        std::memcpy(base + y * stride, x->pixels.data() + size_t(y) * x->px_width * 4, size_t(x->px_width) * 4);
      UnlockPixels(pm);
      if (x->source) DisposeGWorld(x->source);
      x->source = world;
    }
  }
  x->pixels.clear();
  x->pixels.shrink_to_fit();
}

void ready_fn(t_boximage *x) {
  collect(x);
  if (x->source && x->box && boximage_redraw) boximage_redraw(x);
}

void free_source(t_boximage *x) {
  if (x->source) DisposeGWorld(x->source);
  x->source = nullptr;
}

// Stops and joins a running worker (main thread).
void stop_worker(t_boximage *x) {
  x->freeing.store(true);
  if (x->worker.joinable()) x->worker.join();
  x->freeing.store(false);
  x->state.store(0);
  x->pixels.clear();
  x->bytes.clear();
  x->error = 0;
}

}  // namespace

t_boximage *boximage_new(t_box *box, t_symbol *file, int16_t width, int16_t height, int32_t frame) {
  if (!box) return nullptr;
  auto *x = new t_boximage;
  x->box = box;
  x->file = file ? file : gensym("");
  x->width = width;
  x->height = height;
  x->frame = frame;
  x->ready = qelem_new(x, (method)ready_fn);
  if (t_boximage *old = boximage_ofbox(box)) boximage_free(old);
  images()[box] = x;
  return x;
}

t_boximage *boximage_ofbox(const t_box *box) {
  auto it = images().find(const_cast<t_box *>(box));
  return it == images().end() ? nullptr : it->second;
}

void boximage_free(t_boximage *x) {
  if (!x) return;
  stop_worker(x);
  if (x->box) {
    auto it = images().find(x->box);
    if (it != images().end() && it->second == x) images().erase(it);
  }
  x->box = nullptr;
  free_source(x);
  qelem_free(x->ready);
  delete x;
}

void boximage_boxfreed(t_box *box) { boximage_free(boximage_ofbox(box)); }

void boximage_setfile(t_boximage *x, t_symbol *file) {
  if (!x || !file || file == x->file) return;
  if (file == gensym("")) {
    boximage_free(x);
    return;
  }
  stop_worker(x);
  x->file = file;
  x->load_failed = false;
  free_source(x);
}

void box_setimage(t_box *box, t_symbol *file) {
  if (!box || !file) return;
  if (t_boximage *x = boximage_ofbox(box)) {
    boximage_setfile(x, file);
    return;
  }
  if (file != gensym(""))
    boximage_new(box, file, int16_t(box->b_rect.right - box->b_rect.left),
                 int16_t(box->b_rect.bottom - box->b_rect.top), 1);
}

int16_t boximage_load(t_boximage *x) {
  if (!x) return -1;
  collect(x);
  if (x->source || x->load_failed || x->state.load() != 0 || x->file == gensym("")) return 0;
  const int err = read_file(x);
  if (err) {
    if (err > 0) error("%s: error %d opening object image file", x->file->s_name, err);
    x->load_failed = true;
    return -1;
  }
  x->state.store(1);
  try {
    x->worker = std::thread(work, x);
  } catch (...) {
    // No thread: nothing runs and the image is not tried again until the file changes.
    x->state.store(0);
    x->bytes.clear();
    x->load_failed = true;
    error("%s: error %d opening object image file", x->file->s_name, int(kUnreadable));
    return -1;
  }
  return 0;
}

void boximage_wait(t_boximage *x) {
  if (!x) return;
  if (x->worker.joinable()) x->worker.join();
  qelem_unset(x->ready);
  collect(x);
}

int16_t boximage_draw(t_boximage *x) {
  if (!x || !x->box) return 0;
  if (!x->source) boximage_load(x);
  if (!x->source) return 0;
  GrafPtr port;
  GetPort(&port);
  if (!port) return 0;
  const t_boxrect &b = x->box->b_rect;
  x->width = int16_t(b.right - b.left);
  x->height = int16_t(b.bottom - b.top);
  Rect dst{b.top, b.left, b.bottom, b.right};
  Rect src;
  GetPortBounds(x->source, &src);
  CopyBits(GetPortBitMapForCopyBits(x->source), GetPortBitMapForCopyBits(port), &src, &dst, srcCopy, nullptr);
  if (x->frame & 1) FrameRect(&dst);
  return 1;
}

void boximage_save(const t_box *box, t_binbuf *b) {
  const t_boximage *x = boximage_ofbox(box);
  if (!x || !b) return;
  binbuf_vinsert(b, "ssslll", _sym_P, gensym("objectimage"), x->file, (t_atom_long)x->width,
                 (t_atom_long)x->height, (t_atom_long)x->frame);
}

int16_t boximage_loaded(const t_boximage *x) { return x && x->source ? 1 : 0; }

t_box *boximage_box(const t_boximage *x) { return x ? x->box : nullptr; }

void *patcher_objectimage(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  t_box *b = p ? p->p_firstbox : nullptr;
  if (!b) return nullptr;
  // Only object boxes show images: another box says so, as it does for any message it lacks.
  if (!isnewex(b)) {
    error("%s: doesn't understand \"setimage\"", object_classname(box_object(b))->s_name);
    return nullptr;
  }
  t_symbol *file = argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : gensym("");
  auto number = [&](long i) -> t_atom_long {
    if (i >= argc || (argv[i].a_type != A_LONG && argv[i].a_type != A_FLOAT)) return 0;
    return atom_getlong(argv + i);
  };
  auto side = [](t_atom_long v) { return int16_t(v < 0 ? 0 : v > 32767 ? 32767 : v); };
  boximage_new(b, file, side(number(1)), side(number(2)), int32_t(number(3)));
  box_markredraw(b);
  return nullptr;
}
