// File names as the host prints them: UTF-8, with every control character
// written out as an escape, so that a name can neither move the cursor, nor
// colour or retitle the terminal, nor break one line of the report into two.
// Tab, line feed and carriage return show as \t, \n and \r; the other
// controls of U+0000..U+001F and U+007F as \xHH (\x1b for ESC), and those
// of U+0080..U+009F as \uHHHH (\u009b). Everything else, backslashes
// included (they separate folders on Windows), is printed as it is.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `name` in UTF-8 with its control characters escaped.
std::string ShownName(std::u16string_view name);

// The same for a UTF-8 text that may hold names, such as a loader's message.
std::string ShownText(std::string_view text);

}  // namespace host
