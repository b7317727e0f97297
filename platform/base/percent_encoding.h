// A file name as it stands in a URL path: every byte outside the unreserved characters
// (A-Z a-z 0-9 - . _ ~) written "%HH" with upper-case hex digits, so that blanks, "%", "#", "?"
// and non-ASCII bytes reach the server as the name's own bytes.
#pragma once

#include <string>
#include <string_view>

namespace nb {

std::string PercentEncodeName(std::string_view name);

}  // namespace nb
