// The language id of a control's "Language" property: the word or code a
// page passes ("german", "de", "zh_TW", ...), compared exactly, letter
// case included; 9 (English) for any other text, also the empty one.
#pragma once

#include <string>

namespace clientkit {

unsigned LanguageIdOfWord(const std::string& word);

}  // namespace clientkit
