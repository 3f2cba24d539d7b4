#include "standin/host/wildcards.h"

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>

#include "standin/core/path_text.h"
#endif

namespace host {

namespace {

char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

}  // namespace

// Greedy with one step back: a * that fails to match takes one character
// more; only the last * ever needs to.
bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::u16string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || Folded(pattern[p]) == Folded(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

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

// The system's own case rule for both, then the pattern's.
bool MatchesLongName(const std::u16string& pattern, const wchar_t* name) {
  std::wstring upperPattern(pattern.begin(), pattern.end()), upperName(name);
  CharUpperBuffW(upperPattern.data(), static_cast<DWORD>(upperPattern.size()));
  CharUpperBuffW(upperName.data(), static_cast<DWORD>(upperName.size()));
  return MatchesWildcard(
      std::u16string_view(reinterpret_cast<const char16_t*>(upperPattern.data()),
                          upperPattern.size()),
      std::u16string_view(reinterpret_cast<const char16_t*>(upperName.data()), upperName.size()));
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
  const std::u16string pattern = argument.substr(folder.size());
  std::vector<std::u16string> names;
  do {
    // The search also matches short names, and finds folders ("." among them).
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!MatchesLongName(pattern, found.cFileName)) continue;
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
