// Option-text parsers of the camera families, built from a rule: camera
// replies are lines that give a key, a separator ('=' or ':') and a value,
// and each family reads them with its own small differences (what may stand
// around the separator, what ends a value). A family names its rule once and
// its parser functions are one-line calls of these.
//
// The key is found at its first occurrence anywhere in the text (plain,
// case-sensitive), so "Stream.Format" also finds "Image.I0.Stream.Format".
//
// Stateless; any thread.
#pragma once

#include "base/Types.h"

struct CamOptionRule {
  // Where reading starts: right after the key, or on its last character, so
  // that a key given with its trailing '=' ("res=") is matched with it.
  bool onLastKeyChar = false;
  const char* skip = " \r\n";  // skipped before the separator, in any mix
  char separator = '=';        // must come next ('\0': no separator)
  const char* skipAfter = "";  // skipped after the separator
  const char* stops = "\r\n";  // a value ends at any of these or the end of the text
};

// The value of key into out (outSize bytes). FALSE with out untouched when
// the key is missing, the separator is not where the rule wants it, or the
// value does not fit in outSize - 1 characters (a longer value is refused,
// never cut). An empty value is TRUE.
BOOL CamOptionString(const char* text, const char* key, char* out, int outSize, const CamOptionRule& rule);

// The value read through a 128-byte text as one decimal integer (leading
// blanks and a sign allowed, characters after the number ignored). FALSE,
// value untouched, as above, or when the text does not start with a number
// or the number is outside the int range.
BOOL CamOptionInt(const char* text, const char* key, int& value, const CamOptionRule& rule);
