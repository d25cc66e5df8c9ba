// Paths as operators paste them: from a file manager's address bar, a terminal or a mail, with
// surrounding quotes, stray spaces or line ends, or as a file:// address.
#pragma once

#include <string>
#include <string_view>

namespace kolvar::core {

// The path the operator meant by `typed` (UTF-8): white space (including the ideographic space
// and line ends) trimmed from both ends, one pair of surrounding quotes (straight or curly)
// removed, and a file:// address turned into its path, percent escapes decoded
// ("file:///C:/a%20b.000" gives "C:/a b.000", "file://host/share/x.000" gives
// "//host/share/x.000"). Anything else is left as it is; an empty result means no path.
std::string clean_path(std::string_view typed);

}  // namespace kolvar::core
