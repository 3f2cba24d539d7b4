// The temporary file that a save writes before it renames it over its
// target. It is made beside the target under a name nobody can guess, and
// created exclusively: a file or link that stands under that name already
// is never opened, followed or overwritten. While it exists, a signal that
// ends the process (SIGINT, SIGTERM, SIGHUP; Ctrl+C and its kin on
// Windows) removes it first, and a file size limit makes the writing fail
// with EFBIG instead of killing the process.
#pragma once

#include <cstdio>
#include <string>

namespace standin {

struct Temporary {
  std::FILE* file = nullptr;  // open for writing, binary
  std::u16string path;
  bool pending = false;  // made and neither moved nor removed yet
  int slot = -1;         // where the signal handler finds its name, or -1
};

// Creates the temporary for `target`. False with `error` set to the C
// library's number for the reason when it cannot be made.
bool CreateTemporary(const std::u16string& target, Temporary& temporary, int& error);

// Renames the temporary, whose file must be closed, over `target`. False with
// `error` set when that fails; the temporary is then still there.
bool MoveTemporary(Temporary& temporary, const std::u16string& target, int& error);

// Removes the temporary, whose file must be closed.
void RemoveTemporary(Temporary& temporary);

// Opens a new file under exactly `path` for writing, binary; null with
// `error` set (EEXIST) if anything stands under that name already: a file,
// a folder, or a link, even one that leads nowhere. Its permissions are
// those of any new file (0666 less the umask).
std::FILE* CreateExclusive(const std::u16string& path, int& error);

// The characters of a temporary's name after the target's: ".tmp-" and a
// random part of this length, from the system's random source.
inline constexpr std::size_t kTemporaryRandomLength = 16;

// The longest file name the file systems take: 255 bytes (UTF-8) on Linux,
// 255 UTF-16 units on Windows.
inline constexpr std::size_t kFileNameLimit = 255;

// The temporary's name for `target` and a random part: the target's name
// and ".tmp-" and the random part, the target's name cut between characters
// where the whole would pass kFileNameLimit.
std::u16string TemporaryName(const std::u16string& target, const std::u16string& randomPart);

}  // namespace standin
