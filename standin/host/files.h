// Questions about input and output files that the host asks before an
// import, so that it can say what is wrong in words of the system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// True if `path` is a file that can be opened for reading; else false with
// `reason` set ("No such file or directory", "is a directory", ...). A pipe,
// a FIFO or a device is not opened here: only the import reads it.
bool CheckReadable(const std::u16string& path, std::string& reason);

// The file system's path of a name, and back: on Windows its 16-bit text,
// elsewhere its bytes (platform::Utf16ToNameBytes), whatever they are.
std::filesystem::path NativePath(const std::u16string& name);
std::u16string FromNativePath(const std::filesystem::path& path);

// `path` with its extension (if any) replaced by `extension` (".dxf").
std::u16string WithExtension(const std::u16string& path, const std::u16string& extension);

}  // namespace host
