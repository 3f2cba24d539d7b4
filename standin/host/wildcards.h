// Wildcards in file arguments. A Windows program gets its command line as
// typed, "*.gpx" included, and expands the wildcards itself; elsewhere the
// shell has done that before the program starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// On Windows: the files that `argument` names if it holds * or ? in its last
// part (which is the only one that may hold them), in the order of their
// names, each with the folder part of `argument` as it was typed; the
// argument itself when nothing matches or it has no wildcard. Only a file's
// own (long) name is matched, never the short one the system may also keep
// for it ("*.gpx" does not take "c.gpxold", whose short name is "C~1.GPX"),
// and folders are left out. Elsewhere: the argument itself.
std::vector<std::u16string> ExpandWildcards(const std::u16string& argument);

// Whether `name` matches `pattern`, * standing for any run of characters
// and ? for one, ASCII letters in either case alike.
bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name);

}  // namespace host
