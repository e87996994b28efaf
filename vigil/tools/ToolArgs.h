// Command-line helpers shared by the tools.
#pragma once

#include <cerrno>
#include <cstdlib>

// A whole decimal number within [lo, hi] into *out; false (out untouched)
// for anything else.
inline bool ParseLong(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}
