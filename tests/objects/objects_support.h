// Test harness for the built-in objects: objects made from box text through the object maker,
// a recording receiver on their outlets, and messages sent into any inlet as text.
#pragma once

#include <string>
#include <vector>

#include "kel/kel.h"

// What reached the recorders, in order: "<tag> int 5", "<tag> float 2.5", "<tag> bang",
// "<tag> list 1 2", "<tag> foo 1 2".
std::vector<std::string> &rec_log();
// Takes and clears the log.
std::vector<std::string> rec_take();

// The atoms of a text: whole numbers are longs, numbers with a point floats, the rest symbols.
std::vector<t_atom> atoms_of(const std::string &text);
// Makes an object from box text ("+ 1.5") through the object maker; null when none is made.
t_object *make(const std::string &text);
// A recorder object that logs what it receives under the tag.
t_object *recorder(const std::string &tag);
// Connects outlet n (0 = leftmost) of x to a new recorder tagged with the outlet number.
void watch(t_object *x, int outlet, const std::string &tag);
// Connects every outlet of x to recorders tagged "0", "1", ...
void watch_all(t_object *x);
// The number of outlets and of inlets (the object's own inlet counted).
int outlet_count(t_object *x);
int inlet_count(t_object *x);
// Sends a message given as text ("int 5", "list 1 2", "foo bar") into inlet n (0 = the object).
void send(t_object *x, int inlet, const std::string &message);
// Frees an object and every recorder made since the last call.
void release(t_object *x);

// One input of a case: the inlet and the message text.
struct Input {
  int inlet;
  std::string message;
};
// A case of a table: the box text, the inputs in order, and what the outlets send (recorders
// tagged by outlet number, 0 = leftmost); "no object" when the text makes none.
struct ObjCase {
  std::string box;
  std::vector<Input> inputs;
  std::vector<std::string> out;
};
// Makes the object, watches every outlet, sends the inputs and frees it; returns the log.
std::vector<std::string> run(const std::string &box, const std::vector<Input> &inputs);
