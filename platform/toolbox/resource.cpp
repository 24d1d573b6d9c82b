// The Resource Manager: open resource files in a chain, look-ups by type and id, by name and
// by index, resource handles, adding and writing resources, and string lists.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bigendian.h"
#include "files_internal.h"
#include "platsys/folders.h"
#include "pstring.h"
#include "qd_internal.h"
#include "resource_file.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace tbx {
namespace {

// Keeps open resource files as parsed entries and hands out handles made from an entry's bytes the
// first time a look-up wants it. Look-ups start at the current file and move towards older ones.
// State lives in one ResState behind its mutex, and the result code stays in err for ResError.
// Edits reach disk in two steps: adding, changing or removing marks the file dirty, then an
// update, write or close copies the handles back into the entries and rebuilds the whole file.
struct Entry {
  ResourceItem item;
  Handle h = nullptr;  // loaded handle, owned by the Resource Manager until detached
};

struct ResFile {
  int16_t ref;
  std::string path;  // empty for images in memory
  bool writable;
  // Set by AddResource, ChangedResource and RemoveResource, and cleared only by a successful
  // write; a file that is not dirty is never rewritten.
  bool dirty = false;
  // The order matters: indexed look-ups count along it. Adding or removing an entry can move the
  // others, so an Entry pointer must not be kept across either.
  std::vector<Entry> entries;
};

struct ResState {
  // Recursive because entry points call one another with the lock held, as GetIndString does with
  // GetResource.
  std::recursive_mutex mutex;
  std::vector<std::unique_ptr<ResFile>> chain;  // oldest first
  // 0 when no file is open; references start at 1.
  int16_t current = 0;
  int16_t next_ref = 1;
  OSErr err = noErr;
  bool load = true;
  TBByteSwapProc swap = nullptr;
  // A type's position in this list is the index passed to the swap procedure.
  std::vector<OSType> swap_types;
  std::string support;
};

ResState &rs() {
  static ResState s;
  return s;
}

using Lock = std::lock_guard<std::recursive_mutex>;

int index_of_file(int16_t ref) {
  auto &chain = rs().chain;
  for (size_t i = 0; i < chain.size(); ++i)
    if (chain[i]->ref == ref) return int(i);
  return -1;
}

ResFile *current_file() {
  int i = index_of_file(rs().current);
  return i < 0 ? nullptr : rs().chain[size_t(i)].get();
}

int swap_index(ResType type) {
  auto &t = rs().swap_types;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == type) return int(i);
  return -1;
}

// The program's own types are swapped between file order and the processor's order by the
// program's procedure; of the standard types, pictures have their header swapped.
void swap_program_type(ResType type, int16_t direction, void *data, size_t size) {
  // Pictures are settled before the program's list is consulted, so listing this type there has no
  // effect.
  if (type == TB_FOURCC('P', 'I', 'C', 'T')) {
    picture_header_swap(data, size);
    return;
  }
  if constexpr (std::endian::native == std::endian::little) {
    int idx = swap_index(type);
    if (idx >= 0 && rs().swap) rs().swap(direction, idx, int32_t(size), data);
  }
}

// Whether the entry's handle is still the one loaded: a caller may have disposed of it
// (instead of releasing it), and its address may since belong to another handle.
bool still_loaded(const Entry &e) {
  // Validity is tested first, so the state is read only from a handle that still exists.
  return e.h && tb_handle_isvalid(e.h) && (HGetState(e.h) & kHandleResourceBit);
}

// Repeated look-ups of one entry share a single handle, so a caller's edits are seen by everyone
// who asks for that resource again.
Handle load(Entry &e) {
  if (still_loaded(e)) return e.h;
  e.h = nullptr;
  Handle h = NewHandle(Size(e.item.bytes.size()));
  if (!h) {
    rs().err = memFullErr;
    return nullptr;
  }
  if (!e.item.bytes.empty()) std::memcpy(*h, e.item.bytes.data(), e.item.bytes.size());
  // Direction 1 is file order to processor order, and store uses 0 for the way back. Only the
  // handle's copy is swapped; item.bytes stays in file order.
  swap_program_type(e.item.type, 1, *h, e.item.bytes.size());
  // Without this bit still_loaded would reject the handle, and the next look-up would load a
  // second copy.
  HSetState(h, SignedByte(HGetState(h) | kHandleResourceBit));
  e.h = h;
  return h;
}

// Takes the handle's current contents back into the file image, in file order.
void store(Entry &e) {
  if (!still_loaded(e)) {
    e.h = nullptr;  // the file keeps the data it had
    return;
  }
  // The size comes from the handle, so a caller that resized it changes the resource's length too.
  // The swap then runs on the copied bytes, leaving the live handle in processor order.
  Size n = GetHandleSize(e.h);
  e.item.bytes.assign(*e.h, *e.h + n);
  swap_program_type(e.item.type, 0, e.item.bytes.data(), e.item.bytes.size());
}

struct Found {
  ResFile *file;
  Entry *entry;
};

// Searches every open file, whichever is current. The pointers returned hold only until the chain
// or that file's entries change.
Found find_handle(Handle h) {
  if (!h) return {nullptr, nullptr};
  for (auto &f : rs().chain)
    for (Entry &e : f->entries)
      if (e.h == h && still_loaded(e)) return {f.get(), &e};
  return {nullptr, nullptr};
}

// The match is called once per entry, in order, and not again after it succeeds. The indexed calls
// rely on this, since their match counts as it goes.
template <typename Match>
Handle lookup(bool one_file, Match match) {
  ResState &s = rs();
  int start = index_of_file(s.current);
  // With no current file the search starts at the newest. An empty chain gives -1, so the loop is
  // skipped and the answer is resNotFound.
  if (start < 0) start = int(s.chain.size()) - 1;
  for (int i = start; i >= 0; --i) {
    for (Entry &e : s.chain[size_t(i)]->entries) {
      if (match(e.item)) {
        // A match that cannot be loaded ends the search with memFullErr; an older file's resource
        // of the same id is not offered instead.
        Handle h = load(e);
        s.err = h ? noErr : memFullErr;
        return h;
      }
    }
    if (one_file) break;
  }
  s.err = resNotFound;
  return nullptr;
}

// Writes a file's resources back. The file is replaced in one step, so a failure leaves the
// old file whole; the answer is the error, noErr when written.
OSErr write_file(ResFile &f) {
  if (!f.writable || f.path.empty()) return opWrErr;
  std::vector<ResourceItem> items;
  for (Entry &e : f.entries) {
    // Every loaded entry is taken back, with or without its changed mark, so the image holds what
    // the handles contain now.
    store(e);
    items.push_back(e.item);
    // The mark is cleared on the copy bound for the file; the entry in memory keeps its own.
    items.back().attrs &= uint8_t(~resChanged);
  }
  std::vector<uint8_t> image;
  if (!resfile_build(items, &image)) return addResFailed;  // beyond what the layout can hold
  OSErr err = fm_replace_file(f.path, image);
  // After a failure the file stays dirty, so a later update tries again.
  if (err == noErr) f.dirty = false;
  return err;
}

int16_t open_image(const uint8_t *data, size_t size, const std::string &path, bool writable) {
  ResState &s = rs();
  std::vector<ResourceItem> items;
  // Parsing comes before any change to the chain, so bad data leaves the open files and the
  // current one as they were.
  if (!resfile_parse(data, size, &items)) {
    s.err = mapReadErr;
    return -1;
  }
  // References are positive 16-bit numbers; after many opens they come round again, skipping
  // the ones still open.
  int16_t ref = 0;
  for (int tries = 0; tries < 32767 && !ref; ++tries) {
    int16_t candidate = s.next_ref;
    // Wraps from 32767 to 1, passing over 0, which stands for no reference found here and no
    // current file elsewhere.
    s.next_ref = int16_t(s.next_ref == 32767 ? 1 : s.next_ref + 1);
    if (index_of_file(candidate) < 0) ref = candidate;
  }
  if (!ref) {
    s.err = tmfoErr;
    return -1;
  }
  auto f = std::make_unique<ResFile>();
  f->ref = ref;
  f->path = path;
  f->writable = writable;
  // Handles start null; each is made at the first look-up that matches its entry.
  for (auto &it : items) f->entries.push_back(Entry{std::move(it), nullptr});
  s.chain.push_back(std::move(f));
  // The newly opened file becomes current, so its resources hide those with the same type and id
  // in older files.
  s.current = ref;
  s.err = noErr;
  return ref;
}

std::string default_support() {
  char exe[4096];
  if (sysfolders_program(exe, sizeof exe)) return "support";
  std::string path = exe;
  size_t slash = path.rfind('/');
  // The folder sits beside the program: /apps/bin/tool gives /apps/bin/support, and a bare name
  // gives ./support.
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/support";
}

}  // namespace
}  // namespace tbx

using namespace tbx;

extern "C" {

void tb_set_support_folder(const char *path) {
  Lock lock(rs().mutex);
  // Null or an empty path brings back the default, worked out at the next query.
  rs().support = path ? path : "";
}

// The pointer refers to the string in the shared state, so copy it if the folder may be set again.
const char *tb_support_folder(void) {
  Lock lock(rs().mutex);
  if (rs().support.empty()) rs().support = default_support();
  return rs().support.c_str();
}

// Answers 0 on failure, where the open call answers -1; the cause remains in ResError. On success
// this file becomes the current one.
int16_t InitResources(void) {
  std::string path = std::string(tb_support_folder()) + "/kel.rsrc";
  int16_t ref = tb_openresfile(path.c_str(), fsRdPerm);
  return ref < 0 ? 0 : ref;
}

int16_t CurResFile(void) {
  Lock lock(rs().mutex);
  return rs().current;
}

void UseResFile(int16_t refNum) {
  Lock lock(rs().mutex);
  if (index_of_file(refNum) < 0) {
    rs().err = resFNotFound;
    return;
  }
  rs().current = refNum;
  rs().err = noErr;
}

OSErr ResError(void) {
  Lock lock(rs().mutex);
  return rs().err;
}

void SetResLoad(Boolean load) {
  // Resources are small and always read whole; the flag is kept for callers that read it back.
  Lock lock(rs().mutex);
  rs().load = load;
}

int16_t tb_openresfile(const char *path, SignedByte permission) {
  Lock lock(rs().mutex);
  ResState &s = rs();
  if (!path || !*path) {
    s.err = paramErr;
    return -1;
  }
  // Opening a path twice gives the same reference and makes it current again; the first open's
  // write permission stands. Paths are compared as text, and memory images never match because
  // theirs is empty.
  for (auto &f : s.chain)
    if (f->path == path) {
      s.current = f->ref;
      s.err = noErr;
      return f->ref;
    }
  // Only a regular file is read: a named pipe or a device would never end.
  std::vector<uint8_t> bytes;
  if (OSErr err = fm_read_file(path, bytes)) {
    s.err = err;
    return -1;
  }
  // The permission is only recorded here. It takes effect when AddResource, RemoveResource or
  // write_file checks it.
  bool writable = permission == fsWrPerm || permission == fsRdWrPerm || permission == fsCurPerm;
  return open_image(bytes.data(), bytes.size(), path, writable);
}

int16_t tb_openresmemory(const void *data, Size size) {
  Lock lock(rs().mutex);
  if (!data || size < 0) {
    rs().err = paramErr;
    return -1;
  }
  return open_image(static_cast<const uint8_t *>(data), size_t(size), std::string(), false);
}

OSErr tb_createresfile(const char *path) {
  Lock lock(rs().mutex);
  ResState &s = rs();
  if (!path || !*path) return s.err = paramErr;
  for (auto &f : s.chain)
    if (f->path == path) return s.err = opWrErr;
  std::vector<uint8_t> image;
  // An empty list still builds a well-formed file, one that can be opened and added to.
  resfile_build({}, &image);
  return s.err = fm_write_new_file(path, image);
}

int16_t FSpOpenResFile(const FSSpec *spec, SignedByte permission) {
  std::string path;
  if (!spec || fm_spec_path(spec, path) != noErr) {
    Lock lock(rs().mutex);
    rs().err = fnfErr;
    return -1;
  }
  return tb_openresfile(path.c_str(), permission);
}

void FSpCreateResFile(const FSSpec *spec, OSType creator, OSType fileType, int16_t) {
  std::string path;
  OSErr err = spec ? fm_spec_path(spec, path) : OSErr(paramErr);
  // The path call's noErr means the name is already taken, so it becomes dupFNErr. Only fnfErr, a
  // free name, goes on to create the file.
  if (err == noErr) err = dupFNErr;
  if (err != fnfErr) {
    Lock lock(rs().mutex);
    rs().err = err;
    return;
  }
  if (tb_createresfile(path.c_str()) == noErr) {
    FInfo info{};
    if (FSpGetFInfo(spec, &info) == noErr) {
      info.fdType = fileType;
      info.fdCreator = creator;
      FSpSetFInfo(spec, &info);
    }
  }
}

int16_t OpenRFPerm(ConstStr255Param fileName, int16_t, SignedByte permission) {
  return tb_openresfile(pstr_string(fileName).c_str(), permission);
}

void UpdateResFile(int16_t refNum) {
  Lock lock(rs().mutex);
  int i = index_of_file(refNum);
  if (i < 0) {
    rs().err = resFNotFound;
    return;
  }
  ResFile &f = *rs().chain[size_t(i)];
  // A file with no changes reports noErr without being touched, even when it is read-only.
  rs().err = f.dirty ? write_file(f) : OSErr(noErr);
}

void CloseResFile(int16_t refNum) {
  Lock lock(rs().mutex);
  ResState &s = rs();
  int i = index_of_file(refNum);
  if (i < 0) {
    s.err = resFNotFound;
    return;
  }
  ResFile &f = *s.chain[size_t(i)];
  // A failed write is reported (the file on disk is the old one), and the file still closes.
  OSErr err = f.dirty ? write_file(f) : OSErr(noErr);
  // Closing a file releases its resources' handles, as the Toolbox does.
  for (Entry &e : f.entries)
    if (still_loaded(e)) DisposeHandle(e.h);
  s.chain.erase(s.chain.begin() + i);
  // If the current file was closed, the newest one left takes over: with 1, 2 and 3 open, closing
  // a current 3 selects 2. Closing another file leaves the choice alone.
  if (s.current == refNum) s.current = s.chain.empty() ? 0 : s.chain.back()->ref;
  s.err = err;
}

// Files opened after the current one are not searched, so UseResFile narrows what this can find.
Handle GetResource(ResType type, int16_t id) {
  Lock lock(rs().mutex);
  return lookup(false, [&](const ResourceItem &it) { return it.type == type && it.id == id; });
}

Handle Get1Resource(ResType type, int16_t id) {
  Lock lock(rs().mutex);
  return lookup(true, [&](const ResourceItem &it) { return it.type == type && it.id == id; });
}

Handle GetNamedResource(ResType type, ConstStr255Param name) {
  Lock lock(rs().mutex);
  std::string n = pstr_string(name);
  // Names must match exactly, case included. A resource without a name is skipped even when the
  // name asked for is empty.
  return lookup(false, [&](const ResourceItem &it) { return it.type == type && it.has_name && it.name == n; });
}

Handle Get1NamedResource(ResType type, ConstStr255Param name) {
  Lock lock(rs().mutex);
  std::string n = pstr_string(name);
  return lookup(true, [&](const ResourceItem &it) { return it.type == type && it.has_name && it.name == n; });
}

int16_t Count1Types(void) {
  Lock lock(rs().mutex);
  ResFile *f = current_file();
  if (!f) return 0;
  // Types are listed in order of first appearance. Get1IndType builds the same list, so indexes
  // from 1 to this count are valid there.
  std::vector<ResType> types;
  for (Entry &e : f->entries)
    if (std::find(types.begin(), types.end(), e.item.type) == types.end()) types.push_back(e.item.type);
  return int16_t(types.size());
}

void Get1IndType(ResType *type, int16_t index) {
  Lock lock(rs().mutex);
  if (!type) return;
  *type = 0;
  ResFile *f = current_file();
  if (!f) return;
  std::vector<ResType> types;
  for (Entry &e : f->entries)
    if (std::find(types.begin(), types.end(), e.item.type) == types.end()) types.push_back(e.item.type);
  if (index >= 1 && index <= int(types.size())) *type = types[size_t(index - 1)];
}

int16_t Count1Resources(ResType type) {
  Lock lock(rs().mutex);
  ResFile *f = current_file();
  if (!f) return 0;
  return int16_t(std::count_if(f->entries.begin(), f->entries.end(), [&](Entry &e) { return e.item.type == type; }));
}

Handle Get1IndResource(ResType type, int16_t index) {
  Lock lock(rs().mutex);
  int n = 0;
  // The count rises only on entries of the right type: with types A, B, A, asking for the second A
  // finds the third entry. An index below 1 finds nothing.
  return lookup(true, [&](const ResourceItem &it) { return it.type == type && ++n == index; });
}

int16_t CountResources(ResType type) {
  Lock lock(rs().mutex);
  int n = 0;
  for (auto &f : rs().chain)
    for (Entry &e : f->entries) n += e.item.type == type;
  return int16_t(n);
}

Handle GetIndResource(ResType type, int16_t index) {
  Lock lock(rs().mutex);
  int n = 0;
  // Counted over every open file, as CountResources counts.
  ResState &s = rs();
  int16_t saved = s.current;
  // The search must start at the newest file to reach them all, so current is switched and then
  // restored under the same lock. With three matches in the newest file and two in the one before,
  // index 4 is the older file's first.
  s.current = s.chain.empty() ? 0 : s.chain.back()->ref;
  Handle h = lookup(false, [&](const ResourceItem &it) { return it.type == type && ++n == index; });
  s.current = saved;
  return h;
}

void GetResInfo(Handle h, int16_t *id, ResType *type, Str255 name) {
  Lock lock(rs().mutex);
  Found f = find_handle(h);
  if (!f.entry) {
    rs().err = resNotFound;
    return;
  }
  if (id) *id = f.entry->item.id;
  if (type) *type = f.entry->item.type;
  if (name) {
    // A length byte and at most 255 characters fill the 256-byte Str255 exactly; a longer name is
    // cut.
    size_t n = std::min<size_t>(f.entry->item.name.size(), 255);
    name[0] = uint8_t(n);
    std::memcpy(name + 1, f.entry->item.name.data(), n);
  }
  rs().err = noErr;
}

int16_t GetResAttrs(Handle h) {
  Lock lock(rs().mutex);
  Found f = find_handle(h);
  // Attributes of 0 are a valid answer, so callers tell failure apart through ResError.
  rs().err = f.entry ? noErr : resNotFound;
  return f.entry ? f.entry->item.attrs : 0;
}

Size GetResourceSizeOnDisk(Handle h) {
  Lock lock(rs().mutex);
  Found f = find_handle(h);
  rs().err = f.entry ? noErr : resNotFound;
  // This measures the entry's stored bytes, not the handle, so a resized handle does not show
  // until it is stored back.
  return f.entry ? Size(f.entry->item.bytes.size()) : -1;
}

// Nothing to do: look-ups return handles that are already filled.
void LoadResource(Handle) {}

void ReleaseResource(Handle h) {
  Lock lock(rs().mutex);
  Found f = find_handle(h);
  if (!f.entry) {
    rs().err = resNotFound;
    return;
  }
  // Edits are kept only if ChangedResource or AddResource marked them; otherwise the next look-up
  // loads the earlier bytes. This must come before the handle is disposed of.
  if (f.entry->item.attrs & resChanged) store(*f.entry);
  DisposeHandle(h);
  f.entry->h = nullptr;
  rs().err = noErr;
}

void DetachResource(Handle h) {
  Lock lock(rs().mutex);
  Found f = find_handle(h);
  if (!f.entry) {
    rs().err = resNotFound;
    return;
  }
  // The handle becomes the caller's; the file keeps its own copy of the data.
  store(*f.entry);
  // The steps must stay in this order: store ignores a handle without the resource bit. Once the
  // entry lets go, the next look-up loads a fresh handle.
  f.entry->h = nullptr;
  HSetState(h, SignedByte(HGetState(h) & ~kHandleResourceBit));
  rs().err = noErr;
}

void AddResource(Handle data, ResType type, int16_t id, ConstStr255Param name) {
  Lock lock(rs().mutex);
  ResFile *f = current_file();
  // A handle that already belongs to a resource is refused, as two entries would otherwise own it
  // and each would dispose of it.
  if (!f || !f->writable || !data || !tb_handle_isvalid(data) || find_handle(data).entry) {
    rs().err = addResFailed;
    return;
  }
  Entry e;
  e.item.type = type;
  e.item.id = id;
  e.item.has_name = name && name[0];
  e.item.name = pstr_string(name);
  e.item.attrs = resChanged;
  // The data stays in the handle for now; item.bytes is empty until store runs.
  e.h = data;
  HSetState(data, SignedByte(HGetState(data) | kHandleResourceBit));
  f->entries.push_back(std::move(e));
  f->dirty = true;
  rs().err = noErr;
}

void RemoveResource(Handle h) {
  Lock lock(rs().mutex);
  Found f = find_handle(h);
  if (!f.entry || !f.file->writable) {
    rs().err = rmvResFailed;
    return;
  }
  // The handle is not disposed of: it becomes an ordinary one that the caller must free.
  HSetState(h, SignedByte(HGetState(h) & ~kHandleResourceBit));
  auto &v = f.file->entries;
  // Pointer subtraction turns the entry into its index. After the erase f.entry must not be used,
  // though f.file is still good.
  v.erase(v.begin() + (f.entry - v.data()));
  f.file->dirty = true;
  rs().err = noErr;
}

void ChangedResource(Handle h) {
  Lock lock(rs().mutex);
  Found f = find_handle(h);
  if (!f.entry) {
    rs().err = resNotFound;
    return;
  }
  // Both marks are needed: this one makes ReleaseResource keep the edits, and dirty makes the file
  // be written.
  f.entry->item.attrs |= resChanged;
  f.file->dirty = true;
  rs().err = noErr;
}

void WriteResource(Handle h) {
  Lock lock(rs().mutex);
  Found f = find_handle(h);
  if (!f.entry) {
    rs().err = resNotFound;
    return;
  }
  // Writes the whole file this resource belongs to, including other pending changes in it.
  rs().err = f.file->dirty ? write_file(*f.file) : OSErr(noErr);
}

int16_t UniqueID(ResType type) {
  Lock lock(rs().mutex);
  // Tries ids from 128 up against all open files: with 128 and 129 taken the answer is 130. It is
  // -1 when none below 32767 is free.
  for (int id = 128; id < 32767; ++id) {
    bool used = false;
    for (auto &f : rs().chain)
      for (Entry &e : f->entries) used = used || (e.item.type == type && e.item.id == id);
    if (!used) return int16_t(id);
  }
  return -1;
}

// An id free in every open file is also free in the current one.
int16_t Unique1ID(ResType type) { return UniqueID(type); }

int16_t HomeResFile(Handle h) {
  Lock lock(rs().mutex);
  Found f = find_handle(h);
  return f.file ? f.file->ref : -1;
}

void GetIndString(Str255 str, int16_t strListID, int16_t index) {
  if (!str) return;
  // Set first, so every early return below leaves an empty string.
  str[0] = 0;
  Lock lock(rs().mutex);
  Handle h = GetResource(TB_FOURCC('S', 'T', 'R', '#'), strListID);
  if (!h || index < 1) return;
  // A count word, then length-prefixed strings, walked within the resource's size.
  const uint8_t *p = reinterpret_cast<const uint8_t *>(*h);
  Size size = GetHandleSize(h);
  if (size < 2) return;
  int count = be16(p);
  if (index > count) return;
  Size at = 2;
  for (int i = 1; i < index; ++i) {
    if (at >= size) return;
    // Steps over a length byte and its text. With two strings of 3 and 2 characters in 9 bytes,
    // index 2 moves from 2 to 6.
    at += 1 + p[at];
  }
  // The string must fit whole: in that example 6 + 1 + 2 is 9, just inside. One that runs past the
  // end is left empty, not cut short.
  if (at >= size || at + 1 + p[at] > size) return;
  std::memcpy(str, p + at, size_t(p[at]) + 1);
}

Handle GetString(int16_t id) {
  Lock lock(rs().mutex);
  return GetResource(TB_FOURCC('S', 'T', 'R', ' '), id);
}

// Set this before loading resources of these types. A handle loaded unswapped would still be
// swapped when stored, and its file bytes would come out in the wrong order.
void tb_resource_setswapproc(TBByteSwapProc proc, const OSType *types) {
  Lock lock(rs().mutex);
  rs().swap = proc;
  rs().swap_types.clear();
  // The list ends at a zero type; a null list leaves no types to swap.
  for (const OSType *t = types; t && *t; ++t) rs().swap_types.push_back(*t);
}

// Swaps the handle's contents in place. The direction reaches the program's procedure as in load
// (1) and store (0); the picture header swap takes none.
void ASI_ByteSwap(Handle h, ResType type, int16_t direction) {
  if (!h || !tb_handle_isvalid(h)) return;
  Lock lock(rs().mutex);
  swap_program_type(type, direction, *h, size_t(GetHandleSize(h)));
}

}  // extern "C"
