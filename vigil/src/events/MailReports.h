// The HTML reports of system-event mail: system information (with the
// recording-space settings and the last automatic recycle), the recording
// volume's free space, the volume table and the storage event daemon's
// disk messages, put together per event kind.
//
// Each Build function first empties its output. The figures come from the
// sources below (the real ones unless a test overrides them); a source that
// fails leaves its part out. Buildz2orizezMsg deletes the message files it
// read and both flag files.
//
// Threads: any; the reports keep no state. An override is made and dropped
// while no report runs.
#pragma once

#include "base/QvString_linux.h"
#include "base/system_utils.h"
#include "events/EventRule.h"

struct MailReportSources {
  // The system report; 0 on success.
  int (*systemInfo)(SystemInfo* report);
  // The device of the file system holding path; false when unreadable.
  bool (*fileDevice)(const char* path, unsigned long long* device);
  // Free and total megabytes of a volume; 0 on success.
  unsigned int (*diskSpace)(const char* dir, unsigned int* free, unsigned int* total);
};

// Tests: while one lives, the reports read these sources (a null member
// keeps the real one).
class CMailReportSourcesOverride {
 public:
  explicit CMailReportSourcesOverride(const MailReportSources& sources);
  ~CMailReportSourcesOverride();
  CMailReportSourcesOverride(const CMailReportSourcesOverride&) = delete;
  CMailReportSourcesOverride& operator=(const CMailReportSourcesOverride&) = delete;
};

void BuildSystemInfo(QvString& out, int needAutoRecycleInfo);
// A volume counts when it lies on another device than the root. A 0 MB
// volume reports usage 0.
void BuildHDDCapacity(QvString& out);
void BuildDiskStatus(QvString& out);
void Buildz2orizezMsg(QvString& out);
void BuildPoweronMsg(EventDesc& desc, QvString& out);
void BuildAutoBackupMsg(EventDesc& desc, QvString& out);
void BuildDailyReportMsg(EventDesc& desc, QvString& out);
void BuildDiskEventMsg(EventDesc& desc, QvString& out);
