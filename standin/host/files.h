// Questions about input and output files that the host asks before an
// import, so that it can say what is wrong in words of the system.
#pragma once

#include <string>
#include <string_view>

namespace host {

// True if `path` is a file that can be opened for reading; else false with
// `reason` set ("No such file or directory", "is a directory", ...). A pipe,
// a FIFO or a device is not opened here: only the import reads it.
bool CheckReadable(const std::u16string& path, std::string& reason);

// `path` with its extension (if any) replaced by `extension` (".dxf").
std::u16string WithExtension(const std::u16string& path, const std::u16string& extension);

}  // namespace host
