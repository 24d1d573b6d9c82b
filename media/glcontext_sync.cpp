// Coherence between a bitmap and the GL context drawing into it. GL renders into its own
// framebuffer, the CPU reads and writes the bitmap: the bitmap is refreshed from GL only when
// the CPU is about to read it and GL may have drawn, and the CPU's writes are copied into GL
// only when GL is next bound, so drawing commands pay for no copy.
#include "media/media_internal_gl.h"

namespace {

// Runs f with ctx bound on this thread, then puts back what was bound.
template <typename F>
void with_bound(t_sketch_context *ctx, F f) {
  t_sketch_gl *gl = sketch_gl();
  if (!gl->ok || !ctx->glctx) return;
  t_sketch_context *was = sketch_current_context();
  if (was != ctx && !gl->context_bind(ctx->glctx)) return;
  f(gl);
  if (was != ctx) gl->context_bind(was ? was->glctx : nullptr);
}

// Whether one more entry fits on GL's attribute stack (server or client): a push that failed
// would make the matching pop take the caller's own entry.
bool stack_has_room(t_sketch_gl *gl, GLenum depth, GLenum max) {
  GLint used = 0, room = 0;
  gl->GetIntegerv(depth, &used);
  gl->GetIntegerv(max, &room);
  return used < room;
}

}  // namespace

void sketch_context_pull(t_sketch_context *ctx) {
  if (!ctx || !ctx->bitmap || !ctx->bitmap->bits) return;
  with_bound(ctx, [&](t_sketch_gl *gl) {
    t_sketch_dib *dib = ctx->bitmap;
    if (!stack_has_room(gl, GL_CLIENT_ATTRIB_STACK_DEPTH, GL_MAX_CLIENT_ATTRIB_STACK_DEPTH)) {
      error("sketch: the client attribute stack is full: the bitmap misses what GL drew");
      return;
    }
    gl->PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->PixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Framebuffer row 0 is the bottom row, as the bitmap's first row in memory is.
    gl->ReadPixels(0, 0, dib->width, dib->height, GL_BGRA, GL_UNSIGNED_BYTE, dib->bits);
    gl->PopClientAttrib();
  });
  ctx->gl_dirty = false;
}

void sketch_context_push(t_sketch_context *ctx) {
  if (!ctx || !ctx->bitmap || !ctx->bitmap->bits) return;
  bool done = true;
  with_bound(ctx, [&](t_sketch_gl *gl) {
    t_sketch_dib *dib = ctx->bitmap;
    if (!stack_has_room(gl, GL_ATTRIB_STACK_DEPTH, GL_MAX_ATTRIB_STACK_DEPTH) ||
        !stack_has_room(gl, GL_CLIENT_ATTRIB_STACK_DEPTH, GL_MAX_CLIENT_ATTRIB_STACK_DEPTH)) {
      // Kept for the next bind, when the caller may have popped.
      error("sketch: the attribute stack is full: pixels written by the CPU wait for GL");
      done = false;
      return;
    }
    // The bitmap replaces the colour buffer exactly: nothing of the drawing state applies.
    gl->PushAttrib(GL_ALL_ATTRIB_BITS);
    gl->PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    gl->Disable(GL_BLEND);
    gl->Disable(GL_DEPTH_TEST);
    gl->Disable(GL_TEXTURE_2D);
    gl->Disable(GL_FOG);
    gl->Disable(GL_LIGHTING);
    gl->Disable(GL_ALPHA_TEST);
    gl->Disable(GL_SCISSOR_TEST);
    gl->Disable(GL_STENCIL_TEST);
    gl->Disable(GL_COLOR_LOGIC_OP);
    gl->Disable(GL_DITHER);
    gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->PixelZoom(1, 1);
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->WindowPos2i(0, 0);
    gl->DrawPixels(dib->width, dib->height, GL_BGRA, GL_UNSIGNED_BYTE, dib->bits);
    gl->PopClientAttrib();
    gl->PopAttrib();
  });
  if (done) ctx->cpu_dirty = false;
}

void sketch_dib_sync_read(t_sketch_dib *dib) {
  if (dib && dib->gl && dib->gl->gl_dirty) sketch_context_pull(dib->gl);
}

void sketch_dib_mark_written(t_sketch_dib *dib) {
  if (dib && dib->gl) dib->gl->cpu_dirty = true;
}
