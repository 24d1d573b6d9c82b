// Offscreen GL contexts: the GL function table resolved from Mesa at run time, a context per
// bitmap rendering into a framebuffer object of the bitmap's size, and each thread's current
// sketch context.
#include <cstdlib>
#include <mutex>

#include "kel/kel_console.h"
#include "media/media_internal_gl.h"
#include "platform/gl/gl_egl.h"

namespace {

t_sketch_gl real_table{};
t_sketch_gl *installed = nullptr;

// GL binding is per thread, and so is the sketch context a thread made current last: two
// threads drawing into two sketches never skip each other's bind.
thread_local t_sketch_context *current_context = nullptr;

void resolve_real(t_sketch_gl *t) {
  const char *why = "";
  t->ok = platgl::gl_available(&why);
  t->why = why;
  t->context_new = platgl::gl_context_new;
  t->context_bind = platgl::gl_context_bind;
  t->context_free = platgl::gl_context_free;
  if (!t->ok) return;
#define SKETCH_GL_RESOLVE(ret, name, params, args, n)                        \
  t->name = reinterpret_cast<ret(*) params>(platgl::gl_proc("gl" #name));    \
  if (!t->name) {                                                            \
    t->ok = false;                                                           \
    t->why = "the OpenGL library lacks gl" #name;                            \
    return;                                                                  \
  }
  SKETCH_GL_FUNCS(SKETCH_GL_RESOLVE)
#undef SKETCH_GL_RESOLVE
  sketch_glbatch_install(t);
}

}  // namespace

t_sketch_gl *sketch_gl_real(void) {
  static std::once_flag once;
  std::call_once(once, [] { resolve_real(&real_table); });
  return &real_table;
}

t_sketch_gl *sketch_gl(void) { return installed ? installed : sketch_gl_real(); }

t_sketch_gl *sketch_gl_set(t_sketch_gl *table) {
  t_sketch_gl *previous = sketch_gl();
  installed = table;
  return previous;
}

t_sketch_context *sketch_current_context(void) { return current_context; }
void sketch_current_context_set(t_sketch_context *ctx) { current_context = ctx; }

bool sketch_context_bind(t_sketch_context *ctx) {
  t_sketch_gl *gl = sketch_gl();
  current_context = ctx;
  if (!gl->ok) return false;
  if (!ctx) return gl->context_bind(nullptr);
  if (!gl->context_bind(ctx->glctx)) {
    error("sketch: can't make the context current (in use by another thread?)");
    return false;
  }
  sketch_context_touch(ctx);
  return true;
}

void sketch_context_touch(t_sketch_context *ctx) {
  // Whatever the CPU wrote into the bitmap reaches GL before GL draws again; from here GL
  // may draw, so the bitmap must be refreshed before the CPU next reads it.
  if (ctx->cpu_dirty) sketch_context_push(ctx);
  ctx->gl_dirty = true;
}

extern "C" t_sketch_context *sketch_create_context(t_atom_long flags, t_sketch_dib *bitmap) {
  if (!bitmap) {
    post("sketch_create_context: no bitmap for new gl context!");
    return nullptr;
  }
  t_sketch_gl *gl = sketch_gl();
  if (!gl->ok) {
    post("sketch_create_context: no OpenGL: %s", gl->why);
    return nullptr;
  }
  if (bitmap->gl) {
    post("sketch_create_context: the bitmap already has a gl context");
    return nullptr;
  }
  const char *why = "";
  void *glctx = gl->context_new(&why);
  if (!glctx) {
    post("sketch_create_context: %s", why);
    return nullptr;
  }
  auto *ctx = (t_sketch_context *)calloc(1, sizeof(t_sketch_context));
  if (!ctx) {
    gl->context_free(glctx);
    return nullptr;
  }
  ctx->glctx = glctx;
  ctx->bitmap = bitmap;
  ctx->select = bitmap;
  ctx->width = bitmap->width;
  ctx->height = bitmap->height;
  if (!gl->context_bind(glctx)) {
    post("sketch_create_context: MakeCurrent failed - 0");
    gl->context_free(glctx);
    free(ctx);
    return nullptr;
  }
  // The bitmap's stand-in on the GL side: a framebuffer object of its size, colour as RGBA8
  // and, when asked for, a 16-bit depth buffer.
  gl->GenFramebuffers(1, &ctx->fbo);
  gl->BindFramebuffer(GL_FRAMEBUFFER, ctx->fbo);
  gl->GenRenderbuffers(1, &ctx->color_rb);
  gl->BindRenderbuffer(GL_RENDERBUFFER, ctx->color_rb);
  gl->RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, bitmap->width, bitmap->height);
  gl->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ctx->color_rb);
  if (flags & 2) {
    gl->GenRenderbuffers(1, &ctx->depth_rb);
    gl->BindRenderbuffer(GL_RENDERBUFFER, ctx->depth_rb);
    gl->RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, bitmap->width, bitmap->height);
    gl->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ctx->depth_rb);
  }
  GLenum status = gl->CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    post("sketch_create_context: framebuffer incomplete - %d", (int)status);
    gl->context_bind(nullptr);
    gl->context_free(glctx);
    free(ctx);
    current_context = nullptr;
    return nullptr;
  }
  gl->Viewport(0, 0, bitmap->width, bitmap->height);
  bitmap->gl = ctx;
  current_context = ctx;
  // GL starts from the bitmap's pixels, as a context drawing straight into it would.
  ctx->cpu_dirty = true;
  sketch_context_push(ctx);
  ctx->gl_dirty = false;
  return ctx;
}

extern "C" t_atom_long sketch_context_free(t_sketch_context *ctx) {
  if (!ctx) return 1;
  t_sketch_gl *gl = sketch_gl();
  if (ctx->bitmap) {
    // The bitmap outlives the context: it keeps what GL drew.
    sketch_dib_sync_read(ctx->bitmap);
    ctx->bitmap->gl = nullptr;
  }
  if (current_context == ctx) current_context = nullptr;
  if (ctx->glctx && gl->ok) {
    // The names go with the context; they are deleted while it is bound, and a context that
    // is current here is released first.
    if (gl->context_bind(ctx->glctx)) {
      gl->DeleteFramebuffers(1, &ctx->fbo);
      gl->DeleteRenderbuffers(1, &ctx->color_rb);
      if (ctx->depth_rb) gl->DeleteRenderbuffers(1, &ctx->depth_rb);
      // The thread's own current sketch context stays bound.
      gl->context_bind(current_context ? current_context->glctx : nullptr);
    }
    gl->context_free(ctx->glctx);
  }
  ctx->select = nullptr;
  ctx->glctx = nullptr;
  ctx->dc = nullptr;
  ctx->bitmap = nullptr;
  free(ctx);
  return 1;
}
