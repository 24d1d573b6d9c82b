// The readable source form of resource files, compiled into resource items.
//
//   # a comment
//   resource 'STR#' 4009 "name" {        the name is optional; "attrs N" may follow it
//     strings "first" "second"           a count word and length-prefixed strings
//   }
//
// Items inside the braces, each followed by its values:
//   byte/word/long N...   numbers (decimal, 0x hex, negative, or a 'code' as a long)
//   pstring S...  cstring S...  text S...   length-prefixed, NUL-ended, or raw strings
//   hex "0A 0B ..."       raw bytes           rect T L B R    four words
//   bits "#..#" ...       rows of bits, '#' set, '.' clear, each row whole bytes
//   pictbits W H "row"... a one-bit picture W x H; the strings together hold its rows
//   palette R G B ...     palette entries (16-bit channels); clut R G B ...  a colour table
//   menu ID "title" "item/K" "-" ...   a menu: key equivalents after '/', "-" separators
//   ditem TYPE T L B R "text"          one dialog item (4 button, 8 static text)
// Strings are UTF-8 in the source and stored in the Toolbox character set; escapes \n \r
// \t \\ \" \xHH are honoured. All numbers are stored big-endian.
#pragma once

#include <string>
#include <vector>

#include "platform/toolbox/resource_file.h"

namespace tbx {

// False with a message naming the line when the source is malformed.
bool rez_compile(const std::string &source, std::vector<ResourceItem> *items, std::string *error);

}  // namespace tbx
