// The one reader of a day index's text ("C%05d.rcd", lines as
// FormatRcdLine writes them), with its three ways of taking what it finds:
//
// - strict (the store, its repair and checker, the backup cut): line by
//   line; a line that is not exactly the written form (ParseRcdLine) is
//   skipped and counted, and so is a last piece without its line feed (a
//   torn append).
// - resynchronising (the playback server, the archive): byte by byte, a
//   line is whatever begins with "c,YYYY/" (a camera of one digit, of two
//   when more than nine cameras are configured) and gives its thirteen
//   numbers and its last field on the same line; anything else is passed
//   over and the search begins again after the prefix. Times are taken as
//   written, unchecked against the calendar, for the caller's own check.
// - line-bounded (a local record folder, which may come from another
//   platform): lines end in "\n" or "\r\n" and each is searched alone as
//   above, its camera number read whole; a "\r" before anything else ends
//   the text, a line longer than its bound is passed over and what follows
//   it read as a new line, and a last line without its end is not taken.
//
// No state: any thread may call it.
#pragma once

#include <cstddef>
#include <string>

#include "formats/RecordNames.h"

enum class RcdReadWay { kStrict, kResync, kLineBounded };

struct RcdReadOptions {
  RcdReadWay way = RcdReadWay::kStrict;
  // Resynchronising: a last line without its line feed is not taken.
  bool wholeLinesOnly = false;
  // Resynchronising: a last field longer than this is no line (0: any).
  size_t maxToken = 0;
  // Line-bounded: lines of at most this many characters.
  size_t maxLine = 0;
};

// The store's own lines only.
constexpr RcdReadOptions kRcdStrict{};
// The playback server's: a torn last line that gives all its values is
// read; a file name field is at most 87 characters.
constexpr RcdReadOptions kRcdPlayback = [] {
  RcdReadOptions o;
  o.way = RcdReadWay::kResync;
  o.maxToken = 87;
  return o;
}();
// The archive's: whole lines only, the last field of any length.
constexpr RcdReadOptions kRcdArchive = [] {
  RcdReadOptions o;
  o.way = RcdReadWay::kResync;
  o.wholeLinesOnly = true;
  return o;
}();
// A local record folder's: lines of at most 255 characters.
constexpr RcdReadOptions kRcdLocal = [] {
  RcdReadOptions o;
  o.way = RcdReadWay::kLineBounded;
  o.maxLine = 255;
  return o;
}();

struct RcdLine {
  // Strict: every field. Resynchronising: channel, start and end.
  RcdEntry entry;
  std::string token;  // the last field, "HH/name" as written
};

// Reads the next line of text from at, which it advances; false at the end
// of the text. Lines skipped are counted in *bad (strict only).
bool ReadRcdLine(const std::string& text, size_t& at, const RcdReadOptions& options, RcdLine& line, int* bad = nullptr);
