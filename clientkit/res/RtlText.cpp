/*
 * Scans the text once and reverses, in place, each run from a letter of the chosen language up to
 * the first unit that is neither such a letter nor neutral.
 */
#include "clientkit/res/RtlText.h"

#include <algorithm>

namespace clientkit {

namespace {

bool IsNeutral(char16_t c) {
  switch (c) {
    case u' ':
    case u'\'':
    case u'*':
    case u'+':
    case u',':
    case u'-':
    case u'.':
    case u'/':
    case u'\\': return true;
    default: return false;
  }
}

}  // namespace

void ReverseRtlRuns(char16_t* text, int count, UINT primaryLanguage) {
  if (text == nullptr || count < 2) return;
  char16_t first, last;
  if (primaryLanguage == kLangHebrew) {
    first = 0x0590;
    last = 0x05FF;
  } else if (primaryLanguage == kLangFarsi) {
    first = 0x0600;
    last = 0x06FF;
  } else {
    return;
  }
  auto isLetter = [&](char16_t c) { return c >= first && c <= last; };
  int i = 0;
  while (i < count) {
    if (!isLetter(text[i])) {
      ++i;
      continue;
    }
    // Trailing neutrals belong to the run: with A and B as Hebrew letters, "AB 1" becomes " BA1".
    int end = i + 1;
    while (end < count && (isLetter(text[end]) || IsNeutral(text[end]))) ++end;
    std::reverse(text + i, text + end);
    i = end;
  }
}

}  // namespace clientkit
