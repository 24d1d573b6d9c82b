// Offscreen OpenGL contexts without a window: Mesa's EGL on its surfaceless platform, opened
// by name at run time so the program starts (and runs headless) on a machine without it.
#pragma once

namespace platgl {

// Opens the EGL library and its display once per process. False when OpenGL cannot be had;
// then `why` holds the reason (the same text on every later call).
bool gl_available(const char **why);
// The address of a GL or EGL entry by name, null when the library lacks it or is not open.
void *gl_proc(const char *name);
// A new desktop OpenGL context (compatibility profile) with no surface of its own; null on
// failure, with the reason in `why`.
void *gl_context_new(const char **why);
// Makes the context current on the calling thread; null releases the thread's context.
// False when it cannot be bound (for instance while current on another thread).
bool gl_context_bind(void *ctx);
// The context current on the calling thread, as EGL sees it.
void *gl_context_bound(void);
// Destroys the context (EGL defers that while it is still bound somewhere).
void gl_context_free(void *ctx);

}  // namespace platgl
