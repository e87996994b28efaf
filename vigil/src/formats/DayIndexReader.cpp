#include "formats/DayIndexReader.h"

#include <cctype>
#include <cstdio>

#include "base/Globals.h"

namespace {

bool IsLineDigit(char c) { return c >= '0' && c <= '9'; }

bool NextStrict(const std::string& text, size_t& at, RcdLine& line, int* bad) {
  for (std::string one; NextStoreLine(text, at, one, bad);) {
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
// A longer camera number slides through its field, unless it is read whole.
bool FindPrefix(const std::string& text, size_t& at, bool wholeCamera, int& camera, int& year) {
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
      else if (IsLineDigit(c) && wholeCamera) camera = camera < 100000 ? camera * 10 + (c - '0') : camera;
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
  while (FindPrefix(text, at, options.way == RcdReadWay::kLineBounded, camera, year)) {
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

// The next line from at as a local folder ends and bounds it; false at the
// end of the text or where a stray "\r" ends it.
bool NextLine(const std::string& text, size_t& at, size_t maxLine, std::string& line) {
  while (at < text.size()) {
    line.assign(1, text[at++]);  // a line's first character is data
    bool ended = false;
    while (at < text.size() && line.size() <= maxLine) {
      const char c = text[at];
      if (c == '\n') {
        ++at;
        ended = true;
        break;
      }
      if (c == '\r') {
        // "\r" must begin "\r\n"; anything else ends the text here.
        if (at + 1 >= text.size() || text[at + 1] != '\n') break;
        at += 2;
        ended = true;
        break;
      }
      line += c;
      ++at;
    }
    if (line.size() > maxLine) continue;  // too long: passed over, the rest read anew
    if (!ended) break;                    // a last line without its end is not taken
    return true;
  }
  at = text.size();
  return false;
}

bool NextBounded(const std::string& text, size_t& at, const RcdReadOptions& options, RcdLine& line) {
  RcdReadOptions inLine = options;
  inLine.wholeLinesOnly = false;  // the line is whole: its end was cut off
  std::string one;
  while (NextLine(text, at, options.maxLine, one)) {
    size_t in = 0;
    if (NextResync(one, in, inLine, line)) return true;
  }
  return false;
}

}  // namespace

bool ReadRcdLine(const std::string& text, size_t& at, const RcdReadOptions& options, RcdLine& line, int* bad) {
  switch (options.way) {
    case RcdReadWay::kStrict: return NextStrict(text, at, line, bad);
    case RcdReadWay::kResync: return NextResync(text, at, options, line);
    case RcdReadWay::kLineBounded: return NextBounded(text, at, options, line);
  }
  return false;
}
