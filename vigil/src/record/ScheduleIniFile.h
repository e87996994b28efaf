// schedule.ini: per camera channel the slice lines of its every-day
// schedule and of its seven week-day schedules.
//
//   [Camera01]
//   <DaySchedule>
//   <Type>Day</Type>            (or Sun, Mon, ... Sat)
//   <Slice>00:00-24:00=A:::0,5,5</Slice>
//   </DaySchedule>
//   ...
//
// The reader takes LF or CR LF lines and recognises them by what they
// contain; a channel without a section gets the default schedule (record
// all day), an empty section empty lists. The writer ends lines with CR LF
// and replaces the file as a whole (temporary file, sync, rename), keeping
// the previous one as ".bak", so a power cut leaves the old or the new file.
//
// Threads: m_cs (not re-entrant) guards Clear, readFile, the split of load,
// save and setScheduleData; the other operations are for the owner, while
// nothing else changes the object.
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/IPCamConstLite.h"

// One channel's lines. Week lists: index 0 Sunday to 6 Saturday.
struct ScheduleData {
  QvStrings daySched;
  QvStrings weekSched[7];
  bool operator==(const ScheduleData& o) const;
};

// The line of a slice that records all day, 5 s before and after.
extern const char* const kDefaultSliceLine;

class ScheduleIniFile {
 public:
  ScheduleIniFile();
  // Reads filename (IsInitialized tells whether it could).
  explicit ScheduleIniFile(const char* filename);
  ~ScheduleIniFile();
  ScheduleIniFile(const ScheduleIniFile&) = delete;
  ScheduleIniFile& operator=(const ScheduleIniFile&) = delete;

  // Forgets what is held and takes the name; with force reads it.
  BOOL setIniFilename(const char* filename, BOOL force);
  BOOL Initialize();
  BOOL IsInitialized() const { return Initialized; }
  void Clear();
  BOOL readFile();
  // Reads the file into the channels' lists. FALSE (nothing held) when the
  // file cannot be read.
  BOOL load();
  // Writes every channel's lists. FALSE without a name or when the new
  // file cannot be written; the old file then stays as it was.
  BOOL save();
  // The default schedule for one channel, or for all (and no Content)
  // when camera is NUM_OF_IPCAM.
  BOOL createDefault(int camera);
  BOOL getIniFilename(char* filename, int length) const;
  BOOL getSchedule(int channel_idx, ScheduleData& sched) const;
  BOOL getScheduleAll(std::vector<ScheduleData>& scheds, int* length) const;
  BOOL setScheduleData(int channel_idx, const ScheduleData& sched);
  // Removes a channel's section from Content only.
  BOOL clearSession(int camera);
  const QvStrings& GetContent() const { return Content; }

 private:
  void SplitChannel(int channel);
  static int ChannelCount();

  CQvCritSec m_cs;
  BOOL Initialized;
  QvStrings Content;
  ScheduleData mPerCamera[MAX_NUM_OF_IPCAM];
  QvString iniFilename;
};
