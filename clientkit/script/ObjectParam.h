// An object parameter of a page (<param name=... value=...>) read as a
// long property: decimal digits with an optional sign, nothing else.
#pragma once

#include <string>

namespace clientkit {

// false (out unchanged) for an empty text, other characters or a value
// outside long.
bool ParseLongParam(const std::string& text, long& out);

}  // namespace clientkit
