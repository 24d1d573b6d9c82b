// The File Manager's private interfaces: folders by directory id, entries by name, the native
// form of names, catalog information and whole-file reads and writes for the toolbox's readers.
//
// Names in file specs and parameter blocks, and the full names the bridges take and give, are in the
// system's text (Mac Roman); names on disk are UTF-8. Every name is converted where it passes
// between the two, here and nowhere else; everything below works with native (UTF-8) names.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/files.h"

namespace tbx {

// Native names of the names in file specs, and back. A native name with characters outside Mac Roman gets
// a stand-in ('?') and is not found again by that spelling.
std::string fm_native_name(ConstStr255Param p);
std::string fm_native_text(const char *text);
std::string fm_system_text(const std::string &native);
void fm_set_name(StringPtr out, const std::string &native);

std::string fm_join(const std::string &dir, const std::string &name);
std::string fm_last_component(const std::string &path);
OSErr fm_last_error();

// Folders by directory id: registered by canonical path; 0 when no id is left.
int32_t fm_register_dir(const std::string &real);
bool fm_dir_path(int16_t vRefNum, int32_t dirID, std::string &out);
// A folder's canonical path, trying each missing component ignoring case.
OSErr fm_resolve_dir(const std::string &path, std::string &real);
// The entry of a folder that a name stands for: the exact name, else the one entry that
// matches it ignoring case (accented letters included); spelling is the stored name.
bool fm_find_entry(const std::string &dir, const std::string &name, std::string &spelling);
// The native name of a file spec's entry: noErr when it exists (with its stored spelling), fnfErr
// when it does not (the name as given).
OSErr fm_spec_path(int16_t vRefNum, int32_t dirID, const std::string &name, std::string &path,
                   std::string *spelling = nullptr);
OSErr fm_spec_path(const FSSpec *spec, std::string &path, std::string *spelling = nullptr);

// A link at path is followed to the file it names, so that a file written through a link
// replaces its target and the link stays. fnfErr for a link without a target.
OSErr fm_write_target(const std::string &path, std::string &target);

// Writes all bytes, again after interruptions.
OSErr fm_write_all(int fd, const char *p, size_t n);
// Opens a regular file for reading without waiting (a named pipe would wait for its other end,
// and reading it would never end); anything else is refused with fnfErr. -1 and *err on failure.
int fm_open_regular(const std::string &path, OSErr *err);
// Reads a descriptor to its end, handing each piece to sink; the first error ends it.
OSErr fm_read_all(int fd, const std::function<OSErr(const uint8_t *, size_t)> &sink);
// Reads a whole regular file (never waiting on a pipe or device); fnfErr for what is not a
// regular file.
OSErr fm_read_file(const std::string &path, std::vector<uint8_t> &out);
// Writes a new file where nothing of that name exists (a link included).
OSErr fm_write_new_file(const std::string &path, const std::vector<uint8_t> &bytes);
// Replaces a file's contents in one step: a private temporary name beside it, synced, given
// the old file's permissions, then renamed over it. A failure leaves the old file whole.
OSErr fm_replace_file(const std::string &path, const std::vector<uint8_t> &bytes);
// Puts a finished file (its descriptor open) in the place of another: the old file's
// permissions, synced, renamed over it.
OSErr fm_rename_over(int fd, const std::string &from, const std::string &to);

// Catalog information from a stat record.
// canonical: path is known to be resolved already (an entry of a registered folder); codes:
// read a file's type and creator (without, only the alias flag of a link is set).
void fm_fill_catinfo(CInfoPBRec *pb, const std::string &path, const struct stat &st, int32_t parID,
                     bool canonical, bool codes = true);
void fm_finder_info(const std::string &path, const struct stat &st, FInfo *info);
// A file's type and creator, both written (0 removes one), or copied from another file.
void fm_write_codes(const std::string &path, uint32_t type, uint32_t creator);
void fm_copy_codes(const std::string &from, const std::string &to);

// The POSIX time of Toolbox seconds (the inverse of tb_seconds_from_time).
time_t fm_time_from_seconds(uint32_t secs);

}  // namespace tbx
