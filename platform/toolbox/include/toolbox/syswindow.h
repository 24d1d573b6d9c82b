/* The platform layer's menus and system windows: thin calls over the Menu and Window Managers
   for the kernel and externals. Menu texts are C strings. */
#ifndef TOOLBOX_SYSWINDOW_H
#define TOOLBOX_SYSWINDOW_H

#include <stdint.h>

#include "toolbox/menus.h"
#include "toolbox/windows.h"

#ifdef __cplusplus
extern "C" {
#endif

MenuHandle sysmenu_new(int16_t id, const char *title);
void sysmenu_appendseparator(MenuHandle m);
/* A text ending in "/" and a character, not starting with a digit, keeps that key equivalent;
   any other text is appended literally: an empty text as a blank, a text starting with "-"
   (longer than one character) after a blank, every "&" doubled, at most 255 characters. */
void sysmenu_appenditem(MenuHandle m, const char *text);
/* Appends with the menu metacharacters honoured. */
void sysmenu_appendrawitem(MenuHandle m, const char *text);
int16_t sysmenu_itemcount(MenuHandle m);
void sysmenu_deleteallitems(MenuHandle m);
void sysmenu_setitem(MenuHandle m, int16_t item, int16_t enable);
void sysmenu_checkitem(MenuHandle m, int16_t item, int16_t check);
void sysmenu_settext(MenuHandle m, int16_t item, const char *text);
/* Writes the item's text, or the menu's title, as a C string into buf (256 bytes). */
void sysmenu_gettext(MenuHandle m, int16_t item, char *buf);
void sysmenu_gettitle(MenuHandle m, char *buf);
int16_t sysmenu_getid(MenuHandle m);
void sysmenu_insertsubmenu(MenuHandle m);
void sysmenu_delete(int16_t id);
void sysmenu_deletemh(MenuHandle m);
void sysmenu_deleteitem(MenuHandle m, int16_t item);
void sysmenu_dispose(MenuHandle m);
MenuHandle sysmenu_menufromid(int16_t id);
/* Tracks a pop-up: the menu id in the high word, the item in the low word, or 0. */
int32_t sysmenu_popup(MenuHandle m, int16_t top, int16_t left, int16_t item);
/* Swaps the system font family and size with the caller's values (a second call restores). */
void sysmenu_setfont(int16_t *family, int16_t *size);

/* The system-window list: newest first; a window's reference constant is its owner. */
void syswindow_show(WindowPtr w);
void syswindow_hide(WindowPtr w);
void syswindow_delete(WindowPtr w);
int16_t syswindow_inlist(WindowPtr w);
int16_t syswindow_isvisible(WindowPtr w);
/* The owner of a listed window, else null. */
void *syswindow_wind(WindowPtr w);
/* 1 when the owner is a floating window's: the test is the shell's (it knows the owners). */
int16_t syswindow_isfloating(WindowPtr w);
void syswindow_set_floatingtest(int (*test)(void *owner));
void syswindow_move(WindowPtr w, int16_t h, int16_t v, int16_t front);
void syswindow_size(WindowPtr w, int16_t width, int16_t height, int16_t update);
/* The owners in list order: index 0, 1 ... until null. */
void *syswindow_owner(int32_t index);

#ifdef __cplusplus
}
#endif
#endif
