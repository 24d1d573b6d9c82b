/* The Menu Manager: menus with their items' states and key equivalents, the menu bar the frame
   draws across the top of the desktop, and modal pull-down and pop-up tracking. */
#ifndef TOOLBOX_MENUS_H
#define TOOLBOX_MENUS_H

#include <stdint.h>

#include "toolbox/quickdraw.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MenuInfo {
  int16_t menuID;
  int16_t menuWidth;
  int16_t menuHeight;
  int32_t enableFlags; /* bit 0: the whole menu; bit n: item n (n <= 31; later items keep their own state) */
  Str255 menuData;     /* the title */
  void *qdItems;       /* private: the items */
} MenuInfo, *MenuPtr, **MenuHandle;
typedef MenuHandle MenuRef;

enum { hierMenu = -1, kMenuItemHeight = 16 };
enum { noMark = 0, checkMark = 0x12 };
/* The key equivalent that marks an item as the parent of a submenu (its mark holds the id). */
enum { hMenuCmd = 0x1B };
/* The title character drawn as the application glyph. */
enum { kAppGlyphChar = 0x14 };

void InitMenus(void);
MenuHandle NewMenu(int16_t menuID, ConstStr255Param title);
/* From the 'MENU' resource of that id. */
MenuHandle MacGetMenu(int16_t resourceID);
MenuHandle GetMenu(int16_t resourceID);
void DisposeMenu(MenuHandle m);
/* Appends items with the metacharacters honoured: ";" or a return separates items, "^n" icon,
   "!c" mark, "<B" style (B I U O S), "/c" key equivalent, "(" disabled; an item "-" or "(-" is
   a disabled separator. */
void MacAppendMenu(MenuHandle m, ConstStr255Param data);
void AppendMenu(MenuHandle m, ConstStr255Param data);
/* Inserts items (metacharacters as for MacAppendMenu) after item afterItem (0: at the top). */
void InsertMenuItem(MenuHandle m, ConstStr255Param data, int16_t afterItem);
void DeleteMenuItem(MenuHandle m, int16_t item);
int16_t CountMItems(MenuHandle m);
int16_t CountMenuItems(MenuHandle m);
/* Item texts are literal: no metacharacters. */
void SetMenuItemText(MenuHandle m, int16_t item, ConstStr255Param text);
void GetMenuItemText(MenuHandle m, int16_t item, Str255 text);
void SetMenuTitle(MenuHandle m, ConstStr255Param title);
void CheckItem(MenuHandle m, int16_t item, Boolean checked);
void CheckMenuItem(MenuHandle m, int16_t item, Boolean checked);
void SetItemMark(MenuHandle m, int16_t item, int16_t mark);
void GetItemMark(MenuHandle m, int16_t item, int16_t *mark);
/* Item 0 is the whole menu. */
void EnableItem(MenuHandle m, int16_t item);
void DisableItem(MenuHandle m, int16_t item);
void EnableMenuItem(MenuHandle m, int16_t item);
void DisableMenuItem(MenuHandle m, int16_t item);
Boolean IsMenuItemEnabled(MenuHandle m, int16_t item);
void SetItemCmd(MenuHandle m, int16_t item, int16_t cmd);
void GetItemCmd(MenuHandle m, int16_t item, int16_t *cmd);
void SetItemStyle(MenuHandle m, int16_t item, int16_t style);
void GetItemStyle(MenuHandle m, int16_t item, int16_t *style);
/* No desk accessories: nothing is appended, nothing opens. */
void AppendResMenu(MenuHandle m, ResType type);
void AddResMenu(MenuHandle m, ResType type);
int16_t OpenDeskAcc(ConstStr255Param name);
Boolean SystemEdit(int16_t editCmd);

/* The menu bar. beforeID 0 appends; hierMenu puts a submenu or pop-up in the hidden list. */
void MacInsertMenu(MenuHandle m, int16_t beforeID);
void InsertMenu(MenuHandle m, int16_t beforeID);
void MacDeleteMenu(int16_t menuID);
void DeleteMenu(int16_t menuID);
void ClearMenuBar(void);
/* A copy of the menu list, and putting such a copy back. */
Handle GetMenuBar(void);
void SetMenuBar(Handle list);
/* A menu list from the 'MBAR' resource and the 'MENU's it names (not installed). */
Handle GetNewMBar(int16_t menuBarID);
void DrawMenuBar(void);
void InvalMenuBar(void);
void HiliteMenu(int16_t menuID);
MenuHandle GetMenuHandle(int16_t menuID);
MenuHandle GetMHandle(int16_t menuID);
void FlashMenuBar(int16_t menuID);
/* Modal tracking from a press at a global point in the menu bar; answers id << 16 | item,
   or 0 when nothing was chosen. */
int32_t MenuSelect(Point startPt);
/* The enabled item whose key equivalent is ch (letters either case): id << 16 | item, or 0. */
int32_t MenuKey(int16_t ch);
/* Modal pop-up with item popUpItem at top, left (global); id << 16 | item, or 0. */
int32_t PopUpMenuSelect(MenuHandle m, int16_t top, int16_t left, int16_t popUpItem);

/* Keyboard mnemonics: the character underlined in a menu's title (item 0) or an item, at its
   first place in the text. A text without the character gets none, and one that has a
   mnemonic keeps it; a new text or title has none. tb_menu_mnemonic answers it, or 0. */
void tb_menu_setmnemonic(MenuHandle m, int16_t item, int16_t ch);
int16_t tb_menu_mnemonic(MenuHandle m, int16_t item);
/* Opens the bar's menu whose title has the mnemonic ch (either case) and follows the keys: an
   item's mnemonic or Return chooses, the arrows move, Escape or a press outside closes.
   Answers id << 16 | item, 0 when nothing was chosen, or -1 when no title has it. */
int32_t tb_menu_mnemonicselect(int16_t ch);

#ifdef __cplusplus
}
#endif
#endif
