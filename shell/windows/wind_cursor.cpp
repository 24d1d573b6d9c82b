// The mouse cursor by kind: the arrow, the watch, the I-beam, the cross, resources 400 and 401,
// a blank cursor and the box cursor. Each resource is read once into a cache; a kind already
// shown is not set again.
#include <initializer_list>

#include "kel/kel_wind.h"
#include "toolbox/cursors.h"
#include "toolbox/memory.h"

namespace {

enum Kind : int16_t {
  kArrow = 1,
  kWatch = 2,
  kIBeam = 3,
  kRes400 = 4,
  kCross = 5,
  kRes401 = 6,
  kBlank = 7,
  kBox = 8,
};

int16_t current = 0;
int cursor_loads = 0;

struct Cached {
  int16_t id;
  bool tried;
  bool present;
  Cursor cursor;
};
Cached cache[] = {{watchCursor, false, false, {}}, {iBeamCursor, false, false, {}}, {400, false, false, {}},
                  {crossCursor, false, false, {}}, {401, false, false, {}},         {1000, false, false, {}},
                  {1001, false, false, {}},        {777, false, false, {}},         {1002, false, false, {}}};

Cached *cached(int16_t id) {
  for (Cached &c : cache)
    if (c.id == id) {
      if (!c.tried) {
        c.tried = true;
        if (CursHandle h = GetCursor(id)) {
          c.cursor = **h;
          c.present = true;
          cursor_loads++;
          DisposeHandle(reinterpret_cast<Handle>(h));
        }
      }
      return &c;
    }
  return nullptr;
}

// Shows a resource cursor; a missing resource leaves the arrow, so the pointer never vanishes.
void show_resource(int16_t id) {
  const Cached *c = cached(id);
  if (c && c->present)
    SetCursor(&c->cursor);
  else
    InitCursor();
}

void set_kind(int16_t kind) {
  switch (kind) {
    case kArrow:
      InitCursor();
      break;
    case kWatch:
      show_resource(watchCursor);
      break;
    case kIBeam:
      show_resource(iBeamCursor);
      break;
    case kRes400:
      show_resource(400);
      break;
    case kCross:
      show_resource(crossCursor);
      break;
    case kRes401:
      show_resource(401);
      break;
    case kBlank: {
      const Cursor blank{};
      SetCursor(&blank);
      break;
    }
    case kBox:
      show_resource(1000);
      break;
    default:
      break;  // recorded only
  }
  current = kind;
}

void set_unless_current(int16_t kind) {
  if (kind != current) set_kind(kind);
}

}  // namespace

extern "C" {

void wind_setcursor(int16_t kind) {
  if (kind == current) return;
  if (kind == kBlank) {  // only cursor_setblank shows the blank cursor
    current = kind;
    return;
  }
  set_kind(kind);
}

void cursor_setarrow(void) { set_unless_current(kArrow); }
void cursor_setwatch(void) { set_unless_current(kWatch); }
void cursor_setibeam(void) { set_unless_current(kIBeam); }
void cursor_set400(void) { set_unless_current(kRes400); }
void cursor_setcross(void) { set_unless_current(kCross); }
void cursor_set401(void) { set_unless_current(kRes401); }
void cursor_setblank(void) { set_unless_current(kBlank); }
void cursor_resetarrow(void) { set_kind(kArrow); }

int16_t cursor_current(void) { return current; }

void cursors_init(void) {
  for (int16_t id : {int16_t(777), int16_t(1000), int16_t(1001), int16_t(1002)}) cached(id);
}

int cursor_loadcount(void) { return cursor_loads; }

void cursor_reset(void) {
  current = 0;
  cursor_loads = 0;
  for (Cached &c : cache) c.tried = c.present = false;
}

}  // extern "C"
