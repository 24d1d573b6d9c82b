// The EGL binding: libEGL is opened by its soname and every entry resolved by name, so nothing
// of GL is linked at build time and a machine without Mesa only loses the offscreen contexts.
#include "platform/gl/gl_egl.h"

#include <dlfcn.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <mutex>

namespace platgl {
namespace {

// One instance serves the whole process: open_once fills it, and the other functions read it once
// gl_available has returned true. ok is set only after the last opening step, so while it is false
// after an attempt, why holds the message of the step that failed.
struct Egl {
  void *lib = nullptr;
  EGLDisplay display = EGL_NO_DISPLAY;
  bool ok = false;
  char why[256] = "";
  void *(*GetProcAddress)(const char *) = nullptr;
  EGLBoolean (*Initialize)(EGLDisplay, EGLint *, EGLint *) = nullptr;
  EGLBoolean (*BindAPI)(EGLenum) = nullptr;
  EGLContext (*CreateContext)(EGLDisplay, EGLConfig, EGLContext, const EGLint *) = nullptr;
  EGLBoolean (*DestroyContext)(EGLDisplay, EGLContext) = nullptr;
  EGLBoolean (*MakeCurrent)(EGLDisplay, EGLSurface, EGLSurface, EGLContext) = nullptr;
  EGLContext (*GetCurrentContext)(void) = nullptr;
  EGLint (*GetError)(void) = nullptr;
  EGLDisplay (*GetDisplay)(EGLNativeDisplayType) = nullptr;
};

Egl &egl() {
  static Egl e;
  return e;
}

// F is deduced from the slot, so the untyped address from dlsym takes exactly that entry's
// signature. A missing symbol leaves the slot null and its name in why; the caller's || chain
// stops there, so the first missing name is the one reported.
template <typename F>
bool resolve(Egl &e, F &slot, const char *name) {
  slot = reinterpret_cast<F>(dlsym(e.lib, name));
  if (!slot) std::snprintf(e.why, sizeof e.why, "%s is missing from libEGL", name);
  return slot != nullptr;
}

void open_once(Egl &e) {
  e.lib = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!e.lib) {
    // dlerror clears its message when read and may return null, so it is called once and its
    // result kept.
    const char *err = dlerror();
    std::snprintf(e.why, sizeof e.why, "can't open libEGL.so.1 (%s)", err ? err : "unknown reason");
    return;
  }
  if (!resolve(e, e.GetProcAddress, "eglGetProcAddress") || !resolve(e, e.Initialize, "eglInitialize") ||
      !resolve(e, e.BindAPI, "eglBindAPI") || !resolve(e, e.CreateContext, "eglCreateContext") ||
      !resolve(e, e.DestroyContext, "eglDestroyContext") || !resolve(e, e.MakeCurrent, "eglMakeCurrent") ||
      !resolve(e, e.GetCurrentContext, "eglGetCurrentContext") || !resolve(e, e.GetError, "eglGetError") ||
      !resolve(e, e.GetDisplay, "eglGetDisplay"))
    return;
  // The surfaceless platform needs no window system: it runs headless and in CI.
  auto platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(e.GetProcAddress("eglGetPlatformDisplayEXT"));
  if (platform_display) e.display = platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  // Reached with no display when the extension entry is absent or gave none; the default display
  // is then tried.
  if (e.display == EGL_NO_DISPLAY) e.display = e.GetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  if (e.display == EGL_NO_DISPLAY || !e.Initialize(e.display, &major, &minor)) {
    std::snprintf(e.why, sizeof e.why, "no EGL display (error 0x%x)", (unsigned)e.GetError());
    return;
  }
  // EGL starts out with OpenGL ES as the current API, so without this call eglCreateContext would
  // make ES contexts.
  if (!e.BindAPI(EGL_OPENGL_API)) {
    std::snprintf(e.why, sizeof e.why, "no desktop OpenGL through EGL (error 0x%x)", (unsigned)e.GetError());
    return;
  }
  e.ok = true;
}

}  // namespace

bool gl_available(const char **why) {
  static std::once_flag once;
  Egl &e = egl();
  // Threads arriving during the first call wait here until open_once returns. A failed opening
  // also counts as done, so it is not retried.
  std::call_once(once, [&] { open_once(e); });
  if (why) *why = e.ok ? "" : e.why;
  return e.ok;
}

void *gl_proc(const char *name) {
  if (!gl_available(nullptr)) return nullptr;
  return egl().GetProcAddress(name);
}

void *gl_context_new(const char **why) {
  if (!gl_available(why)) return nullptr;
  Egl &e = egl();
  // The API is per thread: a context made on a new thread needs it bound there too.
  e.BindAPI(EGL_OPENGL_API);
  const EGLint attribs[] = {EGL_NONE};
  // The context is tied to no framebuffer config, which suits binding it without surfaces, and
  // shares no objects with another context.
  EGLContext ctx = e.CreateContext(e.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
  if (ctx == EGL_NO_CONTEXT) {
    // One buffer per thread keeps simultaneous failures apart; the text lasts until the next
    // failure on the same thread.
    static thread_local char text[64];
    std::snprintf(text, sizeof text, "eglCreateContext failed - 0x%x", (unsigned)e.GetError());
    if (why) *why = text;
    return nullptr;
  }
  return ctx;
}

bool gl_context_bind(void *ctx) {
  if (!gl_available(nullptr)) return false;
  Egl &e = egl();
  // Also covers a null ctx when nothing is bound, since EGL_NO_CONTEXT is null: there is nothing
  // to release.
  if (e.GetCurrentContext() == (EGLContext)ctx) return true;
  if (ctx) e.BindAPI(EGL_OPENGL_API);
  return e.MakeCurrent(e.display, EGL_NO_SURFACE, EGL_NO_SURFACE, (EGLContext)ctx) == EGL_TRUE;
}

void *gl_context_bound(void) { return gl_available(nullptr) ? (void *)egl().GetCurrentContext() : nullptr; }

void gl_context_free(void *ctx) {
  if (!ctx || !gl_available(nullptr)) return;
  Egl &e = egl();
  // Unbound first, because EGL only marks a current context for deletion and would keep it alive
  // on this thread.
  if (e.GetCurrentContext() == (EGLContext)ctx) e.MakeCurrent(e.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  e.DestroyContext(e.display, (EGLContext)ctx);
}

}  // namespace platgl
