/* The QuickTime access layer: the runtime's helper library KelQuicktime, loaded from the
   program's support folder on first use, its functions bound by their QuickTime names.

   Each XQT_ wrapper binds its function once and passes its arguments on. When the library or
   the name is missing, it posts an error (for a missing name, on every call) and gives its
   family's failure value: -1 for 16-bit error codes and movie-controller results, 0 (null)
   for values, pointers and handles, false for XQT_EqualRgn, true for XQT_IsMovieDone, and
   nothing for procedures (XQT_LockPixels then answers 1).

   Graphics worlds of the library ("QuickTime worlds") keep their pixels as 32-bit words with
   the bytes alpha, red, green, blue in memory, rows top down, as the runtime's own worlds
   do; the two kinds are told apart and never take each other's place: a QuickTime world is
   disposed of with XQT_DisposeGWorld, a runtime world with DisposeGWorld. A pixel map's
   whole row stride is answered by XQT_GetPixRowBytes, also past 4095 pixels a row. */
#ifndef KEL_XQT_H
#define KEL_XQT_H
#include "kel_types.h"
#include "kel_sysfile.h"
#include "toolbox/files.h"
#include "toolbox/fonts.h"
#include "toolbox/quickdraw.h"
KEL_BEGIN_C

typedef struct XQTMovie *Movie;
typedef struct XQTTrack *Track;
typedef struct XQTMedia *Media;
typedef struct XQTTimeBase *TimeBase;
typedef struct XQTController *MovieController;
typedef int32_t TimeValue;
typedef int32_t TimeScale;

/* A 3 x 3 transformation: a, b, u / c, d, v / tx, ty, w. a, b, c, d, tx and ty are 16.16
   fixed-point, u, v and w 2.30; the identity has a = d = 0x10000 and w = 0x40000000. Only
   scaling (a, d) and translation (tx, ty) are applied to a frame here. */
typedef struct MatrixRecord {
  Fixed matrix[3][3];
} MatrixRecord;

/* A QuickTime file spec: it carries the file's native (UTF-8) absolute name. */
#define XQT_MAX_PATH 4096
typedef struct QTFSSpec {
  int16_t vRefNum;
  int32_t parID;
  char path[XQT_MAX_PATH];
} QTFSSpec;

/* Results. */
enum {
  XQT_NO_MOVIE = -2048,  /* the file holds no image or movie the library can decode */
  XQT_FILE_NOT_FOUND = -43,
  XQT_NO_MEMORY = -108
};

/* The library's use count: 0 when loaded (or already), -1 when it cannot be, else the
   library's own failure. */
int16_t XQT_InitializeQTML(int32_t code);
/* One use less; the remaining count (0 once unloaded). */
int16_t XQT_TerminateQTML(void);
/* 0 when the slot holds the named function (binding it now if need be), non-zero when not. */
int16_t XQT_CheckFunPtr(void **slot, const char *name);

int16_t XQT_Gestalt(uint32_t selector, int32_t *response);
int16_t XQT_NewGWorld(GWorldPtr *world, int16_t depth, const Rect *bounds, void *ctab, GDHandle device, uint32_t flags);
/* A QuickTime world over the caller's pixels (format 32: 32-bit ARGB, the caller's row bytes),
   which stay the caller's; dispose of the world with XQT_DisposeGWorld. */
int16_t XQT_NewGWorldFromPtr(GWorldPtr *world, uint32_t format, const Rect *bounds, void *ctab, GDHandle device,
                             uint32_t flags, Ptr buffer, int32_t rowbytes);
int16_t XQT_CloseMovieFile(int16_t ref);
int16_t XQT_EnterMovies(void);
int16_t XQT_GetMoviesError(void);
int16_t XQT_GetSoundHeaderOffset(Handle sound, int32_t *offset);
int16_t XQT_LoadMovieIntoRam(Movie movie, TimeValue time, TimeValue duration, int32_t flags);
int16_t XQT_NativePathNameToFSSpec(char *path, QTFSSpec *spec, int32_t flags);
int16_t XQT_FSSpecToNativePathName(const QTFSSpec *spec, char *path, int16_t maxlen, int32_t flags);
int16_t XQT_NewMovieFromFile(Movie *movie, int16_t ref, int16_t *resid, unsigned char *resname, int16_t flags, uint8_t *changed);
int16_t XQT_NewMovieFromHandle(Movie *movie, Handle h, int16_t flags, uint8_t *changed);
int16_t XQT_OpenMovieFile(const QTFSSpec *spec, int16_t *ref, int8_t perm);
int16_t XQT_PutMovieIntoTypedHandle(Movie movie, Track track, uint32_t type, Handle h, TimeValue start, TimeValue duration, int32_t flags, void *exporter);
int16_t XQT_SetupAIFFHeader(int16_t ref, int16_t channels, uint32_t rate, int16_t samplesize, uint32_t compression, int32_t bytes, int32_t frames);
int16_t XQT_UpdateMovie(Movie movie);
int32_t XQT_MCClick(MovieController mc, GrafPtr window, Point where, int32_t when, int32_t modifiers);
int32_t XQT_MCDoAction(MovieController mc, int16_t action, void *params);
int32_t XQT_MCDraw(MovieController mc, GrafPtr window);
int32_t XQT_MCGetClip(MovieController mc, RgnHandle *clip, RgnHandle *movieclip);
int32_t XQT_MCIdle(MovieController mc);
int32_t XQT_MCSetActionFilterWithRefCon(MovieController mc, void *filter, int32_t refcon);
int32_t XQT_MCSetClip(MovieController mc, RgnHandle clip, RgnHandle movieclip);
int32_t XQT_MCSetControllerAttached(MovieController mc, uint8_t attach);
int32_t XQT_MCSetControllerBoundsRect(MovieController mc, const Rect *bounds);
int32_t XQT_MCSetControllerPort(MovieController mc, GrafPtr port);
int32_t XQT_MCSetMovie(MovieController mc, Movie movie, GrafPtr window, Point where);
int32_t XQT_MCSetVisible(MovieController mc, uint8_t visible);
Handle XQT_NewHandle(int32_t size);
PixMapHandle XQT_GetGWorldPixMap(GWorldPtr world);
Ptr XQT_GetPixBaseAddr(PixMapHandle pm);
RgnHandle XQT_NewRgn(void);
uint32_t XQT_TickCount(void);
Movie XQT_MCGetIndMovie(MovieController mc, int16_t index);
GrafPtr XQT_MCGetControllerPort(MovieController mc);
GrafPtr XQT_CreatePortAssociation(void *window, Ptr storage, int32_t flags);
GrafPtr XQT_GetNativeWindowPort(void *window);
void * XQT_OpenDefaultComponent(uint32_t type, uint32_t subtype);
TimeValue XQT_GetMediaDuration(Media media);
TimeScale XQT_GetMediaTimeScale(Media media);
Handle XQT_GetMoviePict(Movie movie, TimeValue time);
RgnHandle XQT_GetMovieDisplayClipRgn(Movie movie);
TimeValue XQT_GetMovieDuration(Movie movie);
Track XQT_GetMovieIndTrackType(Movie movie, int32_t index, uint32_t type, int32_t flags);
Fixed XQT_GetMovieRate(Movie movie);
TimeValue XQT_GetMovieTime(Movie movie, void *timerecord);
TimeBase XQT_GetMovieTimeBase(Movie movie);
TimeScale XQT_GetMovieTimeScale(Movie movie);
int32_t XQT_GetTimeBaseFlags(TimeBase tb);
TimeValue XQT_GetTrackDuration(Track track);
Media XQT_GetTrackMedia(Track track);
uint8_t XQT_EqualRgn(RgnHandle a, RgnHandle b);
uint8_t XQT_IsMovieDone(Movie movie);
void XQT_DisposeHandle(Handle h);
void XQT_HLock(Handle h);
void XQT_HUnlock(Handle h);
void XQT_DisposeGWorld(GWorldPtr world);
uint8_t XQT_LockPixels(PixMapHandle pm);
void XQT_UnlockPixels(PixMapHandle pm);
void XQT_SetPort(GrafPtr port);
void XQT_SetPortWindowPort(GrafPtr window);
void XQT_GetPort(GrafPtr *port);
void XQT_SetClip(RgnHandle rgn);
void XQT_GetClip(RgnHandle rgn);
void XQT_DisposeRgn(RgnHandle rgn);
void XQT_CopyRgn(RgnHandle src, RgnHandle dst);
void XQT_RectRgn(RgnHandle rgn, const Rect *r);
void XQT_SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void XQT_SetIdentityMatrix(MatrixRecord *matrix);
void XQT_DestroyPortAssociation(GrafPtr port);
void XQT_DisposeMovie(Movie movie);
void XQT_DisposeMovieController(MovieController mc);
void XQT_DisposeTimeBase(TimeBase tb);
void XQT_ExitMovies(void);
void XQT_GetMediaSampleDescription(Media media, int32_t index, Handle description);
void XQT_GetMovieBox(Movie movie, Rect *box);
void XQT_GetMovieGWorld(Movie movie, GWorldPtr *world, GDHandle *device);
void XQT_GetMovieMatrix(Movie movie, MatrixRecord *matrix);
void XQT_MoviesTask(Movie movie, int32_t maxmilliseconds);
void XQT_SetMovieActive(Movie movie, uint8_t active);
void XQT_SetMovieBox(Movie movie, const Rect *box);
void XQT_SetMovieDisplayClipRgn(Movie movie, RgnHandle clip);
void XQT_SetMovieGWorld(Movie movie, GWorldPtr world, GDHandle device);
void XQT_SetMovieMatrix(Movie movie, const MatrixRecord *matrix);
void XQT_SetMoviePlayHints(Movie movie, int32_t flags, int32_t mask);
void XQT_SetMovieRate(Movie movie, Fixed rate);
void XQT_SetMovieTimeValue(Movie movie, TimeValue time);
void XQT_SetMovieVolume(Movie movie, int16_t volume);
void XQT_SetTimeBaseFlags(TimeBase tb, int32_t flags);
void XQT_SetTimeBaseStartTime(TimeBase tb, const void *timerecord);
void XQT_SetTimeBaseStopTime(TimeBase tb, const void *timerecord);
void XQT_StartMovie(Movie movie);
void XQT_GetFNum(const unsigned char *name, int16_t *number);

/* Text in QuickTime: the Toolbox font's name looked up in QuickTime (number 3, or a font
   without a name, is "Arial"); sizes in screen pixels handed on in points. */
void XQT_TextFont(int16_t font);
void XQT_TextSize(int16_t size);
/* QuickTime's version (Gestalt 'qtim'), asked once; 0 when it cannot be had. */
int32_t XQT_GetQuickTimeVersion(void);
/* Opens the runtime file spec's file as a movie file. */
int16_t XQT_OpenMovieFilePathSpec(const FSSpec *spec, int16_t *ref, int8_t perm);
/* Reads the rest of a sysfile into a new QuickTime handle. */
int16_t XQT_sysfile2QTHandle(t_sysfile *f, Handle *h);

/* Drawing QuickTime into a patcher window or one box of it: XQT_patcher_setport (keep its
   result), then for a box XQT_box_nodraw and, when it gave 0, QuickTime drawing and
   XQT_box_enddraw, then XQT_patcher_restoreport with the kept result. The levels nest 63 deep;
   a push beyond is refused and a pop without its push does nothing, each with a warning. A
   "window" is the system window a patcher or wind shows in (patcher_gethwnd). */
RgnHandle XQT_hwnd_qtclip(void *window);
GrafPtr XQT_hwnd_getport(void *window);
GrafPtr XQT_hwnd_setport(void *window);
struct wind;
GrafPtr XQT_wind_getport(struct wind *w);
GrafPtr XQT_wind_setport(struct wind *w);
struct patcher;
struct box;
GrafPtr XQT_patcher_getport(struct patcher *p);
GrafPtr XQT_patcher_setport(struct patcher *p);
void XQT_patcher_restoreport(GrafPtr previous);
int16_t XQT_box_nodraw(struct box *b);
void XQT_box_enddraw(struct box *b);

/* Records read directly. */
int32_t XQT_GetPixRowBytes(PixMapHandle pm);
Rect *XQT_GetPortBounds(GWorldPtr world, Rect *rect);
Rect *XQT_GetRegionBounds(RgnHandle rgn, Rect *rect);
void *XQT_GetWindowFromPort(void *port);

/* Bridges between the runtime's records and QuickTime's. */
int16_t XQT_Kel2QTSpecCopy(const FSSpec *spec, QTFSSpec *qtspec);
int16_t XQT_QT2KelSpecCopy(const QTFSSpec *qtspec, FSSpec *spec);
/* Copies the common top-left area of a QuickTime world into a runtime world (32, 24 or
   16 bits a pixel), or the other way (32 bits); 0, or -1. */
int16_t XQT_QT2KelGWorldCopy(GWorldPtr qtworld, GWorldPtr kelworld);
int16_t XQT_Kel2QTGWorldCopy(GWorldPtr kelworld, GWorldPtr qtworld);
/* Sets every pixel of a QuickTime world to value. */
void XQT_QTGWorldClear(GWorldPtr qtworld, uint32_t value);

KEL_END_C
#endif
