// The generator of the loading benchmark's document: n object boxes in a ring, each feeding the
// next through one cord (n boxes, n cords), in the text form a saved document has.
#pragma once

#include <string>

inline std::string chain_document(int n, const char *classname) {
  std::string text = "kel v2;\r\n#N vpatcher 10 10 800 600;\r\n";
  for (int k = 0; k < n; k++)
    text += "#P newex " + std::to_string(10 + (k % 50) * 15) + " " + std::to_string(10 + (k / 50) * 20) +
            " 40 196617 " + classname + ";\r\n";
  // Box numbers count from the newest box: the box of line k is number n - 1 - k.
  for (int k = 0; k < n; k++)
    text += "#P connect " + std::to_string(n - 1 - k) + " 0 " + std::to_string(n - 1 - (k + 1) % n) + " 0;\r\n";
  text += "#P pop;\r\n";
  return text;
}
