// STAND-IN for the scheduler until the recording store and schedules are
// built. It reads the recording mode from "recordingmode.ini" ([RecordingMode]
// Mode: "Always", "Schedule", anything else none) and keeps manual recording
// per channel through the record store stand-in; it evaluates no schedule.
//
// Thread-safe: the state is guarded by m_cs.
#pragma once

#include <atomic>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/IPCamConstLite.h"

enum _RecordingMode : int32_t {
  kRECORDING_MODE_NONE = 0,
  kRECORDING_MODE_ALWAYS = 1,
  kRECORDING_MODE_SCHEDULE = 2
};

class Scheduler {
 public:
  Scheduler();
  virtual ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  BOOL Start();
  BOOL Stop();
  BOOL LoadRecordingMode();
  BOOL LoadSchedFile();
  BOOL SetManualRecord(unsigned long ch, int bStart);
  BOOL SetManualRecordAll(int bStart);
  _RecordingMode GetCurrRecordingMode();
  BOOL GetAlwaysRecordingStatus(int ch);
  // The stand-in evaluates nothing; it counts the calls.
  void Update();
  int UpdateCount() const { return m_updates.load(); }

 private:
  CQvCritSec m_cs;
  // Guarded by m_cs.
  BOOL m_bStarted;
  _RecordingMode m_mode;
  BOOL m_manual[MAX_NUM_OF_IPCAM];
  std::atomic<int> m_updates{0};
};
