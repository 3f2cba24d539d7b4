// Whether two names lead to one file: by the file system's identity of the
// file (device and inode; on Windows the volume's serial number and the
// file index), so that "./a.svg", an absolute path, a link and a name in
// another case all count as the file they lead to.
#pragma once

#include <string>

namespace host {

// True if both names lead to the same existing file; false if either does
// not exist or cannot be looked at.
bool SameFile(const std::u16string& first, const std::u16string& second);

// True if `path` leads to the file behind standard input (a redirection
// "< file"); false for a pipe, a terminal or no standard input.
bool SameFileAsStandardInput(const std::u16string& path);

}  // namespace host
