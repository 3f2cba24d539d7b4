// File names as the host prints them: UTF-8, and a name with a control
// character in it written in the quoted form of a POSIX shell, $'...', with
// the control characters as escapes, so that a name can neither move the
// cursor, nor colour or retitle the terminal, nor break one line of the
// report into two. In that form alone a backslash is an escape (and a
// backslash of the name is doubled, a quote escaped), so that \n there is a
// line feed and C:\new\x.gpx, a name without controls, stays as it is.
// Tab, line feed and carriage return show as \t, \n and \r; the other
// controls of U+0000..U+001F and U+007F as \xHH (\x1b for ESC), and those
// of U+0080..U+009F as \uHHHH (\u009b). A name that itself begins with $'
// is quoted too, so that it cannot pass for a quoted one.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `name` in UTF-8 with its control characters escaped.
std::string ShownName(std::u16string_view name);

// A UTF-8 text that may hold names, such as a loader's message, with its
// control characters escaped as above, but not quoted.
std::string ShownText(std::string_view text);

}  // namespace host
