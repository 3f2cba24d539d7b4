#include "standin/host/wildcards.h"

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>

#include "standin/core/path_text.h"
#endif

namespace host {

#if defined(_WIN32)

namespace {

bool HasWildcard(const std::u16string& text) {
  return text.find_first_of(u"*?") != std::u16string::npos;
}

// What precedes the last part of a path: "sub\", "C:", "" for a bare name.
std::u16string FolderPart(const std::u16string& path) {
  const std::size_t end = path.find_last_of(u"/\\:");
  return end == std::u16string::npos ? std::u16string() : path.substr(0, end + 1);
}

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Case-insensitively first, as a folder listing shows them; the exact text
// decides between names that differ only in case.
bool NameOrder(const std::u16string& a, const std::u16string& b) {
  const std::u16string lowerA = standin::AsciiLower(a), lowerB = standin::AsciiLower(b);
  return lowerA != lowerB ? lowerA < lowerB : a < b;
}

}  // namespace

std::vector<std::u16string> ExpandWildcards(const std::u16string& argument) {
  const std::u16string folder = FolderPart(argument);
  if (!HasWildcard(argument.substr(folder.size())) || HasWildcard(folder)) return {argument};
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(reinterpret_cast<const wchar_t*>(argument.c_str()), FindExInfoBasic, &found,
                       FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {argument};
  std::vector<std::u16string> names;
  do {
    if (!IsDotEntry(found.cFileName))
      names.emplace_back(reinterpret_cast<const char16_t*>(found.cFileName));
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  if (names.empty()) return {argument};
  std::sort(names.begin(), names.end(), NameOrder);
  for (std::u16string& name : names) name.insert(0, folder);
  return names;
}

#else

std::vector<std::u16string> ExpandWildcards(const std::u16string& argument) { return {argument}; }

#endif

}  // namespace host
