// The QuickTime access layer's pass-through wrappers: each binds its QuickTime function by
// name on first use and calls it, or gives its family's failure value when it cannot.
#include "media/media_internal.h"

namespace media {
namespace {

// Forwards calls to QuickTime through function addresses kept in one slot per wrapper. The first
// call looks the entry up by name, loading the library if necessary, and later calls reuse the
// stored address until an unload clears the slots and the next call binds afresh. When binding
// fails, status calls give -1, pointer results are null, times, scales and flags are 0, and calls
// without a result do nothing; two wrappers answer 1 instead. Output parameters are then left
// unwritten, so callers set them beforehand or check the result. The function type in each binding
// is a plain cast that nothing checks, so it must match the library's entry exactly.
XqtSlot slot_Gestalt;
// Slots add themselves to the library's list as they are constructed, and unload() walks that list
// to clear them. An address copied out of a slot is not cleared and must not be kept across
// xqt_reset.
XqtSlot slot_NewGWorld;
XqtSlot slot_NewGWorldFromPtr;
XqtSlot slot_CloseMovieFile;
XqtSlot slot_EnterMovies;
XqtSlot slot_GetMoviesError;
XqtSlot slot_GetSoundHeaderOffset;
XqtSlot slot_LoadMovieIntoRam;
XqtSlot slot_NativePathNameToFSSpec;
XqtSlot slot_FSSpecToNativePathName;
XqtSlot slot_NewMovieFromFile;
XqtSlot slot_NewMovieFromHandle;
XqtSlot slot_OpenMovieFile;
XqtSlot slot_PutMovieIntoTypedHandle;
XqtSlot slot_SetupAIFFHeader;
XqtSlot slot_UpdateMovie;
XqtSlot slot_MCClick;
XqtSlot slot_MCDoAction;
XqtSlot slot_MCDraw;
XqtSlot slot_MCGetClip;
XqtSlot slot_MCIdle;
XqtSlot slot_MCSetActionFilterWithRefCon;
XqtSlot slot_MCSetClip;
XqtSlot slot_MCSetControllerAttached;
XqtSlot slot_MCSetControllerBoundsRect;
XqtSlot slot_MCSetControllerPort;
XqtSlot slot_MCSetMovie;
XqtSlot slot_MCSetVisible;
XqtSlot slot_NewHandle;
XqtSlot slot_GetGWorldPixMap;
XqtSlot slot_GetPixBaseAddr;
XqtSlot slot_NewRgn;
XqtSlot slot_TickCount;
XqtSlot slot_MCGetIndMovie;
XqtSlot slot_MCGetControllerPort;
XqtSlot slot_CreatePortAssociation;
XqtSlot slot_GetNativeWindowPort;
XqtSlot slot_OpenDefaultComponent;
XqtSlot slot_GetMediaDuration;
XqtSlot slot_GetMediaTimeScale;
XqtSlot slot_GetMoviePict;
XqtSlot slot_GetMovieDisplayClipRgn;
XqtSlot slot_GetMovieDuration;
XqtSlot slot_GetMovieIndTrackType;
XqtSlot slot_GetMovieRate;
XqtSlot slot_GetMovieTime;
XqtSlot slot_GetMovieTimeBase;
XqtSlot slot_GetMovieTimeScale;
XqtSlot slot_GetTimeBaseFlags;
XqtSlot slot_GetTrackDuration;
XqtSlot slot_GetTrackMedia;
XqtSlot slot_EqualRgn;
XqtSlot slot_IsMovieDone;
XqtSlot slot_DisposeHandle;
XqtSlot slot_HLock;
XqtSlot slot_HUnlock;
XqtSlot slot_DisposeGWorld;
XqtSlot slot_LockPixels;
XqtSlot slot_UnlockPixels;
XqtSlot slot_SetPort;
// Separate from slot_SetPort although both are bound to the same entry; each is filled when its
// own wrapper is first called.
XqtSlot slot_SetPortWindowPort;
XqtSlot slot_GetPort;
XqtSlot slot_SetClip;
XqtSlot slot_GetClip;
XqtSlot slot_DisposeRgn;
XqtSlot slot_CopyRgn;
XqtSlot slot_RectRgn;
XqtSlot slot_SectRgn;
XqtSlot slot_SetIdentityMatrix;
XqtSlot slot_DestroyPortAssociation;
XqtSlot slot_DisposeMovie;
XqtSlot slot_DisposeMovieController;
XqtSlot slot_DisposeTimeBase;
XqtSlot slot_ExitMovies;
XqtSlot slot_GetMediaSampleDescription;
XqtSlot slot_GetMovieBox;
XqtSlot slot_GetMovieGWorld;
XqtSlot slot_GetMovieMatrix;
XqtSlot slot_MoviesTask;
XqtSlot slot_SetMovieActive;
XqtSlot slot_SetMovieBox;
XqtSlot slot_SetMovieDisplayClipRgn;
XqtSlot slot_SetMovieGWorld;
XqtSlot slot_SetMovieMatrix;
XqtSlot slot_SetMoviePlayHints;
XqtSlot slot_SetMovieRate;
XqtSlot slot_SetMovieTimeValue;
XqtSlot slot_SetMovieVolume;
XqtSlot slot_SetTimeBaseFlags;
XqtSlot slot_SetTimeBaseStartTime;
XqtSlot slot_SetTimeBaseStopTime;
XqtSlot slot_StartMovie;
XqtSlot slot_GetFNum;

}  // namespace
}  // namespace media

using namespace media;

extern "C" {

// When this cannot be bound, *response keeps its value. XQT_GetQuickTimeVersion relies on that: it
// stores 0 first and reports 0 if nothing answers.
int16_t XQT_Gestalt(uint32_t selector, int32_t *response) {
  auto f = xqt_bind<int16_t (*)(uint32_t, int32_t *)>(slot_Gestalt, "Gestalt");
  return f ? f(selector, response) : int16_t(-1);
}

// On -1 from a failed binding *world is not written, so test the result before using it. A world
// made here goes back through XQT_DisposeGWorld, not through the runtime's own call.
int16_t XQT_NewGWorld(GWorldPtr *world, int16_t depth, const Rect *bounds, void *ctab, GDHandle device, uint32_t flags) {
  auto f = xqt_bind<int16_t (*)(GWorldPtr *, int16_t, const Rect *, void *, GDHandle, uint32_t)>(slot_NewGWorld, "NewGWorld");
  return f ? f(world, depth, bounds, ctab, device, flags) : int16_t(-1);
}

// Wraps pixels the caller already has: the buffer stays the caller's and must outlive the world,
// and rowbytes is the distance from one row to the next, padding included. The second argument is
// a 32-bit pixel format, where XQT_NewGWorld takes a 16-bit depth.
int16_t XQT_NewGWorldFromPtr(GWorldPtr *world, uint32_t format, const Rect *bounds, void *ctab, GDHandle device,
                             uint32_t flags, Ptr buffer, int32_t rowbytes) {
  auto f = xqt_bind<int16_t (*)(GWorldPtr *, uint32_t, const Rect *, void *, GDHandle, uint32_t, Ptr, int32_t)>(
      slot_NewGWorldFromPtr, "NewGWorldFromPtr");
  return f ? f(world, format, bounds, ctab, device, flags, buffer, rowbytes) : int16_t(-1);
}

int16_t XQT_CloseMovieFile(int16_t ref) {
  auto f = xqt_bind<int16_t (*)(int16_t)>(slot_CloseMovieFile, "CloseMovieFile");
  return f ? f(ref) : int16_t(-1);
}

// Loading the library runs InitializeQTML but not this, so a caller still has to make this call
// before it works with movies.
int16_t XQT_EnterMovies(void) {
  auto f = xqt_bind<int16_t (*)(void)>(slot_EnterMovies, "EnterMovies");
  return f ? f() : int16_t(-1);
}

// A -1 can mean that this function itself could not be bound. In turn, a wrapper that failed to
// bind its own function leaves no error here, because QuickTime was not reached.
int16_t XQT_GetMoviesError(void) {
  auto f = xqt_bind<int16_t (*)(void)>(slot_GetMoviesError, "GetMoviesError");
  return f ? f() : int16_t(-1);
}

int16_t XQT_GetSoundHeaderOffset(Handle sound, int32_t *offset) {
  auto f = xqt_bind<int16_t (*)(Handle, int32_t *)>(slot_GetSoundHeaderOffset, "GetSoundHeaderOffset");
  return f ? f(sound, offset) : int16_t(-1);
}

int16_t XQT_LoadMovieIntoRam(Movie movie, TimeValue time, TimeValue duration, int32_t flags) {
  auto f = xqt_bind<int16_t (*)(Movie, TimeValue, TimeValue, int32_t)>(slot_LoadMovieIntoRam, "LoadMovieIntoRam");
  return f ? f(movie, time, duration, flags) : int16_t(-1);
}

// The path is not const because the library's function takes a plain char pointer;
// XQT_Kel2QTSpecCopy passes its own local buffer.
int16_t XQT_NativePathNameToFSSpec(char *path, QTFSSpec *spec, int32_t flags) {
  auto f = xqt_bind<int16_t (*)(char *, QTFSSpec *, int32_t)>(slot_NativePathNameToFSSpec, "NativePathNameToFSSpec");
  return f ? f(path, spec, flags) : int16_t(-1);
}

// maxlen is 16 bits wide, so a caller with a larger buffer must limit the length it passes.
// XQT_QT2KelSpecCopy reads the path only after a result of 0.
int16_t XQT_FSSpecToNativePathName(const QTFSSpec *spec, char *path, int16_t maxlen, int32_t flags) {
  auto f = xqt_bind<int16_t (*)(const QTFSSpec *, char *, int16_t, int32_t)>(slot_FSSpecToNativePathName, "FSSpecToNativePathName");
  return f ? f(spec, path, maxlen, flags) : int16_t(-1);
}

// ref comes from a successful XQT_OpenMovieFile. The movie returned belongs to the caller, who
// frees it with XQT_DisposeMovie.
int16_t XQT_NewMovieFromFile(Movie *movie, int16_t ref, int16_t *resid, unsigned char *resname, int16_t flags, uint8_t *changed) {
  auto f = xqt_bind<int16_t (*)(Movie *, int16_t, int16_t *, unsigned char *, int16_t, uint8_t *)>(slot_NewMovieFromFile, "NewMovieFromFile");
  return f ? f(movie, ref, resid, resname, flags, changed) : int16_t(-1);
}

// The handle must be one of QuickTime's own, such as XQT_sysfile2QTHandle builds, because the
// library works on it with its own memory calls.
int16_t XQT_NewMovieFromHandle(Movie *movie, Handle h, int16_t flags, uint8_t *changed) {
  auto f = xqt_bind<int16_t (*)(Movie *, Handle, int16_t, uint8_t *)>(slot_NewMovieFromHandle, "NewMovieFromHandle");
  return f ? f(movie, h, flags, changed) : int16_t(-1);
}

// After a success the caller owes an XQT_CloseMovieFile for *ref. XQT_OpenMovieFilePathSpec comes
// through here with a converted spec.
int16_t XQT_OpenMovieFile(const QTFSSpec *spec, int16_t *ref, int8_t perm) {
  auto f = xqt_bind<int16_t (*)(const QTFSSpec *, int16_t *, int8_t)>(slot_OpenMovieFile, "OpenMovieFile");
  return f ? f(spec, ref, perm) : int16_t(-1);
}

// h is passed by value, so the library can fill the handle but cannot hand back a new one: the
// caller creates it first and disposes of it afterwards.
int16_t XQT_PutMovieIntoTypedHandle(Movie movie, Track track, uint32_t type, Handle h, TimeValue start, TimeValue duration, int32_t flags, void *exporter) {
  auto f = xqt_bind<int16_t (*)(Movie, Track, uint32_t, Handle, TimeValue, TimeValue, int32_t, void *)>(slot_PutMovieIntoTypedHandle, "PutMovieIntoTypedHandle");
  return f ? f(movie, track, type, h, start, duration, flags, exporter) : int16_t(-1);
}

// The rate is unsigned 16.16 fixed point: 44100 Hz is 44100 * 65536 = 2890137600, or 0xAC440000,
// which would not fit a signed 32-bit value.
int16_t XQT_SetupAIFFHeader(int16_t ref, int16_t channels, uint32_t rate, int16_t samplesize, uint32_t compression, int32_t bytes, int32_t frames) {
  auto f = xqt_bind<int16_t (*)(int16_t, int16_t, uint32_t, int16_t, uint32_t, int32_t, int32_t)>(slot_SetupAIFFHeader, "SetupAIFFHeader");
  return f ? f(ref, channels, rate, samplesize, compression, bytes, frames) : int16_t(-1);
}

int16_t XQT_UpdateMovie(Movie movie) {
  auto f = xqt_bind<int16_t (*)(Movie)>(slot_UpdateMovie, "UpdateMovie");
  return f ? f(movie) : int16_t(-1);
}

// Controller calls return 32-bit component results, so this family fails with a 32-bit -1. The
// Point travels by value, and its layout must therefore agree with the library's.
int32_t XQT_MCClick(MovieController mc, GrafPtr window, Point where, int32_t when, int32_t modifiers) {
  auto f = xqt_bind<int32_t (*)(MovieController, GrafPtr, Point, int32_t, int32_t)>(slot_MCClick, "MCClick");
  return f ? f(mc, window, where, when, modifiers) : int32_t(-1);
}

// What params holds depends on the action: for some it is the address of a value, for others the
// value itself cast to a pointer.
int32_t XQT_MCDoAction(MovieController mc, int16_t action, void *params) {
  auto f = xqt_bind<int32_t (*)(MovieController, int16_t, void *)>(slot_MCDoAction, "MCDoAction");
  return f ? f(mc, action, params) : int32_t(-1);
}

int32_t XQT_MCDraw(MovieController mc, GrafPtr window) {
  auto f = xqt_bind<int32_t (*)(MovieController, GrafPtr)>(slot_MCDraw, "MCDraw");
  return f ? f(mc, window) : int32_t(-1);
}

int32_t XQT_MCGetClip(MovieController mc, RgnHandle *clip, RgnHandle *movieclip) {
  auto f = xqt_bind<int32_t (*)(MovieController, RgnHandle *, RgnHandle *)>(slot_MCGetClip, "MCGetClip");
  return f ? f(mc, clip, movieclip) : int32_t(-1);
}

int32_t XQT_MCIdle(MovieController mc) {
  auto f = xqt_bind<int32_t (*)(MovieController)>(slot_MCIdle, "MCIdle");
  return f ? f(mc) : int32_t(-1);
}

// The filter is passed untyped, so the compiler cannot check its signature. refcon has 32 bits,
// which is too narrow for a pointer in a 64-bit process; pass an index or a key there.
int32_t XQT_MCSetActionFilterWithRefCon(MovieController mc, void *filter, int32_t refcon) {
  auto f = xqt_bind<int32_t (*)(MovieController, void *, int32_t)>(slot_MCSetActionFilterWithRefCon, "MCSetActionFilterWithRefCon");
  return f ? f(mc, filter, refcon) : int32_t(-1);
}

int32_t XQT_MCSetClip(MovieController mc, RgnHandle clip, RgnHandle movieclip) {
  auto f = xqt_bind<int32_t (*)(MovieController, RgnHandle, RgnHandle)>(slot_MCSetClip, "MCSetClip");
  return f ? f(mc, clip, movieclip) : int32_t(-1);
}

int32_t XQT_MCSetControllerAttached(MovieController mc, uint8_t attach) {
  auto f = xqt_bind<int32_t (*)(MovieController, uint8_t)>(slot_MCSetControllerAttached, "MCSetControllerAttached");
  return f ? f(mc, attach) : int32_t(-1);
}

int32_t XQT_MCSetControllerBoundsRect(MovieController mc, const Rect *bounds) {
  auto f = xqt_bind<int32_t (*)(MovieController, const Rect *)>(slot_MCSetControllerBoundsRect, "MCSetControllerBoundsRect");
  return f ? f(mc, bounds) : int32_t(-1);
}

int32_t XQT_MCSetControllerPort(MovieController mc, GrafPtr port) {
  auto f = xqt_bind<int32_t (*)(MovieController, GrafPtr)>(slot_MCSetControllerPort, "MCSetControllerPort");
  return f ? f(mc, port) : int32_t(-1);
}

int32_t XQT_MCSetMovie(MovieController mc, Movie movie, GrafPtr window, Point where) {
  auto f = xqt_bind<int32_t (*)(MovieController, Movie, GrafPtr, Point)>(slot_MCSetMovie, "MCSetMovie");
  return f ? f(mc, movie, window, where) : int32_t(-1);
}

int32_t XQT_MCSetVisible(MovieController mc, uint8_t visible) {
  auto f = xqt_bind<int32_t (*)(MovieController, uint8_t)>(slot_MCSetVisible, "MCSetVisible");
  return f ? f(mc, visible) : int32_t(-1);
}

// Null stands both for a function that cannot be bound and for memory that cannot be had.
// XQT_sysfile2QTHandle tries a size of 0 before it touches the file, to learn early whether
// handles can be made.
Handle XQT_NewHandle(int32_t size) {
  auto f = xqt_bind<Handle (*)(int32_t)>(slot_NewHandle, "NewHandle");
  return f ? f(size) : nullptr;
}

// For QuickTime's worlds; the runtime's worlds go to GetGWorldPixMap without the prefix. Null
// makes the world copies return -1 and XQT_QTGWorldClear do nothing.
PixMapHandle XQT_GetGWorldPixMap(GWorldPtr world) {
  auto f = xqt_bind<PixMapHandle (*)(GWorldPtr)>(slot_GetGWorldPixMap, "GetGWorldPixMap");
  return f ? f(world) : nullptr;
}

// The world copies ask for this after locking the pixels, since the address of unlocked pixels may
// change.
Ptr XQT_GetPixBaseAddr(PixMapHandle pm) {
  auto f = xqt_bind<Ptr (*)(PixMapHandle)>(slot_GetPixBaseAddr, "GetPixBaseAddr");
  return f ? f(pm) : nullptr;
}

// The region belongs to the caller and goes back through XQT_DisposeRgn. Test for null first, as
// save_qt_clip does before it passes the region on.
RgnHandle XQT_NewRgn(void) {
  auto f = xqt_bind<RgnHandle (*)(void)>(slot_NewRgn, "NewRgn");
  return f ? f() : nullptr;
}

// Ticks are sixtieths of a second, so 90 ticks are 1.5 seconds. Subtract as unsigned and an
// interval stays right across the wrap. Without the library the count stays 0, so a loop waiting
// for it to advance needs another way out.
uint32_t XQT_TickCount(void) {
  auto f = xqt_bind<uint32_t (*)(void)>(slot_TickCount, "TickCount");
  return f ? f() : uint32_t(0);
}

Movie XQT_MCGetIndMovie(MovieController mc, int16_t index) {
  auto f = xqt_bind<Movie (*)(MovieController, int16_t)>(slot_MCGetIndMovie, "MCGetIndMovie");
  return f ? f(mc, index) : nullptr;
}

GrafPtr XQT_MCGetControllerPort(MovieController mc) {
  auto f = xqt_bind<GrafPtr (*)(MovieController)>(slot_MCGetControllerPort, "MCGetControllerPort");
  return f ? f(mc) : nullptr;
}

// Gives a native window a QuickTime port. XQT_hwnd_getport calls this only after
// XQT_GetNativeWindowPort has found none; XQT_DestroyPortAssociation undoes it.
GrafPtr XQT_CreatePortAssociation(void *window, Ptr storage, int32_t flags) {
  auto f = xqt_bind<GrafPtr (*)(void *, Ptr, int32_t)>(slot_CreatePortAssociation, "CreatePortAssociation");
  return f ? f(window, storage, flags) : nullptr;
}

GrafPtr XQT_GetNativeWindowPort(void *window) {
  auto f = xqt_bind<GrafPtr (*)(void *)>(slot_GetNativeWindowPort, "GetNativeWindowPort");
  return f ? f(window) : nullptr;
}

void * XQT_OpenDefaultComponent(uint32_t type, uint32_t subtype) {
  auto f = xqt_bind<void * (*)(uint32_t, uint32_t)>(slot_OpenDefaultComponent, "OpenDefaultComponent");
  return f ? f(type, subtype) : nullptr;
}

// Counted in the media's own time scale, while a track's duration is in the movie's. Two seconds
// are 88200 in a media at 44100 units a second, but 1200 in a movie at 600.
TimeValue XQT_GetMediaDuration(Media media) {
  auto f = xqt_bind<TimeValue (*)(Media)>(slot_GetMediaDuration, "GetMediaDuration");
  return f ? f(media) : TimeValue(0);
}

// Test for 0 before dividing by this: it is the value given when the function cannot be bound.
TimeScale XQT_GetMediaTimeScale(Media media) {
  auto f = xqt_bind<TimeScale (*)(Media)>(slot_GetMediaTimeScale, "GetMediaTimeScale");
  return f ? f(media) : TimeScale(0);
}

// The picture is a new handle that the caller must dispose of.
Handle XQT_GetMoviePict(Movie movie, TimeValue time) {
  auto f = xqt_bind<Handle (*)(Movie, TimeValue)>(slot_GetMoviePict, "GetMoviePict");
  return f ? f(movie, time) : nullptr;
}

RgnHandle XQT_GetMovieDisplayClipRgn(Movie movie) {
  auto f = xqt_bind<RgnHandle (*)(Movie)>(slot_GetMovieDisplayClipRgn, "GetMovieDisplayClipRgn");
  return f ? f(movie) : nullptr;
}

TimeValue XQT_GetMovieDuration(Movie movie) {
  auto f = xqt_bind<TimeValue (*)(Movie)>(slot_GetMovieDuration, "GetMovieDuration");
  return f ? f(movie) : TimeValue(0);
}

// Indexes start at 1. A loop that counts up until null ends after the last matching track, and
// ends at once when the library cannot be loaded.
Track XQT_GetMovieIndTrackType(Movie movie, int32_t index, uint32_t type, int32_t flags) {
  auto f = xqt_bind<Track (*)(Movie, int32_t, uint32_t, int32_t)>(slot_GetMovieIndTrackType, "GetMovieIndTrackType");
  return f ? f(movie, index, type, flags) : nullptr;
}

// Rates are signed 16.16 fixed point: 0x00010000 is normal speed, 0x00008000 half speed, and a
// negative rate plays backwards. The failure value 0 reads the same as a stopped movie.
Fixed XQT_GetMovieRate(Movie movie) {
  auto f = xqt_bind<Fixed (*)(Movie)>(slot_GetMovieRate, "GetMovieRate");
  return f ? f(movie) : Fixed(0);
}

TimeValue XQT_GetMovieTime(Movie movie, void *timerecord) {
  auto f = xqt_bind<TimeValue (*)(Movie, void *)>(slot_GetMovieTime, "GetMovieTime");
  return f ? f(movie, timerecord) : TimeValue(0);
}

// The time base is part of the movie and goes with it, so it must not be given to
// XQT_DisposeTimeBase.
TimeBase XQT_GetMovieTimeBase(Movie movie) {
  auto f = xqt_bind<TimeBase (*)(Movie)>(slot_GetMovieTimeBase, "GetMovieTimeBase");
  return f ? f(movie) : nullptr;
}

TimeScale XQT_GetMovieTimeScale(Movie movie) {
  auto f = xqt_bind<TimeScale (*)(Movie)>(slot_GetMovieTimeScale, "GetMovieTimeScale");
  return f ? f(movie) : TimeScale(0);
}

// A 0 may be a true answer with no flags set, or a failed binding. XQT_SetTimeBaseFlags replaces
// the whole set, so read the flags here first and change just the bits wanted.
int32_t XQT_GetTimeBaseFlags(TimeBase tb) {
  auto f = xqt_bind<int32_t (*)(TimeBase)>(slot_GetTimeBaseFlags, "GetTimeBaseFlags");
  return f ? f(tb) : int32_t(0);
}

TimeValue XQT_GetTrackDuration(Track track) {
  auto f = xqt_bind<TimeValue (*)(Track)>(slot_GetTrackDuration, "GetTrackDuration");
  return f ? f(track) : TimeValue(0);
}

Media XQT_GetTrackMedia(Track track) {
  auto f = xqt_bind<Media (*)(Track)>(slot_GetTrackMedia, "GetTrackMedia");
  return f ? f(track) : nullptr;
}

// Failure counts as unequal, so a caller that skips work for equal regions does the work instead.
uint8_t XQT_EqualRgn(RgnHandle a, RgnHandle b) {
  auto f = xqt_bind<uint8_t (*)(RgnHandle, RgnHandle)>(slot_EqualRgn, "EqualRgn");
  return f ? f(a, b) : uint8_t(0);
}

// Failure counts as done, so a loop that waits for the end of a movie stops instead of running for
// ever.
uint8_t XQT_IsMovieDone(Movie movie) {
  auto f = xqt_bind<uint8_t (*)(Movie)>(slot_IsMovieDone, "IsMovieDone");
  return f ? f(movie) : uint8_t(1);
}

// Dispose of handles before xqt_reset or xqt_setlibrary. Afterwards this call would load the
// library anew and pass it a handle from the earlier load.
void XQT_DisposeHandle(Handle h) {
  if (auto f = xqt_bind<void (*)(Handle)>(slot_DisposeHandle, "DisposeHandle")) f(h);
}

// The lock is a flag, not a count: a single XQT_HUnlock releases the block however often it was
// locked, so nested users must not unlock for one another.
void XQT_HLock(Handle h) {
  if (auto f = xqt_bind<void (*)(Handle)>(slot_HLock, "HLock")) f(h);
}

void XQT_HUnlock(Handle h) {
  if (auto f = xqt_bind<void (*)(Handle)>(slot_HUnlock, "HUnlock")) f(h);
}

void XQT_DisposeGWorld(GWorldPtr world) {
  if (auto f = xqt_bind<void (*)(GWorldPtr)>(slot_DisposeGWorld, "DisposeGWorld")) f(world);
}

// Answers 1, as if locked, when it cannot be bound. The world copies ignore this result and depend
// on the null base address to stop them.
uint8_t XQT_LockPixels(PixMapHandle pm) {
  auto f = xqt_bind<uint8_t (*)(PixMapHandle)>(slot_LockPixels, "LockPixels");
  return f ? f(pm) : 1;
}

void XQT_UnlockPixels(PixMapHandle pm) {
  if (auto f = xqt_bind<void (*)(PixMapHandle)>(slot_UnlockPixels, "UnlockPixels")) f(pm);
}

// The entry is named MacSetPort in the library, unlike the wrapper, so a search by the wrapper's
// name will not find it.
void XQT_SetPort(GrafPtr port) {
  if (auto f = xqt_bind<void (*)(GrafPtr)>(slot_SetPort, "MacSetPort")) f(port);
}

// Calls the same entry as XQT_SetPort. This fits XQT_GetWindowFromPort, which treats a window and
// its port as one pointer.
void XQT_SetPortWindowPort(GrafPtr window) {
  if (auto f = xqt_bind<void (*)(GrafPtr)>(slot_SetPortWindowPort, "MacSetPort")) f(window);
}

// *port stays as it was when this cannot be bound, which is why XQT_hwnd_setport starts from a
// null variable.
void XQT_GetPort(GrafPtr *port) {
  if (auto f = xqt_bind<void (*)(GrafPtr *)>(slot_GetPort, "GetPort")) f(port);
}

// Acts on the current port, so XQT_SetPort comes first. The port takes a copy of the region, and
// the port code disposes of its own region straight after this call.
void XQT_SetClip(RgnHandle rgn) {
  if (auto f = xqt_bind<void (*)(RgnHandle)>(slot_SetClip, "SetClip")) f(rgn);
}

// Copies the current port's clip into a region that must already exist; it does not create one.
void XQT_GetClip(RgnHandle rgn) {
  if (auto f = xqt_bind<void (*)(RgnHandle)>(slot_GetClip, "GetClip")) f(rgn);
}

void XQT_DisposeRgn(RgnHandle rgn) {
  if (auto f = xqt_bind<void (*)(RgnHandle)>(slot_DisposeRgn, "DisposeRgn")) f(rgn);
}

// The source comes first, the other way round from memcpy.
void XQT_CopyRgn(RgnHandle src, RgnHandle dst) {
  if (auto f = xqt_bind<void (*)(RgnHandle, RgnHandle)>(slot_CopyRgn, "CopyRgn")) f(src, dst);
}

void XQT_RectRgn(RgnHandle rgn, const Rect *r) {
  if (auto f = xqt_bind<void (*)(RgnHandle, const Rect *)>(slot_RectRgn, "RectRgn")) f(rgn, r);
}

void XQT_SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (auto f = xqt_bind<void (*)(RgnHandle, RgnHandle, RgnHandle)>(slot_SectRgn, "SectRgn")) f(a, b, dst);
}

// Writes nothing when it cannot be bound, so a matrix on the stack needs a value of its own before
// it is used.
void XQT_SetIdentityMatrix(MatrixRecord *matrix) {
  if (auto f = xqt_bind<void (*)(MatrixRecord *)>(slot_SetIdentityMatrix, "SetIdentityMatrix")) f(matrix);
}

void XQT_DestroyPortAssociation(GrafPtr port) {
  if (auto f = xqt_bind<void (*)(GrafPtr)>(slot_DestroyPortAssociation, "DestroyPortAssociation")) f(port);
}

// If a controller is attached to the movie, dispose of the controller first, as it still refers to
// the movie.
void XQT_DisposeMovie(Movie movie) {
  if (auto f = xqt_bind<void (*)(Movie)>(slot_DisposeMovie, "DisposeMovie")) f(movie);
}

void XQT_DisposeMovieController(MovieController mc) {
  if (auto f = xqt_bind<void (*)(MovieController)>(slot_DisposeMovieController, "DisposeMovieController")) f(mc);
}

void XQT_DisposeTimeBase(TimeBase tb) {
  if (auto f = xqt_bind<void (*)(TimeBase)>(slot_DisposeTimeBase, "DisposeTimeBase")) f(tb);
}

// The counterpart of XQT_EnterMovies, to be called before XQT_TerminateQTML unloads the library.
// Called later, it would load the library again just to bind this name.
void XQT_ExitMovies(void) {
  if (auto f = xqt_bind<void (*)(void)>(slot_ExitMovies, "ExitMovies")) f();
}

// Fills an existing handle, with indexes starting at 1. There is no result, so an error inside
// QuickTime has to be fetched with XQT_GetMoviesError.
void XQT_GetMediaSampleDescription(Media media, int32_t index, Handle description) {
  if (auto f = xqt_bind<void (*)(Media, int32_t, Handle)>(slot_GetMediaSampleDescription, "GetMediaSampleDescription")) f(media, index, description);
}

void XQT_GetMovieBox(Movie movie, Rect *box) {
  if (auto f = xqt_bind<void (*)(Movie, Rect *)>(slot_GetMovieBox, "GetMovieBox")) f(movie, box);
}

void XQT_GetMovieGWorld(Movie movie, GWorldPtr *world, GDHandle *device) {
  if (auto f = xqt_bind<void (*)(Movie, GWorldPtr *, GDHandle *)>(slot_GetMovieGWorld, "GetMovieGWorld")) f(movie, world, device);
}

void XQT_GetMovieMatrix(Movie movie, MatrixRecord *matrix) {
  if (auto f = xqt_bind<void (*)(Movie, MatrixRecord *)>(slot_GetMovieMatrix, "GetMovieMatrix")) f(movie, matrix);
}

// Movies advance while this is being called, so it has to be repeated often during playback. A
// null movie serves all active movies, and 0 milliseconds gives each of them one turn.
void XQT_MoviesTask(Movie movie, int32_t maxmilliseconds) {
  if (auto f = xqt_bind<void (*)(Movie, int32_t)>(slot_MoviesTask, "MoviesTask")) f(movie, maxmilliseconds);
}

void XQT_SetMovieActive(Movie movie, uint8_t active) {
  if (auto f = xqt_bind<void (*)(Movie, uint8_t)>(slot_SetMovieActive, "SetMovieActive")) f(movie, active);
}

void XQT_SetMovieBox(Movie movie, const Rect *box) {
  if (auto f = xqt_bind<void (*)(Movie, const Rect *)>(slot_SetMovieBox, "SetMovieBox")) f(movie, box);
}

void XQT_SetMovieDisplayClipRgn(Movie movie, RgnHandle clip) {
  if (auto f = xqt_bind<void (*)(Movie, RgnHandle)>(slot_SetMovieDisplayClipRgn, "SetMovieDisplayClipRgn")) f(movie, clip);
}

// The movie goes on drawing into this world, so give it another one before disposing of the world.
void XQT_SetMovieGWorld(Movie movie, GWorldPtr world, GDHandle device) {
  if (auto f = xqt_bind<void (*)(Movie, GWorldPtr, GDHandle)>(slot_SetMovieGWorld, "SetMovieGWorld")) f(movie, world, device);
}

void XQT_SetMovieMatrix(Movie movie, const MatrixRecord *matrix) {
  if (auto f = xqt_bind<void (*)(Movie, const MatrixRecord *)>(slot_SetMovieMatrix, "SetMovieMatrix")) f(movie, matrix);
}

// Only bits set in mask change, each to its value in flags: flags 1 with mask 3 sets bit 0, clears
// bit 1 and leaves the rest.
void XQT_SetMoviePlayHints(Movie movie, int32_t flags, int32_t mask) {
  if (auto f = xqt_bind<void (*)(Movie, int32_t, int32_t)>(slot_SetMoviePlayHints, "SetMoviePlayHints")) f(movie, flags, mask);
}

void XQT_SetMovieRate(Movie movie, Fixed rate) {
  if (auto f = xqt_bind<void (*)(Movie, Fixed)>(slot_SetMovieRate, "SetMovieRate")) f(movie, rate);
}

// The time is in the movie's scale: at 600 units a second, 2.5 seconds is 1500.
void XQT_SetMovieTimeValue(Movie movie, TimeValue time) {
  if (auto f = xqt_bind<void (*)(Movie, TimeValue)>(slot_SetMovieTimeValue, "SetMovieTimeValue")) f(movie, time);
}

// Volume is signed 8.8 fixed point: 256 is full and 128 is half. A negative volume is silent but
// keeps its size, so flipping the sign brings the old level back.
void XQT_SetMovieVolume(Movie movie, int16_t volume) {
  if (auto f = xqt_bind<void (*)(Movie, int16_t)>(slot_SetMovieVolume, "SetMovieVolume")) f(movie, volume);
}

void XQT_SetTimeBaseFlags(TimeBase tb, int32_t flags) {
  if (auto f = xqt_bind<void (*)(TimeBase, int32_t)>(slot_SetTimeBaseFlags, "SetTimeBaseFlags")) f(tb, flags);
}

// The time record is passed untyped, so the compiler will not notice a pointer to the wrong
// structure.
void XQT_SetTimeBaseStartTime(TimeBase tb, const void *timerecord) {
  if (auto f = xqt_bind<void (*)(TimeBase, const void *)>(slot_SetTimeBaseStartTime, "SetTimeBaseStartTime")) f(tb, timerecord);
}

void XQT_SetTimeBaseStopTime(TimeBase tb, const void *timerecord) {
  if (auto f = xqt_bind<void (*)(TimeBase, const void *)>(slot_SetTimeBaseStopTime, "SetTimeBaseStopTime")) f(tb, timerecord);
}

void XQT_StartMovie(Movie movie) {
  if (auto f = xqt_bind<void (*)(Movie)>(slot_StartMovie, "StartMovie")) f(movie);
}

// The name is a Pascal string, length byte first. *number is left alone when this cannot be bound,
// so XQT_TextFont puts the runtime's number there beforehand.
void XQT_GetFNum(const unsigned char *name, int16_t *number) {
  if (auto f = xqt_bind<void (*)(const unsigned char *, int16_t *)>(slot_GetFNum, "GetFNum")) f(name, number);
}

}  // extern "C"
