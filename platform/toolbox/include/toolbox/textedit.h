/* TextEdit: monostyled editable text in a port, wrapped at its destination rectangle's width,
   with selection, caret, keys, the private TextEdit scrap, and one level of undo. */
#ifndef TOOLBOX_TEXTEDIT_H
#define TOOLBOX_TEXTEDIT_H

#include <stdint.h>

#include "toolbox/quickdraw.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TERec {
  Rect destRect;
  Rect viewRect;
  Rect selRect;
  int16_t lineHeight;
  int16_t fontAscent;
  Point selPoint;
  int16_t selStart;
  int16_t selEnd;
  int16_t active;
  int16_t just;
  int16_t teLength;
  Handle hText;
  uint32_t caretTime;
  int16_t caretState;
  int16_t txFont;
  uint8_t txFace;
  int16_t txMode;
  int16_t txSize;
  GrafPtr inPort;
  int16_t nLines;
  int16_t *lineStarts; /* nLines + 1 entries: each line's first character, then teLength */
  void *qdPriv;
} TERec, *TEPtr, **TEHandle;

typedef Handle CharsHandle;

/* The longest text a record holds. */
enum { teMaxLength = 32767 };
/* What tb_te_undo would undo. */
enum { teUndoNone = 0, teUndoTyping = 1, teUndoDelete = 2, teUndoCut = 3, teUndoPaste = 4 };

void TEInit(void);
/* A record in the current port, with its font, size and face. */
TEHandle TENew(const Rect *destRect, const Rect *viewRect);
void TEDispose(TEHandle te);
/* Replaces the text (no drawing); lines follow from TECalText, which this calls. */
void TESetText(const void *text, int32_t length, TEHandle te);
CharsHandle TEGetText(TEHandle te);
void TECalText(TEHandle te);
void TEUpdate(const Rect *rUpdate, TEHandle te);
/* Places the caret at a local point, or extends the selection to it; a second click within the
   double-click time selects a word. Then tracks the drag while the button is held. */
void TEClick(Point pt, Boolean extend, TEHandle te);
/* Types a character: 8 deletes backwards, 0x7F forwards, 28-31 move the caret (left, right,
   up, down); others replace the selection. */
void TEKey(int16_t ch, TEHandle te);
void TEIdle(TEHandle te);
void TEActivate(TEHandle te);
void TEDeactivate(TEHandle te);
void TESetSelect(int32_t selStart, int32_t selEnd, TEHandle te);
void TEDelete(TEHandle te);
void TEInsert(const void *text, int32_t length, TEHandle te);
void TECut(TEHandle te);
void TECopy(TEHandle te);
void TEPaste(TEHandle te);
/* The private TextEdit scrap and the desk scrap ('TEXT'). */
OSErr TEFromScrap(void);
OSErr TEToScrap(void);
Handle TEScrapHandle(void);
int32_t TEGetScrapLength(void);
/* The pixel height of lines startLine to endLine (from 1), inclusive. */
int32_t TEGetHeight(int32_t endLine, int32_t startLine, TEHandle te);
/* The character offset nearest a local point. */
int16_t TEGetOffset(Point pt, TEHandle te);
/* The local point of a character offset: its left edge on the bottom of its line. */
Point TEGetPoint(int16_t offset, TEHandle te);

/* Not Toolbox calls: one level of undo; undoing twice redoes. */
int16_t tb_te_undokind(TEHandle te);
Boolean tb_te_undo(TEHandle te);

#ifdef __cplusplus
}
#endif
#endif
