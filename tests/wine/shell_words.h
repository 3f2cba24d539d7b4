// What the native drivers of the Wine tests need to start a Windows program
// through the shell: a word quoted for sh, and the Windows name of a file.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

namespace shell_words {

// `text` as one sh word, whatever it holds.
inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The Windows name of a file of ours: Wine's drive Z: is the root.
inline std::string WinePath(const std::filesystem::path& path) {
  std::string text = "Z:" + std::filesystem::absolute(path).string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

}  // namespace shell_words
