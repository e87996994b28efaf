/*
 * Finds and edits values in XML text by searching for a pattern and scanning on to the next mark,
 * and rebuilds ';' lists in the forms the settings use. The three value readers share one order:
 * locate the pattern, reset the output, then scan. Editing a channel document pairs
 * HikvisionSetOptionsAsString, which copies a start tag, with HikvisionJumpTag, which skips the
 * old value. Preset reading and writing both rest on FindPresetEnabled.
 */
#include "IPCamNAS/Hikvision/HikvisionParseData.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The offset of c in text within the scan limit; -1 when it does not come.
int ScanFor(const char* text, char c) {
  // Offsets 0 to 999 are looked at, so a value of up to 999 characters can still be closed.
  for (int i = 0; i < kHikvisionScanLimit; ++i) {
    if (text[i] == c) return i;
    if (text[i] == '\0') return -1;
  }
  return -1;
}

// The entries of an option list.
template <typename Fn>
void ForEachEntry(const char* list, Fn fn) {
  const char* p = list;
  // A ';' at the very end adds no entry ("a;b;" gives two), while ";;" gives an empty one in
  // between.
  while (*p != '\0') {
    const char* end = strchr(p, ';');
    const size_t n = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
    fn(std::string(p, n));
    if (end == nullptr) break;
    p = end + 1;
  }
}

void Join(QvString& out, const std::string& entry) {
  if (!out.empty()) out += ";";
  out += entry;
}

}  // namespace

BOOL HikvisionGetOptionsAsString(const char* text, const char* pattern, QvString& out) {
  if (text == nullptr || pattern == nullptr) return FALSE;
  const char* at = strstr(text, pattern);
  if (at == nullptr) return FALSE;
  out.clear();
  // The pattern may stop inside a start tag, and the rest of the tag is skipped here: after
  // "maxFrameRate opt=" the quoted list is passed over and the element's own value is read.
  const char* p = at + strlen(pattern);
  const int close = ScanFor(p, '>');
  if (close < 0) return FALSE;
  p += close + 1;
  const int end = ScanFor(p, '<');
  if (end < 0) return FALSE;
  out.assign(p, static_cast<size_t>(end));
  return TRUE;
}

BOOL HikvisionGetOptionsAsStringList(const char* text, const char* pattern, QvString& out) {
  if (text == nullptr || pattern == nullptr) return FALSE;
  const char* at = strstr(text, pattern);
  if (at == nullptr) return FALSE;
  out.clear();
  const char* p = at + strlen(pattern);
  const int end = ScanFor(p, '"');
  if (end < 0) return FALSE;
  for (int i = 0; i < end; ++i) {
    if (p[i] == ' ') continue;
    out += p[i] == ',' ? ';' : p[i];
  }
  return TRUE;
}

BOOL HikvisionGetOptionsAsInt(const char* text, const char* pattern, int& out) {
  if (text == nullptr || pattern == nullptr) return FALSE;
  const char* at = strstr(text, pattern);
  if (at == nullptr) return FALSE;
  out = 0;
  const char* p = at + strlen(pattern);
  const int close = ScanFor(p, '>');
  if (close < 0) return FALSE;
  char* end = nullptr;
  const long value = strtol(p + close + 1, &end, 10);
  // strtol leaves end where it began when it finds no digits, which tells a missing number from a
  // real 0.
  if (end == p + close + 1) return FALSE;
  out = static_cast<int>(value);
  return TRUE;
}

namespace {

// The "<enabled>" value of preset id: its start and length in text; false
// for a missing piece.
bool FindPresetEnabled(const char* text, int id, size_t* start, size_t* length) {
  const char* list = strstr(text, "<PresetIDList>");
  if (list == nullptr) return false;
  // The closing tag is part of the pattern so that id 1 does not match id 10.
  const std::string idTag = "<id>" + std::to_string(id) + "</id>";
  const char* entry = strstr(list, idTag.c_str());
  if (entry == nullptr) return false;
  const char* enabled = strstr(entry, "<enabled>");
  if (enabled == nullptr) return false;
  const char* value = enabled + strlen("<enabled>");
  const int end = ScanFor(value, '<');
  if (end < 0) return false;
  *start = static_cast<size_t>(value - text);
  *length = static_cast<size_t>(end);
  return true;
}

}  // namespace

BOOL HikvisionPresetParsing(const char* text, int id, int& out) {
  size_t start = 0, length = 0;
  if (text == nullptr || !FindPresetEnabled(text, id, &start, &length)) return FALSE;
  const std::string value(text + start, length);
  if (value == "true") {
    out = 1;
  } else if (value == "false") {
    out = 0;
  } else {
    return FALSE;
  }
  return TRUE;
}

BOOL HikvisionGenResolutionNameList(const char* list, QvString& out) {
  out = list != nullptr ? list : "";
  for (char& c : out) {
    if (c == '*') c = 'x';
  }
  return TRUE;
}

BOOL HikvisionGenFramerateList(const char* list, QvString& out) {
  // out is emptied before list is read, so list must not point into it; the two builders below
  // work the same way.
  out.clear();
  if (list == nullptr) return TRUE;
  ForEachEntry(list, [&](const std::string& e) { Join(out, std::to_string(atoi(e.c_str()) / 100)); });
  return TRUE;
}

void HikvisionGetQualityStringList(const char* list, QvString& out) {
  out.clear();
  if (list == nullptr) return;
  // EditChannel takes the 1 off again when it writes a fixed quality to the camera.
  ForEachEntry(list, [&](const std::string& e) { Join(out, std::to_string(atoi(e.c_str()) + 1)); });
}

void HikvisionGenValueList(const char* list, QvString& out) {
  out.clear();
  if (list == nullptr) return;
  // Indexes go on in decimal past the fifteen the cameras list.
  int index = 0;
  ForEachEntry(list, [&](const std::string&) { Join(out, std::to_string(index++)); });
}

void HikvisionFindNearBitRate(QvString& value, const char* list, const char* bitRate) {
  if (list == nullptr) return;
  const long rate = bitRate != nullptr ? strtol(bitRate, nullptr, 10) : 0;
  std::string previous = "0";
  std::string last;
  const char* p = list;
  for (;;) {
    const char* end = strchr(p, ';');
    if (end == nullptr) {
      value = p;
      return;
    }
    const std::string entry(p, static_cast<size_t>(end - p));
    const long e = strtol(entry.c_str(), nullptr, 10);
    const long prev = strtol(previous.c_str(), nullptr, 10);
    // In "32;48;64;80" a rate of 50 stops at 64: 50 - 48 is 2 and 64 - 50 is 14, so 48 wins. A
    // rate of 56 ties at 8 and gives 64. A rate of 0 is never above a predecessor, so the walk
    // runs on to the last entry, 80.
    if (e >= rate && prev < rate) {
      value = rate - prev < e - rate ? previous.c_str() : entry.c_str();
      return;
    }
    previous = entry;
    p = end + 1;
  }
}

BOOL HikvisionParseWidthHeight(const char* text, QvString& width, QvString& height) {
  if (text == nullptr) return TRUE;
  const char* x = strchr(text, 'x');
  if (x == nullptr) {
    width = text;
    return TRUE;
  }
  width.assign(text, static_cast<size_t>(x - text));
  const char* h = x + 1;
  const char* next = strchr(h, 'x');
  height.assign(h, next != nullptr ? static_cast<size_t>(next - h) : strlen(h));
  return TRUE;
}

BOOL HikvisionSetOptionsAsString(char* out, int outSize, const char* src, int& len) {
  if (out == nullptr || src == nullptr || len < 0) return FALSE;
  const int close = ScanFor(src, '>');
  if (close < 0) return FALSE;
  const int n = close + 1;
  // One byte stays free for the terminator: with len 10 and n 5, an outSize of 16 fits and 15 is
  // refused.
  if (len + n >= outSize) return FALSE;
  memcpy(out + len, src, static_cast<size_t>(n));
  len += n;
  out[len] = '\0';
  return TRUE;
}

BOOL HikvisionJumpTag(const char* text, int& pos) {
  if (text == nullptr || pos < 0) return FALSE;
  // The scan includes pos itself, so a pos already on '<' stays put.
  const int at = ScanFor(text + pos, '<');
  if (at < 0) return FALSE;
  pos += at;
  return TRUE;
}

BOOL HikvisionPresetEnable(QvString& doc, int id, BOOL enable) {
  size_t start = 0, length = 0;
  if (!FindPresetEnabled(doc.c_str(), id, &start, &length)) return FALSE;
  std::string edited = doc.substr(0, start) + (enable ? "true" : "false") + doc.substr(start + length);
  // "false" is a byte longer than "true", so an edit can grow the document; doc is replaced only
  // after this check, which keeps it whole on failure.
  if (edited.size() >= static_cast<size_t>(kHikvisionPresetDocLimit)) return FALSE;
  doc = edited.c_str();
  return TRUE;
}
