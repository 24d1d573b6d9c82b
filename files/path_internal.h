// The path layer's private interfaces: the state behind path ids and lists, shared by the files
// that hold ids, lists, the program's folders and the preference strings.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_path.h"

struct PathSlot {
  int32_t dirID;
  int16_t vRefNum;
  bool used;
};

struct PathState {
  std::vector<PathSlot> table;  // slot 0 is never used
  int highest = 0;
  // Folder -> slot, so that finding a folder's id does not scan the table.
  std::unordered_map<uint64_t, int> index;
  t_pathlink *lists[4] = {nullptr, nullptr, nullptr, nullptr};
  t_pathlink *defaults = nullptr;
  std::vector<t_symbol *> searchstrings;
  t_symbol *actionstring = nullptr;
  t_symbol *helpstring = nullptr;
  short appid = 0;
  short supportid = 0;
  FSSpec program{};
  bool haveprogram = false;
  short standalone = 0;
  int16_t prefresfile = -1;
};

PathState &path_state();

extern const char *const kPathRootRefusal;

// The id of a folder by its directory id, registering it when new; 0 when the table is full.
short path_registerfolder(int32_t dirID, int16_t vRefNum);
// The folder a file spec names by its own directory id: the folder itself when the name is
// that of a folder or of a link to one (this layer's shortcut); false when it names no folder.
bool path_specfolder(const FSSpec *spec, int32_t *dirID);
bool path_isvolumeroot(short id);

// List nodes: appended unless the list holds the id already (true when appended).
t_pathlink *path_newnode(short id, short root, short parent);
void path_freelist(t_pathlink **list);
bool path_appendnode(t_pathlink **list, short id, short root, short parent);
// Depth-first enumeration of a folder into a list; the status that ended the top folder.
OSErr path_enumerate(t_pathlink **list, short top, short root);
