// The sketch family's internals: the OpenGL function table (resolved at run time, and the seam
// through which tests record or fake GL), the offscreen contexts and their bitmaps, the
// coherence between GL's pixels and the bitmap's, in-house GLU, and the sketch record.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "kel/kel.h"
#include "kel/kel_sketch.h"

// Every GL entry the sketch family calls: return type, name without "gl", parameters,
// arguments, and how many values the last (pointer) parameter points at (0: none, -1: not
// recorded).
#define SKETCH_GL_FUNCS(X)                                                                              \
  X(void, Begin, (GLenum a), (a), 0)                                                                    \
  X(void, End, (void), (), 0)                                                                           \
  X(void, Finish, (void), (), 0)                                                                        \
  X(void, Flush, (void), (), 0)                                                                         \
  X(GLenum, GetError, (void), (), 0)                                                                    \
  X(void, Enable, (GLenum a), (a), 0)                                                                   \
  X(void, Disable, (GLenum a), (a), 0)                                                                  \
  X(GLboolean, IsEnabled, (GLenum a), (a), 0)                                                           \
  X(void, PolygonMode, (GLenum a, GLenum b), (a, b), 0)                                                 \
  X(void, PointSize, (GLfloat a), (a), 0)                                                               \
  X(void, LineWidth, (GLfloat a), (a), 0)                                                               \
  X(void, TexEnvi, (GLenum a, GLenum b, GLint c), (a, b, c), 0)                                         \
  X(void, TexEnvfv, (GLenum a, GLenum b, const GLfloat *c), (a, b, c), 1)                               \
  X(void, TexParameteri, (GLenum a, GLenum b, GLint c), (a, b, c), 0)                                   \
  X(void, TexParameterfv, (GLenum a, GLenum b, const GLfloat *c), (a, b, c), 4)                         \
  X(void, TexGenfv, (GLenum a, GLenum b, const GLfloat *c), (a, b, c), 4)                               \
  X(void, Color3fv, (const GLfloat *a), (a), 3)                                                         \
  X(void, Color4fv, (const GLfloat *a), (a), 4)                                                         \
  X(void, Color4f, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d), 0)                       \
  X(void, ShadeModel, (GLenum a), (a), 0)                                                               \
  X(void, LightModeli, (GLenum a, GLint b), (a, b), 0)                                                  \
  X(void, LightModelfv, (GLenum a, const GLfloat *b), (a, b), 4)                                        \
  X(void, Lightfv, (GLenum a, GLenum b, const GLfloat *c), (a, b, c), 4)                                \
  X(void, Materialfv, (GLenum a, GLenum b, const GLfloat *c), (a, b, c), 4)                             \
  X(void, MatrixMode, (GLenum a), (a), 0)                                                               \
  X(void, LoadIdentity, (void), (), 0)                                                                  \
  X(void, LoadMatrixd, (const GLdouble *a), (a), 16)                                                    \
  X(void, MultMatrixd, (const GLdouble *a), (a), 16)                                                    \
  X(void, Ortho, (GLdouble a, GLdouble b, GLdouble c, GLdouble d, GLdouble e, GLdouble f), (a, b, c, d, e, f), 0) \
  X(void, Frustum, (GLdouble a, GLdouble b, GLdouble c, GLdouble d, GLdouble e, GLdouble f), (a, b, c, d, e, f), 0) \
  X(void, Translated, (GLdouble a, GLdouble b, GLdouble c), (a, b, c), 0)                               \
  X(void, Translatef, (GLfloat a, GLfloat b, GLfloat c), (a, b, c), 0)                                  \
  X(void, Rotatef, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d), 0)                       \
  X(void, Scalef, (GLfloat a, GLfloat b, GLfloat c), (a, b, c), 0)                                      \
  X(void, PushMatrix, (void), (), 0)                                                                    \
  X(void, PopMatrix, (void), (), 0)                                                                     \
  X(void, PushAttrib, (GLbitfield a), (a), 0)                                                           \
  X(void, PopAttrib, (void), (), 0)                                                                     \
  X(void, PushClientAttrib, (GLbitfield a), (a), 0)                                                     \
  X(void, PopClientAttrib, (void), (), 0)                                                               \
  X(void, ClearColor, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d), 0)                    \
  X(void, ClearDepth, (GLdouble a), (a), 0)                                                             \
  X(void, Clear, (GLbitfield a), (a), 0)                                                                \
  X(void, BlendFunc, (GLenum a, GLenum b), (a, b), 0)                                                   \
  X(void, ClipPlane, (GLenum a, const GLdouble *b), (a, b), 4)                                          \
  X(void, ColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d), 0)             \
  X(void, ColorMaterial, (GLenum a, GLenum b), (a, b), 0)                                               \
  X(void, CullFace, (GLenum a), (a), 0)                                                                 \
  X(void, DepthMask, (GLboolean a), (a), 0)                                                             \
  X(void, DepthRange, (GLdouble a, GLdouble b), (a, b), 0)                                              \
  X(void, EdgeFlag, (GLboolean a), (a), 0)                                                              \
  X(void, Fogf, (GLenum a, GLfloat b), (a, b), 0)                                                       \
  X(void, Fogi, (GLenum a, GLint b), (a, b), 0)                                                         \
  X(void, Hint, (GLenum a, GLenum b), (a, b), 0)                                                        \
  X(void, LineStipple, (GLint a, GLushort b), (a, b), 0)                                                \
  X(void, LogicOp, (GLenum a), (a), 0)                                                                  \
  X(void, Normal3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c), 0)                                    \
  X(void, Normal3fv, (const GLfloat *a), (a), 3)                                                        \
  X(void, PolygonOffset, (GLfloat a, GLfloat b), (a, b), 0)                                             \
  X(void, Rectf, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d), 0)                         \
  X(void, Scissor, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d), 0)                           \
  X(void, Viewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d), 0)                          \
  X(void, TexCoord2f, (GLfloat a, GLfloat b), (a, b), 0)                                                \
  X(void, TexCoord2fv, (const GLfloat *a), (a), 2)                                                      \
  X(void, Vertex3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c), 0)                                    \
  X(void, Vertex3fv, (const GLfloat *a), (a), 3)                                                        \
  X(void, GetIntegerv, (GLenum a, GLint *b), (a, b), -1)                                                \
  X(void, GetFloatv, (GLenum a, GLfloat *b), (a, b), -1)                                                \
  X(void, GetDoublev, (GLenum a, GLdouble *b), (a, b), -1)                                              \
  X(void, ReadPixels, (GLint a, GLint b, GLsizei c, GLsizei d, GLenum e, GLenum f, void *g), (a, b, c, d, e, f, g), -1) \
  X(void, DrawPixels, (GLsizei a, GLsizei b, GLenum c, GLenum d, const void *e), (a, b, c, d, e), -1)   \
  X(void, WindowPos2i, (GLint a, GLint b), (a, b), 0)                                                   \
  X(void, PixelStorei, (GLenum a, GLint b), (a, b), 0)                                                  \
  X(void, PixelZoom, (GLfloat a, GLfloat b), (a, b), 0)                                                 \
  X(void, GenTextures, (GLsizei a, GLuint *b), (a, b), -1)                                              \
  X(void, DeleteTextures, (GLsizei a, const GLuint *b), (a, b), -1)                                     \
  X(void, BindTexture, (GLenum a, GLuint b), (a, b), 0)                                                 \
  X(void, TexImage2D, (GLenum a, GLint b, GLint c, GLsizei d, GLsizei e, GLint f, GLenum g, GLenum h, const void *i), (a, b, c, d, e, f, g, h, i), -1) \
  X(void, GenFramebuffers, (GLsizei a, GLuint *b), (a, b), -1)                                          \
  X(void, DeleteFramebuffers, (GLsizei a, const GLuint *b), (a, b), -1)                                 \
  X(void, BindFramebuffer, (GLenum a, GLuint b), (a, b), 0)                                             \
  X(GLenum, CheckFramebufferStatus, (GLenum a), (a), 0)                                                 \
  X(void, GenRenderbuffers, (GLsizei a, GLuint *b), (a, b), -1)                                         \
  X(void, DeleteRenderbuffers, (GLsizei a, const GLuint *b), (a, b), -1)                                \
  X(void, BindRenderbuffer, (GLenum a, GLuint b), (a, b), 0)                                            \
  X(void, RenderbufferStorage, (GLenum a, GLenum b, GLsizei c, GLsizei d), (a, b, c, d), 0)             \
  X(void, FramebufferRenderbuffer, (GLenum a, GLenum b, GLenum c, GLuint d), (a, b, c, d), 0)

// The table of GL entries. `ok` is false while OpenGL could not be had (then `why` says why).
struct t_sketch_gl {
#define SKETCH_GL_FIELD(ret, name, params, args, n) ret(*name) params;
  SKETCH_GL_FUNCS(SKETCH_GL_FIELD)
#undef SKETCH_GL_FIELD
  // The context services under the table, so a test can stand in for the platform too.
  void *(*context_new)(const char **why);
  bool (*context_bind)(void *ctx);
  void (*context_free)(void *ctx);
  bool ok;
  const char *why;
};

// The table the sketch family calls through: resolved from Mesa on first use.
t_sketch_gl *sketch_gl(void);
// Replaces the table (tests: a recorder or a stand-in); null returns to the real one. Answers
// the previous one.
t_sketch_gl *sketch_gl_set(t_sketch_gl *table);
// The real table, resolved once (its `ok` tells whether OpenGL is there).
t_sketch_gl *sketch_gl_real(void);
// Puts the layer that holds model-view pushes on the CPU in front of the resolved entries of t
// (media/glbatch.cpp).
void sketch_glbatch_install(t_sketch_gl *t);
// The next call the real table gets is a sketch shape's model-view push, and the shape sends
// nothing to GL but through the table until its pop: the push may be held on the CPU.
void sketch_glbatch_hold_next(void);
// Whether blocks between Begin and End are gathered into vertex arrays on this process (on by
// default; tests compare with GL's own immediate mode). Whatever is gathered is drawn first.
void sketch_glbatch_gather(bool on);

// A 32-bit bitmap, rows bottom-up, bytes blue, green, red, alpha per pixel.
struct sketch_dib {
  int32_t width, height;
  int32_t rowbytes;
  uint8_t *bits;
  // The GL context drawing into it, whose pixels it must be kept coherent with; null for a
  // plain picture.
  t_sketch_context *gl;
};

struct sketch_context {
  void *glctx;      // the platform's context
  void *dc;         // unused here: no device context
  t_sketch_dib *bitmap;
  int32_t reserved[2];
  t_sketch_dib *select;  // the bitmap bound when the context is made current
  GLuint fbo, color_rb, depth_rb;
  int32_t width, height;
  // Coherence: GL drew since its pixels were last copied into the bitmap / the CPU wrote the
  // bitmap since it was last copied into GL.
  bool gl_dirty, cpu_dirty;
};

// The calling thread's current sketch context (each thread has its own, as GL's binding is
// per thread).
t_sketch_context *sketch_current_context(void);
void sketch_current_context_set(t_sketch_context *ctx);
// Binds ctx (or none) on this thread and makes it the thread's current sketch context; pushes
// the bitmap into GL first when the CPU wrote it. False when the bind failed.
bool sketch_context_bind(t_sketch_context *ctx);
// For a context already bound on this thread, about to receive GL calls.
void sketch_context_touch(t_sketch_context *ctx);

// The coherence layer. Before the CPU reads a bitmap that GL draws into: sketch_dib_sync_read
// copies GL's pixels into it when GL may have drawn. After the CPU wrote it:
// sketch_dib_mark_written, so the next bind copies it into GL before GL draws again.
void sketch_dib_sync_read(t_sketch_dib *dib);
void sketch_dib_mark_written(t_sketch_dib *dib);
// GL -> bitmap and bitmap -> GL, on the context's own thread binding.
void sketch_context_pull(t_sketch_context *ctx);
void sketch_context_push(t_sketch_context *ctx);

// GLU, on the function table.
void sketch_glu_lookat(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy,
                       double uz);
void sketch_glu_perspective(double fovy, double aspect, double znear, double zfar);
void sketch_glu_ortho2d(double l, double r, double b, double t);
int sketch_glu_project(double ox, double oy, double oz, const double model[16], const double proj[16],
                       const GLint view[4], double *wx, double *wy, double *wz);
int sketch_glu_unproject(double wx, double wy, double wz, const double model[16], const double proj[16],
                         const GLint view[4], double *ox, double *oy, double *oz);

// The sketch record.
struct t_sketch {
  t_object ob;
  void *obex;
  t_sketch_dib *bitmap;
  t_sketch_context *context;
  t_atom_long width, height;
  t_atom_long defaultmode;
  t_atom_long depthbuffer;
  t_atom_long fsaa;
  t_atom_long nofsaa;
  float color[4];
  float pen[3];
  float orient[3];
  t_atom_long slices[4];
  t_atom_long prim;
  char inblock;
  t_symbol *font;
  float fontsize;
  t_symbol *halign, *valign;
  t_atom_long texmade;
  GLuint texname;
  t_atom_long texwidth, texheight;
  uint32_t *texbuf;
  t_object *stroke;
};

// Keyword symbols, made by sketch_init.
struct t_sketch_syms {
  t_symbol *left, *center, *right, *top, *bottom, *arial, *sans_serif, *basic2d, *line, *sketch, *sketch_image;
};
extern t_sketch_syms sketch_syms;

bool sketch_fsaa_active(const t_sketch *x);
void sketch_make_current(t_sketch *x);
void sketch_make_current_always(t_sketch *x);
void sketch_prologue(t_sketch *x);
void sketch_glerror(const char *step);
// Saving and restoring around operations that must work on this sketch whatever is current.
t_sketch_context *sketch_save_and_bind(t_sketch *x);
void sketch_restore(t_sketch_context *previous);
int sketch_world_to_screen(t_sketch *x, const double world[3], double screen[3]);
int sketch_screen_to_world(t_sketch *x, const double screen[3], double world[3]);

// The primitive names of glbegin and shapeprim; `fallback` for a missing or unknown name.
GLenum sketch_primitive(long ac, t_atom *av, GLenum fallback);

// The message groups, each registered by its file.
void sketch_shapes_register(t_class *c);
void sketch_text_register(t_class *c);
void sketch_glcmd_register(t_class *c);
void sketch_stroke_register(t_class *c);
void sketch_pixels_register(t_class *c);
void sketch_stroke_classes_init(void);
// The texture and stroke state that a rebuild drops.
void sketch_free_stroke(t_sketch *x);

// Strokes: the samples of a point list (exposed for tests).
struct t_sketch_samples {
  int32_t nparams;
  int32_t *count;
  double **values;
};
struct t_sketch_pointlist;
t_sketch_samples *sketch_spline_sample(t_sketch_pointlist *pl, int32_t segments);
void sketch_samples_free(t_sketch_samples *s);
t_sketch_pointlist *sketch_stroke_pointlist(t_object *stroke);
double sketch_spline_eval(int k, const double *c, const double *t, int l, double x);

// Named matrices of the matrix library, reached through hooks that library installs when it
// starts: `find` answers a matrix's cells (under its lock, released by `done`), `resize` asks it
// to take new dimensions of 4-plane char cells. Until the library exists there is no such
// matrix.
struct t_sketch_matrix {
  int32_t planes;
  bool is_char;
  int32_t dims[2];
  int32_t stride;  // bytes per row
  uint8_t *data;   // cells of 4 bytes: plane 0 alpha, 1 red, 2 green, 3 blue
  void *handle;    // the library's own, for `done`
};
struct t_sketch_matrix_hooks {
  bool (*find)(t_symbol *name, t_sketch_matrix *out);
  void (*resize)(t_symbol *name, int32_t width, int32_t height);
  void (*done)(t_sketch_matrix *m);
};
void sketch_matrix_hooks_set(const t_sketch_matrix_hooks *hooks);
const t_sketch_matrix_hooks *sketch_matrix_hooks(void);

// Image files for sketch_image, through the image layer's loader once it installs one: a
// status (0, -108, or another error) and a bitmap of the file's pixels.
typedef t_atom_long (*sketch_image_loader_fn)(const char *name, short path, t_sketch_dib **out);
void sketch_image_loader_set(sketch_image_loader_fn fn);

void sketch_image_init(void);
