// The text editor window's links to the shell: making editors for File > New and for files and
// message buffers the loader shows as text, evaluating the selection, and what tests look at.
#pragma once

#include "kel/kel.h"
#include "kel/kel_ed.h"

struct TextControl;

// Makes the "text" and "findwindow" classes and installs "findwindow"'s creator.
void textwindow_init(void);

// A new editor without owner, shown (File > New).
t_ed *ed_create(void);
// Opens a file in a new editor: a binary patcher document in its text form, anything else as
// it is. Null when it cannot be read.
t_ed *ed_openfile(const char *name, short path);
// Shows a message buffer's text form in a new editor.
t_ed *ed_openbinbuf(t_binbuf *b);
// Hands the selection to the owner's "edeval" when it is not empty.
void ed_evalselection(t_ed *x);
// The editor's control (tests and the find object).
TextControl *ed_control(t_ed *x);
// The editor whose window this is, else null.
t_ed *ed_fromwind(t_wind *w);

// Forgets the search state's texts and target, flags back to their start (tests).
void find_reset(void);
