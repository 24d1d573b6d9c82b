// Inspectors: the patcher document that edits one object, the list of open ones, and the
// "thisobject" bridge inside them that forwards to the inspected object.
#pragma once

#include <string>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

// Opens the object's inspector document ("<class>-insp.pat" on the search path) or brings the
// open one to the front; the inspector patcher, or null ("no inspector for %s" on the console).
t_patcher *inspector_open(t_object *x, t_patcher *p, t_box *b);
// The loader behind it; with show 0 nothing is sent "front", placed or titled, no error is
// reported, and nothing loads when the object's inspector is already open.
t_patcher *inspector_load(t_object *x, t_patcher *p, t_box *b, short show);
// An object is being freed: it leaves the inspected list, its "thisobject" forgets it, and its
// inspector closes unless its window has unsaved changes or a box shows it.
void notify_free(t_object *x);
// The open inspector patcher of an object, or null.
t_patcher *inspector_find(t_object *x);
// The classes and the interface boxes' free hook; done by the first open.
void inspector_init(void);

// The Floating Inspector: "showglobal" opens it (or brings it to the front), "hideglobal"
// closes it; a patcher's selection tells it the count, the patcher, the box and its object.
void inspector_showglobal(void);
void inspector_hideglobal(void);
void inspector_followselection(short count, t_patcher *p, t_box *b, t_object *o);
// Whether the object is its current target; a freed object stops being it.
bool inspector_floatingshows(t_object *o);
void inspector_floatforget(t_object *o);
// Its patcher (null while closed) and the caption's words (tests).
t_patcher *inspector_floating(void);
std::string inspector_floatingcaption(void);
// Closes it and forgets its place (tests).
void inspector_floatreset(void);
