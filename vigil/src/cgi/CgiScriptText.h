// Names inside the script literals of the web replies.
//
// Several commands answer with one text that the page evaluates as a script
// array literal, names standing between apostrophes ('...'). A name is
// stored text from the settings files: whatever it holds must come back to
// the page as the same string, never end the string early or break its
// line. Every reply that puts a name between apostrophes goes through here.
#pragma once

#include <string>

// text for a quoted string: backslash, apostrophe, CR, LF, U+2028 and U+2029
// written as \\ \' \r \n \u2028 \u2029 (backslash first, so no escape is
// escaped twice); every other byte as it stands.
std::string CgiScriptQuoted(const std::string& text);

// The short form of a name that the pages show in narrow places: cut with
// utf8Truncate to fewer than len bytes, never inside a character, then
// quoted as above.
std::string CgiScriptShortQuoted(const std::string& text, int len = 16);
