// The library's GL contexts: an offscreen context per destination, rendering into a
// framebuffer object with colour and a 24-bit depth buffer, on the process's one GL provider
// (the offscreen layer's function table). A swap reads the frame back into the target matrix.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/media_internal_gl.h"
#include "zeklib_internal.h"

// One offscreen render target and its bookkeeping. width and height give the size of both
// renderbuffers and of frame's rows, so they have to change together. The target is only borrowed:
// destroying the context leaves it alone, and each swap checks it again before writing.
struct zek_glctx {
  void *glctx;
  GLuint fbo, color_rb, depth_rb;
  int32_t width, height;
  void *target;  // a matrix receiving each frame, or null
  t_atom_long interval;
  std::vector<uint8_t> frame;  // the last frame read back, bottom-up BGRA
};

namespace {

// The context this thread made current last; GL's binding is per thread.
thread_local t_zek_glctx *current = nullptr;

// Makes ctx current and ready to draw. Framebuffer and viewport are set on every bind, so drawing
// covers the whole of this context's own framebuffer whatever its last user left bound. A null ctx
// just releases the thread's binding.
bool bind(t_zek_glctx *ctx) {
  t_sketch_gl *gl = sketch_gl();
  if (!gl->ok) return false;
  // A sketch drawing next binds its own context again.
  sketch_current_context_set(nullptr);
  current = ctx;
  if (!ctx) return gl->context_bind(nullptr);
  if (!gl->context_bind(ctx->glctx)) return false;
  gl->BindFramebuffer(GL_FRAMEBUFFER, ctx->fbo);
  gl->Viewport(0, 0, ctx->width, ctx->height);
  return true;
}

// Accepts only a 2-dimensional char matrix of 4 planes, whose cells are as wide as one 32-bit
// pixel. w and h are written only on success.
bool matrix_target_size(void *m, int32_t *w, int32_t *h) {
  if (!zek_matrix_is(m)) return false;
  const t_zek_matrix_info &i = ((t_zek_matrix *)m)->info;
  if (i.type != _sym_char || i.planecount != 4 || i.dimcount != 2) return false;
  *w = i.dim[0];
  *h = i.dim[1];
  return true;
}

}  // namespace

extern "C" {

t_atom_long zek_gl_available(void) { return sketch_gl()->ok ? 1 : 0; }

// Builds the context with its framebuffer and leaves it current on the calling thread, cleared to
// opaque black. Either side may be 1 to 16384; any failure gives null.
t_zek_glctx *zek_gl_create_context_sized(int32_t width, int32_t height) {
  t_sketch_gl *gl = sketch_gl();
  if (!gl->ok || width < 1 || height < 1 || width > 16384 || height > 16384) return nullptr;
  const char *why = "";
  void *glctx = gl->context_new(&why);
  if (!glctx) {
    error("zeklib: %s", why);
    return nullptr;
  }
  auto *ctx = new t_zek_glctx{};
  ctx->glctx = glctx;
  ctx->width = width;
  ctx->height = height;
  ctx->interval = 1;
  // The binding is done by hand because bind() would also attach ctx->fbo, which has not been
  // generated yet.
  sketch_current_context_set(nullptr);
  current = ctx;
  if (!gl->context_bind(glctx)) {
    gl->context_free(glctx);
    delete ctx;
    current = nullptr;
    return nullptr;
  }
  gl->GenFramebuffers(1, &ctx->fbo);
  gl->BindFramebuffer(GL_FRAMEBUFFER, ctx->fbo);
  gl->GenRenderbuffers(1, &ctx->color_rb);
  gl->BindRenderbuffer(GL_RENDERBUFFER, ctx->color_rb);
  gl->RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ctx->color_rb);
  gl->GenRenderbuffers(1, &ctx->depth_rb);
  gl->BindRenderbuffer(GL_RENDERBUFFER, ctx->depth_rb);
  gl->RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  gl->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ctx->depth_rb);
  if (gl->CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    // The record is already filled in far enough for the normal teardown, which deletes the three
    // GL names and the context.
    zek_gl_destroy_context(ctx);
    return nullptr;
  }
  gl->Viewport(0, 0, width, height);
  gl->ClearColor(0, 0, 0, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return ctx;
}

// The size is taken from the matrix once, here. A matrix that later changes its dimensions does
// not resize the context; the swap clips to the smaller of the two.
t_zek_glctx *zek_gl_create_context(void *target, const int32_t *) {
  int32_t w = 0, h = 0;
  if (!matrix_target_size(target, &w, &h)) return nullptr;
  t_zek_glctx *ctx = zek_gl_create_context_sized(w, h);
  if (ctx) ctx->target = target;
  return ctx;
}

}  // extern "C"

// Gives the existing renderbuffers new storage, so the framebuffer's attachments stay as they are.
// An unchanged size returns early, without binding or clearing; otherwise the picture starts again
// as opaque black.
bool zek_gl_context_resize(t_zek_glctx *ctx, int32_t width, int32_t height) {
  if (!ctx || width < 1 || height < 1 || width > 16384 || height > 16384) return false;
  if (width == ctx->width && height == ctx->height) return true;
  if (!bind(ctx)) return false;
  t_sketch_gl *gl = sketch_gl();
  gl->BindRenderbuffer(GL_RENDERBUFFER, ctx->color_rb);
  gl->RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl->BindRenderbuffer(GL_RENDERBUFFER, ctx->depth_rb);
  gl->RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  if (gl->CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  ctx->width = width;
  ctx->height = height;
  // The old pixels no longer fit the new width and height, so zek_gl_context_pixels answers null
  // until the next swap.
  ctx->frame.clear();
  gl->Viewport(0, 0, width, height);
  gl->ClearColor(0, 0, 0, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return true;
}

extern "C" {

t_max_err zek_gl_destroy_context(t_zek_glctx *ctx) {
  if (!ctx) return ZEK_ERR_GENERIC;
  t_sketch_gl *gl = sketch_gl();
  // GL deletes names in the current context, so this one must be bound first, and it is unbound
  // again before being freed.
  if (gl->ok && gl->context_bind(ctx->glctx)) {
    gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->DeleteFramebuffers(1, &ctx->fbo);
    gl->DeleteRenderbuffers(1, &ctx->color_rb);
    gl->DeleteRenderbuffers(1, &ctx->depth_rb);
    gl->context_bind(nullptr);
  }
  if (gl->ok) gl->context_free(ctx->glctx);
  if (current == ctx) current = nullptr;
  sketch_current_context_set(nullptr);
  delete ctx;
  return KEL_ERR_NONE;
}

// Any pointer is accepted, null included, because the swap tests the target each time.
t_max_err zek_gl_set_target(t_zek_glctx *ctx, void *target, t_atom_long) {
  if (!ctx) return ZEK_ERR_GENERIC;
  ctx->target = target;
  return KEL_ERR_NONE;
}

// Null counts as success: it means that no context should be current.
t_max_err zek_gl_set_context(t_zek_glctx *ctx) { return bind(ctx) || !ctx ? KEL_ERR_NONE : ZEK_ERR_GENERIC; }

t_zek_glctx *zek_gl_get_context(void) { return current; }

// Reads the frame back even without a target, so that zek_gl_context_pixels can serve it, then
// copies it to the matrix if there is a usable one. The context stays current afterwards.
t_max_err zek_gl_swap_buffers(t_zek_glctx *ctx) {
  if (!ctx || !bind(ctx)) return ZEK_ERR_GENERIC;
  t_sketch_gl *gl = sketch_gl();
  const size_t row = (size_t)ctx->width * 4;
  ctx->frame.resize(row * (size_t)ctx->height);
  // Rows of width * 4 bytes are multiples of 4 already, so this alignment adds no padding and the
  // rows lie exactly row bytes apart.
  gl->PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl->ReadPixels(0, 0, ctx->width, ctx->height, GL_BGRA, GL_UNSIGNED_BYTE, ctx->frame.data());
  int32_t w = 0, h = 0;
  void *m = ctx->target;
  // The matrix may have gone or changed its layout since the context was made: only the rows
  // and cells both hold are written.
  if (!m || !object_isvalid(m) || !matrix_target_size(m, &w, &h)) return KEL_ERR_NONE;
  auto *tm = (t_zek_matrix *)m;
  // Clipping keeps the top left corner: with a context 480 high and a matrix 240 high, y = 0 reads
  // GL row 479 and y = 239 reads row 240.
  if (w > ctx->width) w = ctx->width;
  if (h > ctx->height) h = ctx->height;
  for (int32_t y = 0; y < h; y++) {
    // GL's rows run bottom-up; the matrix's row 0 is the top. Pixels BGRA become cells ARGB.
    const uint32_t *src = (const uint32_t *)(ctx->frame.data() + row * (size_t)(ctx->height - 1 - y));
    uint32_t *dst = (uint32_t *)(tm->data + (size_t)y * (size_t)tm->info.dimstride[1]);
    // Reversing the four bytes turns 10 20 30 FF (blue, green, red, alpha) into FF 30 20 10.
    for (int32_t x = 0; x < w; x++) dst[x] = __builtin_bswap32(src[x]);
  }
  return KEL_ERR_NONE;
}

t_max_err zek_gl_set_swap_interval(t_zek_glctx *ctx, t_atom_long interval) {
  // Offscreen frames are not tied to a display's refresh: the interval is kept, not applied.
  if (!ctx) return ZEK_ERR_GENERIC;
  ctx->interval = interval;
  return KEL_ERR_NONE;
}

// The values are ignored; only the context is checked.
t_max_err zek_gl_set_floats(t_zek_glctx *ctx, t_atom_long, const float *) {
  return ctx ? KEL_ERR_NONE : ZEK_ERR_GENERIC;
}

// The pointer belongs to the context and holds until its next swap, resize or destruction.
const uint8_t *zek_gl_context_pixels(t_zek_glctx *ctx, int32_t *width, int32_t *height) {
  if (!ctx || ctx->frame.empty()) return nullptr;
  if (width) *width = ctx->width;
  if (height) *height = ctx->height;
  return ctx->frame.data();
}

// Steps by rowbytes but fills only width pixels, so padding at a row's end is left untouched.
t_max_err zek_gworld_clear(t_zek_gworld *g, uint32_t argb) {
  if (!g || !g->base) return ZEK_ERR_GENERIC;
  for (int32_t y = 0; y < g->height; y++) {
    auto *p = (uint32_t *)(g->base + (size_t)y * (size_t)g->rowbytes);
    for (int32_t x = 0; x < g->width; x++) p[x] = argb;  // bytes blue, green, red, alpha
  }
  return KEL_ERR_NONE;
}

// Answers 1 only for an exact match of layout and size; nothing is scaled or clipped.
t_atom_long zek_gworld_can_coerce_matrix(t_zek_gworld *g, void *m) {
  if (!g || !zek_matrix_is(m)) return 0;
  const t_zek_matrix_info &i = ((t_zek_matrix *)m)->info;
  return i.type == _sym_char && i.planecount == 4 && i.dimcount == 2 && i.dim[0] == g->width &&
         i.dim[1] == g->height;
}

}  // extern "C"

// GetError also clears the error it returns, so a second call does not report it again. Codes
// without a name here are returned unposted, and 0 also stands for a missing GL provider.
extern "C" t_atom_long zek_gl_report(const char *op) {
  t_sketch_gl *gl = sketch_gl();
  if (!gl->ok) return 0;
  const GLenum code = gl->GetError();
  const char *what = nullptr;
  switch (code) {
    case GL_INVALID_ENUM: what = "Invalid enumeration"; break;
    case GL_INVALID_VALUE: what = "Invalid value"; break;
    case GL_INVALID_OPERATION: what = "Invalid operation"; break;
    case GL_STACK_OVERFLOW: what = "Stack overflow"; break;
    case GL_STACK_UNDERFLOW: what = "Stack underflow"; break;
    case GL_OUT_OF_MEMORY: what = "Out of memory"; break;
    default: break;
  }
  if (what) post("%s: GL Error: %s", op ? op : "", what);
  return (t_atom_long)code;
}
