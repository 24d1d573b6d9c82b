/* The Event Manager, the event clock and the pump that keeps the program's timers running
   while the Toolbox waits or tracks the mouse.

   Input reaches the one event queue from the display backend, or from a test, through the
   tb_post_* calls. WaitNextEvent and every modal loop (dragging, growing, menu and scroll-bar
   tracking, dialogs, text selection) run the program's queued internal messages and its
   event timer as they wait. */
#ifndef TOOLBOX_EVENTS_H
#define TOOLBOX_EVENTS_H

#include <stdint.h>

#include "toolbox/quickdraw.h"

#ifdef __cplusplus
extern "C" {
#endif

/* message carries a window for update and activate events, so it is pointer-sized. */
typedef struct EventRecord {
  int16_t what;
  uintptr_t message;
  uint32_t when;
  Point where;
  uint16_t modifiers;
} EventRecord;

enum {
  nullEvent = 0, mouseDown = 1, mouseUp = 2, keyDown = 3, keyUp = 4, autoKey = 5,
  updateEvt = 6, diskEvt = 7, activateEvt = 8, osEvt = 15
};
enum {
  mDownMask = 1 << mouseDown, mUpMask = 1 << mouseUp, keyDownMask = 1 << keyDown, keyUpMask = 1 << keyUp,
  autoKeyMask = 1 << autoKey, updateMask = 1 << updateEvt, diskMask = 1 << diskEvt,
  activMask = 1 << activateEvt, osMask = 1 << osEvt, everyEvent = 0xFFFF
};
/* Modifier bits. btnState is set while the button is up. */
enum {
  activeFlag = 0x0001, btnState = 0x0080, cmdKey = 0x0100, shiftKey = 0x0200, alphaLock = 0x0400,
  optionKey = 0x0800, controlKey = 0x1000
};
enum { charCodeMask = 0xFF, keyCodeMask = 0xFF00 };
/* osEvt: the message's high byte, and its resume bit. */
enum { suspendResumeMessage = 1, resumeFlag = 1 };

/* Ticks (1/60 second) since start-up, from the monotonic clock; wraps at 32 bits. */
uint32_t TickCount(void);
/* Waits ticks while pumping; final gets the tick count at the end. */
void Delay(int32_t ticks, uint32_t *final);

Boolean WaitNextEvent(uint16_t mask, EventRecord *ev, uint32_t sleep, RgnHandle mouseRgn);
Boolean GetNextEvent(uint16_t mask, EventRecord *ev);
Boolean EventAvail(uint16_t mask, EventRecord *ev);
void FlushEvents(uint16_t mask, uint16_t stopMask);
void SetEventMask(uint16_t mask);
/* The pointer, local to the current port. */
void GetMouse(Point *pt);
Boolean Button(void);
Boolean StillDown(void);
Boolean WaitMouseUp(void);
/* The modifier bits held now. Thread-safe. */
uint16_t tb_modifiers(void);
void SystemClick(const EventRecord *ev, GrafPtr w);
Boolean DIBadMount(Point where, int32_t message);

/* Dates: unsigned seconds since 1904-01-01, local time. */
typedef struct DateTimeRec {
  int16_t year, month, day, hour, minute, second, dayOfWeek;
} DateTimeRec;
void GetDateTime(uint32_t *secs);
void SecondsToDate(uint32_t secs, DateTimeRec *d);
void DateToSeconds(const DateTimeRec *d, uint32_t *secs);

/* Not Toolbox calls: input, as a display backend or a test gives it. */
/* Queue a mouse press or release at a global point; the pointer moves there. */
void tb_post_mouse(int16_t what, Point global, uint16_t modifiers);
/* Moves the pointer (no event of its own; modal loops follow it). */
void tb_post_mousemove(Point global);
/* Queue a key event: charCode, keyCode and modifiers. */
void tb_post_key(int16_t what, uint8_t charCode, uint8_t keyCode, uint16_t modifiers);
/* The application became active (resume) or inactive (suspend). */
void tb_post_appactive(Boolean active);
/* Any event record, as given. */
void tb_post_event(const EventRecord *ev);

#ifdef __cplusplus
}
#endif
#endif
