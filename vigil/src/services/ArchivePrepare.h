// Preparation of an archive run: a private working folder on the recording
// volume, the run range's record log rebuilt from the day record logs, and
// per camera an index of the record files that overlap the range, with one
// upload-list entry per record file.
//
// The working folder "<volume>/tmp_archive<pid>_<n>" is made new with mode
// 0700 (the volume is a network share) and never reused; its files are
// created exclusively, without following links.
//
// A range may cross midnight (start on one day, end on the next, at most one
// day long): both days' record logs and indexes are read, and the record
// log names the range start's day.
//
// Plain functions without state; they run on the archive process's main
// thread.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/Types.h"
#include "formats/ScheduleTypes.h"
#include "services/ArchiveHandler.h"

// One record-log entry.
struct RecLogItem {
  CDateTime logTime;       // whole seconds
  ScheduleOperation type;  // the operation that starts then
  int channel;             // camera index, 0-based
};

// One record file of a camera index.
struct RecordFileItem {
  CDateTime startTime;  // milliseconds
  CDateTime endTime;    // milliseconds
  int channel;
  int volumeID;  // index into VIDEODATA_PATH
};

// Time order, then ascending channel.
bool sortRecLogItem(const RecLogItem& a, const RecLogItem& b);
// Start-time order.
bool sortRecordFile(const RecordFileItem& a, const RecordFileItem& b);

// Makes the working folder on the first volume with 10 MB free and writes
// its path into buf; TRUE when buf holds a path.
BOOL PrepareWorkingSpace(char* buf, int size);
// Removes a working folder's files, then the folder (anything else in it
// stays, with an assertion line).
void CleanWorkspace(const char* dir);

// Writes "record.log" of the range into workdir: per selected camera the
// operation in force at the range start, every change inside the range (the
// end minute included; an end of 23:59 stops before 23:59:59) and a closing
// line with operation 0 at the range end. FALSE when no record log of the
// range's days exists or none of its entries is a selected camera's.
BOOL PrepareRecordlog(CDateTime& start, CDateTime& end, std::vector<int> cameras, const char* workdir);

// Writes "C%05d.rcd" into workdir for every selected camera with record
// files overlapping the range (ends inclusive; the day before the start is
// read too, for a file running through midnight) and appends one entry per
// file to upfiles, camera by camera in start order.
BOOL PrepareRcd(CDateTime& start, CDateTime& end, std::vector<int> cameras, const char* workdir,
                std::list<UploadItem>& upfiles);

// Holds the place of a point-of-sale export; does nothing, TRUE.
BOOL PreparePOSDataBase(CDateTime& start, CDateTime& end, const char* workdir, std::vector<int> cameras);

// Reads record-log text (resynchronising, whole lines of checked values:
// kRecordLogArchive of formats/RecordNames.h): entries of cameras
// 0..highest with their bit set in mask, sorted; the count, or -1 without
// text.
int FetchRecordLogItem(const std::string* text, std::vector<RecLogItem>& out, int highest, DWORD64 mask);

// Reads camera-index text (resynchronising, whole lines only: kRcdArchive of
// formats/DayIndexReader.h): the entries of camera cam that overlap
// [start, end]; the count (file order), or -1 without text.
int FetchRecordFileItem(const std::string* text, std::vector<RecordFileItem>& out, int cam, const CDateTime& start,
                        const CDateTime& end);

// Puts start and end in order (exchanging the caller's values) and tells
// whether the range is at most one day long.
bool CheckTimeRange(CDateTime& start, CDateTime& end);

// The monotonic clock in milliseconds, wrapping at 32 bits.
uint32_t GetMsCountB();
