// Scheduler decides every two seconds what each camera channel records:
// from the recording mode of "recordingmode.ini" (none, always for the
// selected cameras, or by schedule), the weekly schedules of schedule.ini
// (one basket per channel), per-channel manual recording and the store's
// disk-full state. It carries the recycle and keep-days settings over to
// the record file manager and publishes which camera motion and inputs the
// schedules in force use.
//
// "Next" fields hold what the settings said at the last load; "Curr"
// fields what Update last applied. Settings are read only on reloads
// (main thread); Update runs on the camera monitor's housekeeping timer.
//
// Threads: m_cs (not re-entrant) guards every member and the baskets and is
// held for a whole Update pass, a reload and a manual command; it is taken
// before any lock of the record file manager, the baskets or the text log.
// m_bStart, m_eCurrRecordingMode and m_bAlwaysRecord are also read without
// it (atomics): the daemon's status must not wait for a pass, which may
// wait on the disk (a stop's close).
#pragma once

#include <atomic>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/IPCamConstLite.h"
#include "record/DaySchedule.h"
#include "record/ScheduleBasket.h"
#include "record/ScheduleIniFile.h"

enum _RecordingMode : int32_t { kRECORDING_MODE_NONE = 0, kRECORDING_MODE_ALWAYS = 1, kRECORDING_MODE_SCHEDULE = 2 };
typedef _RecordingMode RECORDING_MODE;

enum _SCHEDULE_MODE : int32_t { kSCHEDULE_MODE_NONE = 0, kSCHEDULE_MODE_DAY = 1, kSCHEDULE_MODE_WEEK = 2 };
typedef _SCHEDULE_MODE SCHEDULE_MODE;

enum AutoRecycleState : int32_t { kAUTORECYCLE_NONE = 0, kAUTORECYCLE_ENABLE = 1, kAUTORECYCLE_DISABLE = 2 };
enum KeepDaysState : int32_t { kKEEPDAYS_NONE = 0, kKEEPDAYS_ENABLE = 1, kKEEPDAYS_DISABLE = 2 };

class Scheduler {
 public:
  // Reads both settings files (Initialize); applies nothing until Start.
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // First load; TRUE when already done or schedule.ini was read.
  BOOL Initialize();
  BOOL Start();
  // Stops evaluating and stops every channel not under manual recording.
  BOOL Stop();
  // One pass (every 2000 ms); always TRUE.
  BOOL Update();

  // "recordingmode.ini" into the next-state fields; FALSE (nothing
  // changed) when it cannot be opened; LoadRecordingMode1 with the lock
  // already held.
  BOOL LoadRecordingMode() EXCLUDES(m_cs);
  BOOL LoadRecordingMode1() REQUIRES(m_cs);
  // Reloads schedule.ini into the baskets; FALSE (baskets kept) when it
  // cannot be read.
  BOOL LoadSchedFile();

  // Manual recording of one channel (STARTREC / STOPREC): a channel
  // already recording stays as it is and gets no manual flag.
  BOOL SetManualRecord(DWORD channel_idx, BOOL bStart);
  BOOL SetManualRecordAll(BOOL bStart);
  BOOL IsManualRecordStarted(DWORD channel_idx);

  RECORDING_MODE GetCurrRecordingMode() const { return m_eCurrRecordingMode.load(); }
  BOOL GetAlwaysRecordingStatus(int ch);
  // The slice in force now for the channel; FALSE for an invalid time.
  BOOL GetCurrSchedule(DWORD channel_index, SchedSlice& slice) EXCLUDES(m_cs);
  // They run inside Update.
  BOOL UpdateChannelOperation(DWORD channel_index, RECORDING_MODE mode) REQUIRES(m_cs);
  BOOL UpdateChannelOperation(DWORD channel_index, SchedSlice* pSlice) REQUIRES(m_cs);
  BOOL SetScheduleMode(SCHEDULE_MODE mode) REQUIRES(m_cs);
  BOOL CheckEventSettings() REQUIRES(m_cs);
  BOOL ReplaceSchedule(const ScheduleBasket* pSrc);

 private:
  static int ChannelCount();
  BOOL CurrSchedule(DWORD channel_index, SchedSlice& slice) REQUIRES(m_cs);
  // Reads schedule.ini into m_schedIni.
  bool ReadScheduleFile() REQUIRES(m_cs);
  // Loads the baskets from m_schedIni.
  void FillBaskets() REQUIRES(m_cs);
  void Log(const char* text);
  void StopChannel(int ch);

  std::atomic<BOOL> m_bStart{FALSE};
  ScheduleBasket schedBacket[MAX_NUM_OF_IPCAM] GUARDED_BY(m_cs);
  BOOL m_bManualRecord[MAX_NUM_OF_IPCAM] GUARDED_BY(m_cs);
  RECORDING_MODE m_eNextRecordingMode GUARDED_BY(m_cs);
  std::atomic<RECORDING_MODE> m_eCurrRecordingMode{kRECORDING_MODE_NONE};  // written under m_cs
  std::atomic<BOOL> m_bAlwaysRecord[MAX_NUM_OF_IPCAM];                     // written under m_cs
  SCHEDULE_MODE m_eNextScheduleMode GUARDED_BY(m_cs);
  SCHEDULE_MODE m_eCurrScheduleMode GUARDED_BY(m_cs);
  AutoRecycleState m_eNextAutoRecycle GUARDED_BY(m_cs);
  AutoRecycleState m_eCurrAutoRecycle GUARDED_BY(m_cs);
  KeepDaysState m_eNextKeepDays GUARDED_BY(m_cs);
  KeepDaysState m_eCurrKeepDays GUARDED_BY(m_cs);
  int m_iCurrKeepDays GUARDED_BY(m_cs);
  int m_iNextKeepDays GUARDED_BY(m_cs);
  ScheduleBasket m_schedule GUARDED_BY(m_cs);  // spare basket, target of ReplaceSchedule only
  BOOL m_bInitialized GUARDED_BY(m_cs);
  CQvCritSec m_cs;
  ScheduleIniFile m_schedIni GUARDED_BY(m_cs);
};
