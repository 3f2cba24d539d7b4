// Questions about input and output files that the host asks before an
// import, so that it can say what is wrong in words of the system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "standin/core/path_text.h"

namespace host {

// True if `path` is a file that can be opened for reading; else false with
// `reason` set ("No such file or directory", "is a directory", ...). A pipe,
// a FIFO or a device is not opened here: only the import reads it.
bool CheckReadable(const std::u16string& path, std::string& reason);

// The file system's path of a name (standin::NativePath), and back.
using standin::NativePath;
std::u16string FromNativePath(const std::filesystem::path& path);

// The Windows device that `path`'s last part names ("CON" for "con.svg",
// "COM1" for "Com1.tar.gz"), whatever its case and extensions, or "" if it
// names none: such a name opens the device, not a file, in every folder.
std::string ReservedDeviceName(std::u16string_view path);

// On Windows, whether `path`'s name is not a device's; else false with
// `reason` set. Elsewhere every name is a file's: true.
bool CheckOutputName(const std::u16string& path, std::string& reason);

// Whether a file `path` can be made where it is named: CheckOutputName, and
// its folder exists and is a folder. Else false with
// `reason` set ("no such folder", "a file is in the way", ...). Asked before
// an import, so that a drawing is not made for a place it cannot go.
bool CheckOutputPlace(const std::u16string& path, std::string& reason);

// `path` with its extension (if any) replaced by `extension` (".dxf").
std::u16string WithExtension(const std::u16string& path, const std::u16string& extension);

}  // namespace host
