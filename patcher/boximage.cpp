// Object images: a picture file (PNG, JPEG, GIF, a picture file or a movie's first frame) shown
// in an object box in place of its text. The file is found on the main thread; a worker thread
// decodes it through the image layer and rescales it to the box's size with the Mitchell filter;
// the main thread collects both worlds and draws the rescaled one, or the decoded one stretched
// while the box has another size. Once a resized box has kept its new size for 250 ms (the
// settle clock), the worker rescales the decoded picture to it again. A record being freed
// stops and joins its worker first, so the worker never touches a freed record or box.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kel/kel_binbuf.h"
#include "kel/kel_bitwrap.h"
#include "kel/kel_obex.h"
#include "kel/kel_path.h"
#include "kel/kel_qelem.h"
#include "kel/kel_sched.h"
#include "kel/kel_sysfile.h"
#include "media/media_internal.h"
#include "patcher/patcher_internal.h"

namespace {

// The image layer bounds a picture's size from its header before it takes pixel memory.
constexpr int kNoThread = -108;
// How long a box's size must stay unchanged before the picture is rescaled to it.
constexpr t_atom_long kSettleMs = 250;

}  // namespace

struct boximage {
  t_box *box = nullptr;
  t_symbol *file = nullptr;
  int16_t width = 0, height = 0;
  int32_t frame = 0;
  bool load_failed = false;
  GWorldPtr source = nullptr;
  t_qelem *ready = nullptr;
  t_clock *settle = nullptr;
  // The box's size at the last drawing, and whether it has been stable for the settle time.
  int16_t drawn_width = -1, drawn_height = -1;
  bool settled = true;
  // The decoded picture is a JPEG reduced for the box's size when it was decoded: a box that
  // grows past what it covers decodes the file again.
  bool reduced = false;
  // The size a rescale last failed at: not tried again at that size.
  int16_t failed_width = -1, failed_height = -1;
  std::thread worker;
  // 0 idle, 1 running, -1 finished with its result waiting to be collected: the worker's last write.
  std::atomic<int> state{0};
  std::atomic<bool> freeing{false};
  // The job: the worker owns these while the state is 1.
  media::qtimage_file found;
  int16_t job_width = 0, job_height = 0;  // the box's size the picture is rescaled to
  bool job_decode = false;  // decode the file; else rescale the source the main thread keeps
  bool job_reduced = false;
  GWorldPtr decoded = nullptr;
  GWorldPtr rescaled = nullptr;
  int error = 0;
  bool rescale_failed = false;
  // The main thread's: the rescaled copy, at the box's size when it was made.
  GWorldPtr scaled = nullptr;
};

void (*boximage_redraw)(t_boximage *x) = nullptr;

namespace {

std::unordered_map<t_box *, t_boximage *> &images() {
  static std::unordered_map<t_box *, t_boximage *> m;
  return m;
}

void dispose(GWorldPtr *w) {
  if (*w) DisposeGWorld(*w);
  *w = nullptr;
}

// The decoded world rescaled into a new world of the box's size; null when that fails.
GWorldPtr rescale(GWorldPtr source, int16_t width, int16_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  Rect bounds{0, 0, height, width};
  GWorldPtr out = nullptr;
  if (NewGWorld(&out, 32, &bounds, nullptr, nullptr, 0) != noErr || !out) return nullptr;
  bitwrap_bitmap src, dst;
  t_atom_long err = 1;
  if (!bitwrap_wrap_gworld(&src, source, &source->portRect)) {
    if (!bitwrap_wrap_gworld(&dst, out, &out->portRect)) {
      err = bitwrap_interp(&src, &dst, bitwrap_mitchell_filter, 0.0);
      UnlockPixels(GetGWorldPixMap(out));
    }
    UnlockPixels(GetGWorldPixMap(source));
  }
  if (err) dispose(&out);
  return out;
}

// Whether a picture decoded at from_w x from_h still serves a box of w x h: a reduced decode
// covers sizes up to half its own, as it was made for.
bool covers(int from_w, int from_h, int w, int h) { return from_w >= 2 * w && from_h >= 2 * h; }

void work(t_boximage *x) {
  if (!x->job_decode) {
    // A rescale of the source the main thread keeps: it neither frees nor replaces it while
    // the worker runs.
    x->rescaled = rescale(x->source, x->job_width, x->job_height);
    x->rescale_failed = !x->rescaled;
    if (!x->freeing.load()) qelem_set(x->ready);
    x->state.store(-1, std::memory_order_release);
    return;
  }
  qti_extra *extra = qti_extra_new();
  GWorldPtr world = nullptr;
  x->error = media::qtimage_open_found(&x->found, &world, extra, x->job_width, x->job_height);
  qti_extra_free(extra);
  const bool jpeg = x->found.type == TB_FOURCC('J', 'P', 'E', 'G');
  media::qtimage_release(&x->found);
  if (x->error) dispose(&world);
  if (world) {
    const Rect &r = world->portRect;
    x->job_reduced = jpeg && covers(r.right - r.left, r.bottom - r.top, x->job_width, x->job_height);
  }
  if (world && !x->freeing.load(std::memory_order_relaxed)) {
    x->rescaled = rescale(world, x->job_width, x->job_height);
    x->rescale_failed = !x->rescaled;
  }
  x->decoded = world;
  // The ready element is told before the state is published: once the main thread sees -1 it
  // may free the record.
  if (!x->freeing.load()) qelem_set(x->ready);
  x->state.store(-1, std::memory_order_release);
}

// Finds the file for the job (main thread); false once it has said why it cannot.
bool find_file(t_boximage *x) {
  char name[KEL_MAX_FILENAME];
  std::snprintf(name, sizeof name, "%s", x->file->s_name);
  short path = 0;
  t_fourcc type = 0;
  if (locatefile_extended(name, &path, &type, nullptr, 0)) {
    error("%s: object image file not found", x->file->s_name);
    return false;
  }
  if (const short err = media::qtimage_find(name, path, &x->found)) {
    error("%s: error %d opening object image file", x->file->s_name, err);
    return false;
  }
  return true;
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
  } else if (x->decoded) {
    if (x->source) DisposeGWorld(x->source);
    if (x->scaled) DisposeGWorld(x->scaled);
    x->source = x->decoded;
    x->reduced = x->job_reduced;
    x->scaled = x->rescaled;
  } else if (x->rescaled || x->rescale_failed) {
    if (x->scaled) DisposeGWorld(x->scaled);
    x->scaled = x->rescaled;
  }
  if (x->rescale_failed) {
    // The decoded picture is drawn stretched instead.
    error("boximage: could not interpolate picture");
    x->failed_width = x->job_width;
    x->failed_height = x->job_height;
  }
  x->decoded = x->rescaled = nullptr;
  x->rescale_failed = false;
}

void ready_fn(t_boximage *x) {
  collect(x);
  // Queued by the settle clock, or by a worker that finished: either way the box's size is the
  // one to draw at from now on.
  x->settled = true;
  if (x->source && x->box && boximage_redraw) boximage_redraw(x);
}

void free_source(t_boximage *x) {
  dispose(&x->source);
  dispose(&x->scaled);
  x->reduced = false;
  x->failed_width = x->failed_height = -1;
}

// The settle clock: while the worker runs, wait for it; else the ready element draws the box
// at its settled size.
void settle_tick(t_boximage *x) {
  if (x->state.load() == 1) clock_delay(x->settle, kSettleMs);
  else qelem_set(x->ready);
}

// Stops and joins a running worker (main thread).
void stop_worker(t_boximage *x) {
  x->freeing.store(true);
  if (x->worker.joinable()) x->worker.join();
  x->freeing.store(false);
  x->state.store(0);
  dispose(&x->decoded);
  dispose(&x->rescaled);
  media::qtimage_release(&x->found);
  x->error = 0;
  x->rescale_failed = false;
}

bool start_worker(t_boximage *x) {
  x->state.store(1);
  try {
    x->worker = std::thread(work, x);
  } catch (...) {
    x->state.store(0);
    return false;
  }
  return true;
}

// A box that settled at a size its rescaled copy was not made for (main thread, worker idle):
// the source rescaled to it on the worker, or, when the source is a reduced decode too small
// for it, the file decoded again for it.
void rescale_for_box(t_boximage *x) {
  if (x->width <= 0 || x->height <= 0) return;
  if (x->width == x->failed_width && x->height == x->failed_height) return;
  x->job_width = x->width;
  x->job_height = x->height;
  const Rect &r = x->source->portRect;
  x->job_decode = x->reduced && !covers(r.right - r.left, r.bottom - r.top, x->width, x->height);
  if (x->job_decode && !find_file(x)) {
    // The file went away: the reduced picture stays, rescaled as it is.
    x->job_decode = false;
    x->reduced = false;
  }
  if (!start_worker(x)) {
    if (x->job_decode) media::qtimage_release(&x->found);
    x->failed_width = x->width;
    x->failed_height = x->height;
  }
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
  x->settle = clock_new(x, (method)settle_tick);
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
  // The clock goes before the ready element it queues.
  if (x->settle) freeobject((t_object *)x->settle);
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
  if (file == gensym("") || !boximage_takes(box)) return;
  boximage_new(box, file, int16_t(box->b_rect.right - box->b_rect.left),
               int16_t(box->b_rect.bottom - box->b_rect.top), 1);
}

bool boximage_takes(t_box *box) {
  if (box && object_isvalid(box) && zgetfn(box, gensym("setimage"))) return true;
  // Only object boxes show images: another box says so, as it does for any message it lacks.
  t_symbol *cls = box && object_isvalid(box) ? object_classname(box_object(box)) : nullptr;
  error("%s: doesn't understand \"setimage\"", cls ? cls->s_name : "box");
  return false;
}

t_symbol *boximage_file(const t_boximage *x) { return x ? x->file : nullptr; }

void *boximage_getimage(t_box *box) { return boximage_ofbox(box); }

void *boximage_setimage(t_box *box, t_boximage *x) {
  auto it = images().find(box);
  t_boximage *old = it == images().end() ? nullptr : it->second;
  if (x == old) return nullptr;
  if (!x) {
    // The record is forgotten, not freed: whoever took it away frees it.
    images().erase(it);
    return nullptr;
  }
  if (x->box != box) return nullptr;
  images()[box] = x;
  if (old) boximage_free(old);
  return nullptr;
}

int16_t boximage_load(t_boximage *x) {
  if (!x) return -1;
  collect(x);
  if (x->source || x->load_failed || x->state.load() != 0 || x->file == gensym("")) return 0;
  if (!find_file(x)) {
    x->load_failed = true;
    return -1;
  }
  x->job_width = int16_t(x->box->b_rect.right - x->box->b_rect.left);
  x->job_height = int16_t(x->box->b_rect.bottom - x->box->b_rect.top);
  x->job_decode = true;
  if (!start_worker(x)) {
    // No thread: nothing runs and the image is not tried again until the file changes.
    media::qtimage_release(&x->found);
    x->load_failed = true;
    error("%s: error %d opening object image file", x->file->s_name, kNoThread);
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
  if (x->width != x->drawn_width || x->height != x->drawn_height) {
    // A new size (the first drawing too): rescaled again once it has stayed for the settle time.
    if (x->drawn_width >= 0) {
      x->settled = false;
      clock_delay(x->settle, kSettleMs);
    }
    x->drawn_width = x->width;
    x->drawn_height = x->height;
  }
  const bool fits = x->scaled && x->scaled->portRect.right == x->width && x->scaled->portRect.bottom == x->height;
  if (x->settled && !fits && x->state.load() == 0) rescale_for_box(x);
  // The rescaled copy while the box keeps the size it was made for; else the decoded picture
  // stretched by the copy.
  GWorldPtr from = fits ? x->scaled : x->source;
  Rect src;
  GetPortBounds(from, &src);
  CopyBits(GetPortBitMapForCopyBits(from), GetPortBitMapForCopyBits(port), &src, &dst, srcCopy, nullptr);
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
  if (!b || !boximage_takes(b)) return nullptr;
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
