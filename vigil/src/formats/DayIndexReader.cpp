#include "formats/DayIndexReader.h"

#include <cctype>
#include <cstdio>

#include "base/Globals.h"

namespace {

bool IsLineDigit(char c) { return c >= '0' && c <= '9'; }

bool NextStrict(const std::string& text, size_t& at, RcdLine& line, int* bad) {
  while (at < text.size()) {
    const size_t eol = text.find('\n', at);
    if (eol == std::string::npos) {
      // A torn append.
      at = text.size();
      if (bad) ++*bad;
      return false;
    }
    const std::string one = text.substr(at, eol - at);
    at = eol + 1;
    if (ParseRcdLine(one, line.entry)) {
      char hour[8];
      snprintf(hour, sizeof(hour), "%02d/", line.entry.hour);
      line.token = hour + line.entry.fileName;
      return true;
    }
    if (bad) ++*bad;
  }
  return false;
}

// The seven-character prefix "c,YYYY/" from at, which ends just after it.
// A longer camera number slides through its field.
bool FindPrefix(const std::string& text, size_t& at, int& camera, int& year) {
  const bool twoDigitCameras = NUM_OF_IPCAM.load() > 9;
  int p = 0;
  camera = year = 0;
  for (; at < text.size() && p < 7; ++at) {
    const char c = text[at];
    if (p == 0) {
      if (IsLineDigit(c)) {
        camera = c - '0';
        year = 0;
        p = 1;
      }
    } else if (p == 1) {
      if (c == ',') p = 2;
      else if (IsLineDigit(c)) camera = twoDigitCameras ? (camera % 10) * 10 + (c - '0') : c - '0';
      else p = 0;
    } else if (p == 6) {
      p = c == '/' ? 7 : 0;
    } else if (IsLineDigit(c)) {
      year = year * 10 + (c - '0');
      ++p;
    } else {
      p = 0;
    }
  }
  return p == 7;
}

bool NextResync(const std::string& text, size_t& at, const RcdReadOptions& options, RcdLine& line) {
  int camera = 0, year = 0;
  while (FindPrefix(text, at, camera, year)) {
    size_t eol = text.find('\n', at);
    if (eol == std::string::npos) {
      if (options.wholeLinesOnly) break;
      eol = text.size();
    }
    const std::string rest = text.substr(at, eol - at);
    int v[13];
    int comma = -1, end = -1;
    const int got = sscanf(rest.c_str(), "%d/%d,%d:%d:%d.%d,%d/%d/%d,%d:%d:%d.%d,%n%*s%n", &v[0], &v[1], &v[2], &v[3],
                           &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &comma, &end);
    if (got != 13 || end < 0) continue;
    size_t begin = static_cast<size_t>(comma);
    while (begin < rest.size() && isspace(static_cast<unsigned char>(rest[begin]))) ++begin;
    const std::string token = rest.substr(begin, static_cast<size_t>(end) - begin);
    if (options.maxToken != 0 && token.size() > options.maxToken) continue;
    at += static_cast<size_t>(end);
    line.entry = RcdEntry();
    line.entry.channel = camera;
    line.entry.start = RecordTime{year, v[0], v[1], v[2], v[3], v[4], v[5]};
    line.entry.end = RecordTime{v[6], v[7], v[8], v[9], v[10], v[11], v[12]};
    line.token = token;
    return true;
  }
  at = text.size();
  return false;
}

}  // namespace

bool ReadRcdLine(const std::string& text, size_t& at, const RcdReadOptions& options, RcdLine& line, int* bad) {
  return options.resync ? NextResync(text, at, options, line) : NextStrict(text, at, line, bad);
}
