// The multi-line text control of the text editor window: text of any length in a gap buffer,
// lines wrapped at the view's width and laid out again only where an edit changed them,
// selection and caret, editing keys, undo and redo with the kind of each change, find, the desk
// scrap, and drawing into the port it was made in. Text is 8-bit with line feeds between lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/quickdraw.h"

struct TextControl;

// What an undo or redo would change back; the names are textctl_kindname's.
enum {
  textkind_none = 0,
  textkind_typing = 1,
  textkind_delete = 2,
  textkind_drag = 3,
  textkind_cut = 4,
  textkind_paste = 5,
  textkind_replace = 6,  // a replacement from outside (find and replace), nameless
};

// A control in the current port, showing its text in view, with the port's font and size.
TextControl *textctl_new(const Rect *view);
void textctl_free(TextControl *tc);
// The port it draws into and invalidates (null: none, while its window is hidden).
void textctl_setport(TextControl *tc, GrafPtr port);
// Called after every edit (not after textctl_settext).
void textctl_setchangefn(TextControl *tc, void (*fn)(void *data), void *data);

// The font and size (the port's when -1), measured in the control's port; the lines are laid
// out again and the view drawn anew.
void textctl_setfont(TextControl *tc, int16_t font, int16_t size);
// A new view rectangle; a change of width lays the lines out again.
void textctl_setview(TextControl *tc, const Rect *view);
Rect textctl_view(const TextControl *tc);

// Replaces the whole text (the undo history is forgotten, no change is reported); CR and CR LF
// line ends become LF. The caret goes to the start.
void textctl_settext(TextControl *tc, const char *text, size_t length);
size_t textctl_length(const TextControl *tc);
std::string textctl_text(const TextControl *tc);
std::string textctl_range(const TextControl *tc, size_t start, size_t end);
// The selection (start <= end; equal for a caret). Setting clamps to the text.
void textctl_getsel(const TextControl *tc, size_t *start, size_t *end);
void textctl_setsel(TextControl *tc, size_t start, size_t end);
void textctl_selectall(TextControl *tc);

// A key: printable characters, Tab and Return (13 or Enter, 3) replace the selection; 8
// deletes backwards, 0x7F forwards; 28-31 move left, right, up and down; 1 Home, 4 End, 11 and
// 12 a page up and down. Shift extends the selection; Ctrl (cmdKey) moves and deletes by words.
// Answers whether the control used the key.
bool textctl_key(TextControl *tc, int ch, int modifiers);
// Replaces the selection with text, as one undoable change of that kind; the inserted text is
// selected when selectnew, else the caret follows it.
void textctl_replacesel(TextControl *tc, const char *text, size_t length, int kind, bool selectnew);
// Moves the selected text to an offset of the text as it is now (a drag), undoable as a drag.
void textctl_movesel(TextControl *tc, size_t to);
void textctl_cut(TextControl *tc);
void textctl_copy(const TextControl *tc);
void textctl_paste(TextControl *tc);
void textctl_clear(TextControl *tc);

int textctl_undokind(const TextControl *tc);
int textctl_redokind(const TextControl *tc);
// "Typing", "Delete", "Drag", "Cut", "Paste", else the empty text.
const char *textctl_kindname(int kind);
void textctl_undo(TextControl *tc);
void textctl_redo(TextControl *tc);

// The first offset at or after from where needle occurs, else -1.
long textctl_find(TextControl *tc, const char *needle, size_t length, size_t from, bool ignorecase);

// A press at a local point: the caret there, or the selection extended to it; a double click
// selects the word. Then textctl_dragto for each pointer place while the button is held.
void textctl_click(TextControl *tc, Point local, bool extend, bool doubleclick);
void textctl_dragto(TextControl *tc, Point local);
// The text offset nearest a local point.
size_t textctl_offsetat(const TextControl *tc, Point local);

// The lines: how many, the first shown, the first offset of a line.
long textctl_linecount(const TextControl *tc);
// Characters laid out since the control was made (how much an edit laid out again).
size_t textctl_laidout(const TextControl *tc);
long textctl_topline(const TextControl *tc);
void textctl_settopline(TextControl *tc, long line);
size_t textctl_linestart(const TextControl *tc, long line);
long textctl_lineof(const TextControl *tc, size_t offset);
int textctl_lineheight(const TextControl *tc);
// Lines that fit in the view.
long textctl_pagelines(const TextControl *tc);
// Called when the first line shown changes (scroll bars follow it).
void textctl_setscrollfn(TextControl *tc, void (*fn)(void *data), void *data);

// Active: the caret and selection shown; inactive: the selection kept, no caret.
void textctl_activate(TextControl *tc, bool active);
// Draws the lines that meet area (local), in the current port.
void textctl_draw(TextControl *tc, const Rect *area);
