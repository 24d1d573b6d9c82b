// qtimage_open: an image file or a movie's frame drawn into a 32-bit world through the
// QuickTime layer, and picture files drawn by the Toolbox layer's picture player.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "kel/kel_path.h"
#include "media/media_internal.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/pictures.h"

namespace media {
namespace {

constexpr t_fourcc kPICT = TB_FOURCC('P', 'I', 'C', 'T');
constexpr int32_t kPictHeader = 512;

struct Probe {
  std::mutex lock;
  int state = 0;  // 0 unknown (not probed), 1 available, -1 unavailable
  GWorldPtr scratch = nullptr;
};

Probe &probe() {
  static Probe p;
  return p;
}

// QuickTime is there when it answers for 'qtim' with version 3 or later.
bool quicktime_available() {
  Probe &p = probe();
  std::lock_guard<std::mutex> g(p.lock);
  if (p.state == 0) {
    int32_t version = 0;
    if (XQT_Gestalt(TB_FOURCC('q', 't', 'i', 'm'), &version) == 0 && version >= 0x03000000) {
      p.state = 1;
      XQT_EnterMovies();
    } else {
      p.state = -1;
    }
  }
  return p.state == 1;
}

GWorldPtr scratch_world() {
  Probe &p = probe();
  std::lock_guard<std::mutex> g(p.lock);
  if (!p.scratch) {
    Rect r{0, 0, 128, 128};
    NewGWorld(&p.scratch, 32, &r, nullptr, nullptr, 0);
  }
  return p.scratch;
}

t_fourcc type_of(const char *name, short path) {
  t_fileinfo info;
  std::memset(&info, 0, sizeof info);
  char buf[KEL_MAX_FILENAME];
  if (std::strlen(name) >= sizeof buf) return 0;
  std::strcpy(buf, name);
  if (path_extendedfileinfo(buf, path, &info, nullptr, 0, 0)) return 0;
  return info.type;
}

int16_t be16(const uint8_t *p) { return int16_t(p[0] << 8 | p[1]); }

// Disposes of a world by its kind: the runtime's own, or QuickTime's.
void dispose_world(GWorldPtr w) {
  if (!w) return;
  if (xqt_is_runtime_world(w)) DisposeGWorld(w);
  else XQT_DisposeGWorld(w);
}

// Picture data (big-endian, without the file's 512-byte header) drawn into the world.
short draw_picture(qti_extra *extra, const std::vector<uint8_t> &pic, GWorldPtr *gw) {
  if (pic.size() < 10) return -1;
  Rect frame{be16(&pic[2]), be16(&pic[4]), be16(&pic[6]), be16(&pic[8])};
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  if (w <= 0 || h <= 0) return -1;
  Rect draw{0, 0, int16_t(h), int16_t(w)}, erase = draw;
  if (extra && extra->scalemode == QTI_SCALE_RECT && extra->rect) draw = *extra->rect;
  CGrafPtr saved = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&saved, &device);
  if (!*gw) {
    if (QDErr err = NewGWorld(gw, 32, &draw, nullptr, nullptr, 0)) return err;
    SetGWorld(*gw, nullptr);
    EraseRect(&erase);
    SetGWorld(saved, device);
  }
  SetGWorld(*gw, nullptr);
  PixMapHandle pm = GetGWorldPixMap(*gw);
  LockPixels(pm);
  tb_picture_play(pic.data(), Size(pic.size()), &draw);
  UnlockPixels(pm);
  ClipRect(&draw);
  SetGWorld(saved, device);
  return 0;
}

// The picture path: a 'PICT' file, its 512-byte header skipped, played by the Toolbox layer.
short read_pict(short path, const char *name, GWorldPtr *gw, qti_extra *extra) {
  if (type_of(name, path) != kPICT) return -1;
  t_sysfile *f = nullptr;
  if (short err = path_opensysfile(name, path, &f, PATH_READ_PERM)) return err;
  if (!f) return -1;
  t_atom_long eof = 0;
  // A file shorter than its header holds no picture.
  if (sysfile_geteof(f, &eof) || eof < kPictHeader || sysfile_setpos(f, SYSFILE_FROMSTART, kPictHeader)) {
    sysfile_close(f);
    return -1;
  }
  std::vector<uint8_t> pic;
  try {
    pic.resize(size_t(eof - kPictHeader));
  } catch (...) {
    sysfile_close(f);
    return -1;
  }
  t_atom_long count = t_atom_long(pic.size());
  if (count > 0 && sysfile_read(f, &count, pic.data())) count = 0;
  sysfile_close(f);
  pic.resize(size_t(std::max<t_atom_long>(count, 0)));
  return draw_picture(extra, pic, gw);
}

// The same for a file found already: through the Toolbox's file calls only, so on any thread.
short read_pict_file(const qtimage_file &file, GWorldPtr *gw, qti_extra *extra) {
  if (file.type != kPICT) return -1;
  int16_t ref = 0;
  if (OSErr err = FSpOpenDF(&file.spec, fsRdPerm, &ref)) return err;
  int32_t eof = 0;
  if (GetEOF(ref, &eof) || eof < kPictHeader || SetFPos(ref, fsFromStart, kPictHeader)) {
    FSClose(ref);
    return -1;
  }
  std::vector<uint8_t> pic;
  try {
    pic.resize(size_t(eof - kPictHeader));
  } catch (...) {
    FSClose(ref);
    return -1;
  }
  int32_t count = int32_t(pic.size());
  if (count > 0 && FSRead(ref, &count, pic.data()) && count <= 0) count = 0;
  FSClose(ref);
  pic.resize(size_t(std::max<int32_t>(count, 0)));
  return draw_picture(extra, pic, gw);
}

// With the QuickTime flag the slot must hold a QuickTime world: a runtime world that the
// picture path made or drew is copied into a new QuickTime world and disposed of.
short to_quicktime_world(GWorldPtr *gw) {
  if (!*gw || !xqt_is_runtime_world(*gw)) return 0;
  GWorldPtr qw = nullptr;
  Rect r = (*gw)->portRect;
  short err = XQT_NewGWorld(&qw, 32, &r, nullptr, nullptr, 0);
  if (!err && qw && XQT_Kel2QTGWorldCopy(*gw, qw) != 0) err = -1;
  DisposeGWorld(*gw);
  *gw = nullptr;
  if (err || !qw) {
    dispose_world(qw);
    return err ? err : -108;
  }
  *gw = qw;
  return 0;
}

// The picture path's result, with the QuickTime flag's rule on what the slot may hold.
short picture_result(short r, GWorldPtr *gw, bool qtworld) {
  if (!qtworld) return r;
  if (r) {
    // Nothing may be left in the slot that is not a QuickTime world.
    if (*gw && xqt_is_runtime_world(*gw)) {
      DisposeGWorld(*gw);
      *gw = nullptr;
    }
    return r;
  }
  return to_quicktime_world(gw);
}

// The frame at the extra's time of the movie file `spec` drawn into *gw (made when null).
// XQT_NO_MOVIE when the file holds no movie; the movie file is closed in every case.
// The movie box that makes the helper decode a JPEG reduced for a picture rescaled to fit:
// natural size / k for the largest k of 2, 4, 8 that keeps both sides at least twice fit's.
bool reduced_box(Movie movie, int fit_width, int fit_height, Rect *box) {
  Rect natural{0, 0, 0, 0};
  XQT_GetMovieBox(movie, &natural);
  const int w = natural.right - natural.left, h = natural.bottom - natural.top;
  int k = 1;
  for (int d = 2; d <= 8; d *= 2)
    if ((w + d - 1) / d >= 2 * fit_width && (h + d - 1) / d >= 2 * fit_height) k = d;
  if (k == 1) return false;
  *box = Rect{0, 0, int16_t((h + k - 1) / k), int16_t((w + k - 1) / k)};
  return true;
}

struct Fit {
  bool jpeg = false;
  int width = 0, height = 0;
};

short draw_movie(const FSSpec &spec, GWorldPtr *gw, qti_extra *extra, bool qtworld, Fit fit = {}) {
  int16_t ref = 0;
  short result = XQT_OpenMovieFilePathSpec(const_cast<FSSpec *>(&spec), &ref, 1);
  if (result) {
    if (ref) XQT_CloseMovieFile(ref);
    return result;
  }
  CGrafPtr saved = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&saved, &device);
  SetGWorld(scratch_world(), nullptr);
  Movie movie = nullptr;
  result = XQT_NewMovieFromFile(&movie, ref, nullptr, nullptr, 1, nullptr);
  if (!result && movie) {
    double t = 0;
    if (extra) {
      if (extra->scalemode == QTI_SCALE_MATRIX && extra->matrix) XQT_SetMovieMatrix(movie, extra->matrix);
      if (extra->scalemode == QTI_SCALE_RECT && extra->rect) XQT_SetMovieBox(movie, extra->rect);
      if (extra->scalemode == QTI_SCALE_WORLD && *gw) XQT_SetMovieBox(movie, &(*gw)->portRect);
      t = double(XQT_GetMovieTimeScale(movie)) * extra->time * 0.001;
      const double duration = XQT_GetMovieDuration(movie);
      if (!(t <= duration)) t = duration;  // also for a time that is not a number
      if (t < 0) t = 0;
    }
    Rect reduced;
    if (fit.jpeg && fit.width > 0 && fit.height > 0 && !*gw && (!extra || extra->scalemode == QTI_SCALE_NONE) &&
        reduced_box(movie, fit.width, fit.height, &reduced))
      XQT_SetMovieBox(movie, &reduced);
    bool made = false;
    if (!*gw) {
      Rect box{0, 0, 0, 0};
      XQT_GetMovieBox(movie, &box);
      box.bottom = std::max(box.bottom, box.top);
      box.right = std::max(box.right, box.left);
      box.top = box.left = 0;
      box.bottom = std::max<int16_t>(box.bottom, 1);
      box.right = std::max<int16_t>(box.right, 1);
      result = NewGWorld(gw, 32, &box, nullptr, nullptr, 0);
      if (!result) {
        made = true;
        SetGWorld(*gw, nullptr);
        EraseRect(&(*gw)->portRect);
      }
    }
    if (!result) {
      GWorldPtr qw = nullptr;
      Rect r = (*gw)->portRect;
      if (XQT_NewGWorld(&qw, 32, &r, nullptr, nullptr, 0) == 0 && qw) {
        XQT_QTGWorldClear(qw, 0xFFFFFFFFu);
        XQT_SetMovieGWorld(movie, qw, nullptr);
        XQT_SetMovieTimeValue(movie, TimeValue(t));
        XQT_UpdateMovie(movie);
        XQT_MoviesTask(movie, 0);
        // A still the helper decodes only when it is drawn: its body may turn out broken.
        if (XQT_GetMoviesError() == XQT_NO_MOVIE) {
          XQT_DisposeGWorld(qw);
          if (made || qtworld) {
            dispose_world(*gw);
            *gw = nullptr;
          }
          result = XQT_NO_MOVIE;
        } else if (qtworld) {
          dispose_world(*gw);
          *gw = qw;
        } else {
          XQT_QT2KelGWorldCopy(qw, *gw);
          XQT_DisposeGWorld(qw);
        }
      } else {
        // No frame could be drawn: a failure, never a blank image reported as success. A
        // world this call made goes; with the QuickTime flag the slot is left empty.
        result = XQT_NO_MEMORY;
        if (made || qtworld) {
          dispose_world(*gw);
          *gw = nullptr;
        }
      }
    }
  } else if (!result) {
    result = -1;
  }
  if (movie) XQT_DisposeMovie(movie);
  SetGWorld(saved, device);
  if (ref) XQT_CloseMovieFile(ref);
  return result;
}

}  // namespace

void qtimage_reset(void) {
  std::lock_guard<std::mutex> g(probe().lock);
  probe().state = 0;
}

}  // namespace media

using namespace media;

extern "C" short qtimage_open(const char *name, short path, GWorldPtr *gw, qti_extra *extra) {
  if (!name || !gw) return -1;
  media_filetypes();
  const bool available = quicktime_available();
  const bool qtworld = extra && (extra->flags & QTI_FLAG_QTWORLD);
  if (!qtworld) {
    const bool pict = (!extra || extra->scalemode != QTI_SCALE_MATRIX) && type_of(name, path) == kPICT;
    if (!available || pict) return read_pict(path, name, gw, extra);
  }
  qtimage_file file;
  if (short err = qtimage_find(name, path, &file)) return err;
  const short result = draw_movie(file.spec, gw, extra, qtworld);
  qtimage_release(&file);
  if (result == XQT_NO_MOVIE) return picture_result(read_pict(path, name, gw, extra), gw, qtworld);
  return result;
}

short media::qtimage_find(const char *name, short path, qtimage_file *file) {
  *file = qtimage_file{};
  if (!name) return -1;
  media_filetypes();
  file->type = type_of(name, path);
  // A disk file's own spec, or a private temporary copy of a collective entry.
  if (path <= 0) return path_tospec(path, name, &file->spec);
  t_sysfile *f = nullptr;
  if (short err = path_opensysfile(name, path, &f, PATH_READ_PERM)) return err;
  if (!f) return -1;
  Handle h = nullptr;
  short err = short(sysfile_readtohandle(f, &h));
  sysfile_close(f);
  if (!err) err = handle2tempfile(&file->spec, file->type, h, name);
  if (h) DisposeHandle(h);
  if (err) return err;
  file->temporary = true;
  return 0;
}

void media::qtimage_release(qtimage_file *file) {
  if (file && file->temporary) FSpDelete(&file->spec);
  if (file) file->temporary = false;
}

short media::qtimage_open_found(const qtimage_file *file, GWorldPtr *gw, qti_extra *extra, int fit_width,
                                int fit_height) {
  if (!file || !gw) return -1;
  const bool available = quicktime_available();
  const bool qtworld = extra && (extra->flags & QTI_FLAG_QTWORLD);
  if (!qtworld) {
    const bool pict = (!extra || extra->scalemode != QTI_SCALE_MATRIX) && file->type == kPICT;
    if (!available || pict) return read_pict_file(*file, gw, extra);
  }
  const Fit fit{file->type == TB_FOURCC('J', 'P', 'E', 'G'), fit_width, fit_height};
  const short result = draw_movie(file->spec, gw, extra, qtworld, fit);
  if (result == XQT_NO_MOVIE) return picture_result(read_pict_file(*file, gw, extra), gw, qtworld);
  return result;
}
