// Visual order of right-to-left letters in on-screen texts: the text
// drawing of the panes lays glyphs out left to right, so runs of Hebrew or
// Farsi letters are reversed before they are drawn.
//
// Pure function; any thread.
#pragma once

#include "base/Types.h"

namespace clientkit {

constexpr UINT kLangHebrew = 13;
constexpr UINT kLangFarsi = 41;

// Reverses, in place, each run of count UTF-16 units of text that begins
// with a letter of the language (primary language id: Hebrew or Farsi) and
// goes on over its letters and the neutral characters (space ' * + , - . /
// and backslash). Nothing changes for another language, a null text or a
// count below 2.
void ReverseRtlRuns(char16_t* text, int count, UINT primaryLanguage);

}  // namespace clientkit
