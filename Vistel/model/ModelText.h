// Text helpers of the recorder model: the module's strings by number
// (translated, with their English text when the string table has none),
// and the filling of a translated pattern that must not be trusted as a
// format.
//
// Re-entrant.
#pragma once

#include <initializer_list>
#include <string>

#include "base/Types.h"

namespace vistel {

// The module's string id in the user's language; english when the string
// table has no text for it.
std::string ModelString(UINT id, const char* english);
// An English text of the program in the user's language.
std::string TranslateEnglish(const char* english);
// Replaces the first "%d", "%s" or "%02d" markers of pattern in turn with
// the given values; other text, other markers included, stays as it is.
std::string FormatNumbers(const std::string& pattern, std::initializer_list<int> values);
std::string FormatTexts(const std::string& pattern, std::initializer_list<std::string> values);
// ASCII letters compared without case, as the recorder's names are.
bool EqualsNoCase(const std::string& a, const std::string& b);

}  // namespace vistel
