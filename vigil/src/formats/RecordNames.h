// The names and text lines of the recording store, as the recorder writes
// them and the store's checker and the playback client read them:
//
//   <root>/YYYYMMDD/                       day folder (local date)
//          C%05d.rcd                       day index of a channel
//          record.log                      operation log of the day
//          C%05d/%02d/C%05dA<17 digits>.dat  record files by start hour
//
// Readers here never throw and skip what they cannot parse. No state: any
// thread may call these.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"

// ---- Names -------------------------------------------------------------------

// A local wall-clock time with milliseconds, as names and lines carry it.
struct RecordTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  static RecordTime FromTimeT(time_t t, int ms);
  // YYYYMMDD as a number, the day number of day folders.
  long DayNumber() const { return year * 10000L + month * 100L + day; }
  // Milliseconds since the day's start.
  long MsOfDay() const { return ((hour * 60L + minute) * 60L + second) * 1000L + ms; }
  bool operator<(const RecordTime& o) const;
  bool operator==(const RecordTime& o) const;
};

QvString DayFolderName(const RecordTime& t);                    // "YYYYMMDD"
QvString ChannelFolderName(int channel);                        // "C%05d"
QvString RecordFileName(int channel, const RecordTime& start);  // "C%05dA...ms.dat"
// "<root>/" with exactly one slash.
QvString RootWithSlash(const char* root);
// "<dayFolder>/C%05d.rcd": the day index of a channel, its only spelling.
std::string DayIndexPath(const std::string& dayFolder, int channel);

// The whole text of a store file (a day index, record.log); false when it
// does not open.
bool ReadStoreFileText(const char* path, std::string& text);
// The next line of a store file's text from at (advanced), without its
// line feed; false at the end of the text. A last piece without its line
// feed (a torn append) is no line and counts in *bad.
bool NextStoreLine(const std::string& text, size_t& at, std::string& line, int* bad);

// ---- Day index lines ---------------------------------------------------------

struct RcdEntry {
  int channel = -1;
  RecordTime start;
  RecordTime end;
  int hour = 0;          // the hour folder
  std::string fileName;  // the record file's name
  // The file's path below the day folder: "C%05d/%02d/<name>".
  std::string RelativePath() const;
};

// "%d,YYYY/MM/DD,hh:mm:ss.mmm,YYYY/MM/DD,hh:mm:ss.mmm,%02d/%s\n"
QvString FormatRcdLine(const RcdEntry& e);
// The same line with its last field as a resynchronising reader found it
// ("HH/name" as written), for a rewrite that keeps lines it did not make.
QvString FormatRcdLine(int channel, const RecordTime& start, const RecordTime& end, const std::string& lastField);
// One line without its line feed. False for anything that is not exactly
// that form with a channel 0-8, an hour 0-23 and a file name of at most 63
// characters made like RecordFileName.
bool ParseRcdLine(const std::string& line, RcdEntry& e);
// Lines of a day index in file order, read strictly (DayIndexReader.h):
// unparsable lines and a last line without a line feed (a torn append) are
// skipped and counted in *bad.
bool ReadDayIndex(const char* path, std::vector<RcdEntry>& entries, int* bad = nullptr);

// ---- Operation log lines -----------------------------------------------------

struct RecordLogEntry {
  RecordTime time;  // ms always 0
  int channel = -1;
  int operation = 0;
};

// "YYYY/MM/DD,hh:mm:ss,%d,%d\n": 24 bytes for one-digit values. The one
// writer of record.log's lines.
QvString FormatRecordLogLine(const RecordLogEntry& e);
bool ParseRecordLogLine(const std::string& line, RecordLogEntry& e);

// The one reader of record.log's text. Every reader takes the same lines:
// a line (up to its line feed) that is exactly the written form, with a
// channel 0-8, an operation that is a ScheduleOperation and a date and time
// the calendar has, or, where a torn append's piece is glued in front, the
// line's last 23 characters in that form. Anything else is passed over up
// to its line feed, so that one damaged piece costs only its own line; a
// last piece without its line feed is torn and passed over too. The ways
// differ only in what they tell of the pieces passed over:
// - strict (the store's checker): counts them;
// - resynchronising (the start-up repair, the playback server's day lists
//   and deletion, the archive): says nothing, or gives them to a rewrite
//   that must keep them (ScanRecordLogRecords).
enum class RecordLogReadWay { kStrict, kResync };

struct RecordLogReadOptions {
  RecordLogReadWay way = RecordLogReadWay::kStrict;
};

// The checker's.
constexpr RecordLogReadOptions kRecordLogStrict{};
// The repair's and the playback server's.
constexpr RecordLogReadOptions kRecordLogResync{RecordLogReadWay::kResync};
// The archive's.
constexpr RecordLogReadOptions kRecordLogArchive = kRecordLogResync;

// Reads the next line of text from at, which it advances; false at the end
// of the text. Pieces passed over are counted in *bad (strict only), a
// glued line taken once too.
bool ReadRecordLogLine(const std::string& text, size_t& at, const RecordLogReadOptions& options, RecordLogEntry& e,
                       int* bad = nullptr);
// A whole file read strictly, in file order. False when it does not open.
bool ReadRecordLog(const char* path, std::vector<RecordLogEntry>& entries, int* bad = nullptr);
// A whole file read resynchronising: calls found for each line taken, in
// file order, and gives *unread each piece passed over (without its line
// feed). False when the file does not open.
bool ScanRecordLogRecords(const char* path, void (*found)(const RecordLogEntry&, void*), void* context,
                          std::vector<std::string>* unread = nullptr);

// Local wall-clock time arithmetic on RecordTime values (mktime rules).
time_t RecordTimeToTimeT(const RecordTime& t);
RecordTime AddMilliseconds(const RecordTime& t, long long ms);
// Channel and start time of a record file name; false for any other name.
bool ParseRecordFileName(const std::string& name, int& channel, RecordTime& start);
