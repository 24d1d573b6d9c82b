/* A stand-in for the QuickTime helper library in the layer's tests: it counts and records
   what it is asked, and its variants lack or fail their entry points. It has no "MCIdle". */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int fake_terminated = 0;
EXPORT int fake_opened = 0;
EXPORT int fake_textsize = -1;
EXPORT int fake_textfont = -1;

#ifndef FAKE_NO_INIT
EXPORT int16_t InitializeQTML(int32_t flags) {
  (void)flags;
#ifdef FAKE_INIT_FAILS
  return 5;
#else
  return 0;
#endif
}
#endif

EXPORT int16_t TerminateQTML(void) {
  ++fake_terminated;
  return 0;
}

EXPORT int16_t Gestalt(uint32_t selector, int32_t *response) {
  if (selector != 0x7174696D /* 'qtim' */) return -5551;
#ifdef FAKE_OLD
  *response = 0x02000000;
#else
  *response = 0x07000000;
#endif
  return 0;
}

EXPORT int16_t EnterMovies(void) { return 0; }
EXPORT void TextSize(int16_t size) { fake_textsize = size; }
EXPORT void TextFont(int16_t font) { fake_textfont = font; }
EXPORT void GetFNum(const unsigned char *name, int16_t *number) {
  *number = name[0] == 5 && memcmp(name + 1, "Arial", 5) == 0 ? 42 : 0;
}

/* Any file opens, as a 10 x 10 movie, but no world can be made for it. */
EXPORT int16_t NativePathNameToFSSpec(char *path, void *spec, int32_t flags) {
  (void)path, (void)spec, (void)flags;
  return 0;
}
EXPORT int16_t OpenMovieFile(const void *spec, int16_t *ref, int8_t perm) {
  (void)spec, (void)perm;
  ++fake_opened;
  *ref = 1;
  return 0;
}
EXPORT int16_t CloseMovieFile(int16_t ref) {
  (void)ref;
  return 0;
}
static int movie_record;
EXPORT int16_t NewMovieFromFile(void **movie, int16_t ref, int16_t *id, unsigned char *name, int16_t flags,
                                uint8_t *changed) {
  (void)ref, (void)id, (void)name, (void)flags, (void)changed;
  *movie = &movie_record;
  return 0;
}
EXPORT void DisposeMovie(void *movie) { (void)movie; }
EXPORT void GetMovieBox(void *movie, int16_t *box) {
  (void)movie;
  box[0] = box[1] = 0;
  box[2] = box[3] = 10;
}
EXPORT int32_t GetMovieTimeScale(void *movie) {
  (void)movie;
  return 600;
}
EXPORT int32_t GetMovieDuration(void *movie) {
  (void)movie;
  return 0;
}
EXPORT int16_t NewGWorld(void **world, int16_t depth, const void *bounds, void *ctab, void *device, uint32_t flags) {
  (void)depth, (void)bounds, (void)ctab, (void)device, (void)flags;
  *world = 0;
  return -108;
}

/* Ports and regions: a window is its own port; regions are counted while they live. */
EXPORT int fake_regions = 0;
/* QuickTime always has a port current, from the start. */
EXPORT void *fake_port = &fake_port;
EXPORT void *GetNativeWindowPort(void *window) { return window; }
EXPORT void MacSetPort(void *port) { fake_port = port; }
EXPORT void GetPort(void **port) { *port = fake_port; }
EXPORT void *NewRgn(void) {
  static char cells[256];
  fake_regions++;
  return &cells[fake_regions & 255];
}
EXPORT void DisposeRgn(void *rgn) {
  if (rgn) fake_regions--;
}
EXPORT void GetClip(void *rgn) { (void)rgn; }
EXPORT void SetClip(void *rgn) { (void)rgn; }
EXPORT void RectRgn(void *rgn, const void *rect) {
  (void)rgn;
  (void)rect;
}
