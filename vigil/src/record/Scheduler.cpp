#include "record/Scheduler.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "core/DaemonTrace.h"
#include "core/IPCamStatus.h"
#include "core/QvLogD.h"
#include "record/RecordFileManager.h"

namespace {

const char* const kModeSection = "RecordingMode";

// The first 15 characters of a key, as the settings pages store them.
std::string ModeText(CIniFile& ini, const char* key) { return ini.GetValue(key, kModeSection).substr(0, 15); }

}  // namespace

Scheduler::Scheduler()
    : m_eNextRecordingMode(kRECORDING_MODE_NONE),
      m_eNextScheduleMode(kSCHEDULE_MODE_NONE),
      m_eCurrScheduleMode(kSCHEDULE_MODE_NONE),
      m_eNextAutoRecycle(kAUTORECYCLE_NONE),
      m_eCurrAutoRecycle(kAUTORECYCLE_NONE),
      m_eNextKeepDays(kKEEPDAYS_NONE),
      m_eCurrKeepDays(kKEEPDAYS_NONE),
      m_iCurrKeepDays(-1),
      m_iNextKeepDays(-1),
      m_bInitialized(FALSE) {
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    m_bManualRecord[ch] = FALSE;
    m_bAlwaysRecord[ch] = FALSE;
  }
  Initialize();
}

Scheduler::~Scheduler() {
  m_bStart = FALSE;
  m_bInitialized = FALSE;
}

int Scheduler::ChannelCount() { return std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM); }

void Scheduler::FillBaskets() {
  for (int ch = 0; ch < ChannelCount(); ++ch) {
    ScheduleData data;
    m_schedIni.getSchedule(ch, data);
    schedBacket[ch].SetChannelIndex(ch);
    if (!schedBacket[ch].Create(data)) schedBacket[ch].CreateAsDefault();
  }
}

bool Scheduler::ReadScheduleFile() {
  char* path = GetIniLocation("schedule.ini", INI_PERM_RO);
  if (path == nullptr) return false;
  m_schedIni.setIniFilename(path, FALSE);
  free(path);
  m_schedIni.Initialize();
  return m_schedIni.IsInitialized() == TRUE;
}

BOOL Scheduler::Initialize() {
  CQvAutoLock lock(&m_cs);
  if (m_bInitialized) return TRUE;
  LoadRecordingMode1();
  if (!ReadScheduleFile()) return FALSE;
  FillBaskets();
  m_bInitialized = TRUE;
  return TRUE;
}

BOOL Scheduler::Start() {
  m_bStart = TRUE;
  DaemonTrace("scheduler: started");
  return TRUE;
}

BOOL Scheduler::Stop() {
  m_bStart = FALSE;
  CQvAutoLock lock(&m_cs);
  for (int ch = 0; ch < ChannelCount(); ++ch) {
    if (!m_bManualRecord[ch]) StopChannel(ch);
  }
  DaemonTrace("scheduler: stopped");
  return TRUE;
}

void Scheduler::StopChannel(int ch) {
  if (g_pRecordFileManager) g_pRecordFileManager->Stop(ch);
}

void Scheduler::Log(const char* text) {
  if (g_pSystemLogd == nullptr || text == nullptr || *text == '\0') return;
  QvString line(text);
  g_pSystemLogd->WriteLog(LOG_CRIT, line, nullptr);
}

BOOL Scheduler::LoadRecordingMode() {
  CQvAutoLock lock(&m_cs);
  return LoadRecordingMode1();
}

BOOL Scheduler::LoadRecordingMode1() {
  char* path = GetIniLocation("recordingmode.ini", INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  const std::string mode = ModeText(ini, "Mode");
  if (mode == "Always") {
    m_eNextRecordingMode = kRECORDING_MODE_ALWAYS;
  } else if (mode == "Schedule") {
    m_eNextRecordingMode = kRECORDING_MODE_SCHEDULE;
    m_eNextScheduleMode = ModeText(ini, "ScheduleMode") == "week" ? kSCHEDULE_MODE_WEEK : kSCHEDULE_MODE_DAY;
  } else {
    m_eNextRecordingMode = kRECORDING_MODE_NONE;
  }
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) m_bAlwaysRecord[ch] = FALSE;
  for (int ch = 0; ch < ChannelCount(); ++ch) {
    const std::string key = "Camera" + std::to_string(ch + 1);
    m_bAlwaysRecord[ch] = ini.GetIntValue(key, kModeSection, 0) == 1 ? TRUE : FALSE;
  }
  m_eNextAutoRecycle = ini.GetIntValue("AutoRecycle", kModeSection, 0) > 0 ? kAUTORECYCLE_ENABLE : kAUTORECYCLE_DISABLE;
  m_eNextKeepDays = ini.GetIntValue("KeepDays", kModeSection, 0) > 0 ? kKEEPDAYS_ENABLE : kKEEPDAYS_DISABLE;
  m_iNextKeepDays = std::max(0, ini.GetIntValue("KeepDaysDays", kModeSection, 0));
  DaemonTrace("scheduler: recording mode %d", static_cast<int>(m_eNextRecordingMode));
  return TRUE;
}

BOOL Scheduler::LoadSchedFile() {
  CQvAutoLock lock(&m_cs);
  if (!ReadScheduleFile()) {
    DaemonTrace("scheduler: schedule not reloaded");
    return FALSE;
  }
  for (int ch = 0; ch < ChannelCount(); ++ch) schedBacket[ch].Destroy();
  FillBaskets();
  for (int ch = ChannelCount(); ch < MAX_NUM_OF_IPCAM; ++ch) schedBacket[ch].Destroy();
  m_eNextScheduleMode = kSCHEDULE_MODE_DAY;
  if (char* mode = GetIniLocation("recordingmode.ini", INI_PERM_RO)) {
    CIniFile ini(mode, INI_MODE_RO);
    free(mode);
    if (ini.IsOpened() && ModeText(ini, "ScheduleMode") == "week") m_eNextScheduleMode = kSCHEDULE_MODE_WEEK;
  }
  DaemonTrace("scheduler: schedule reloaded");
  return TRUE;
}

BOOL Scheduler::Update() {
  if (!m_bStart) return TRUE;
  CQvAutoLock lock(&m_cs);
  CRecordFileManager* store = g_pRecordFileManager;
  if (store == nullptr) {
    QV_ASSERT_FAILF("scheduler pass without a record store");
    return TRUE;
  }
  if (m_eNextAutoRecycle != m_eCurrAutoRecycle) {
    store->SetRecycleEnabled(m_eNextAutoRecycle == kAUTORECYCLE_ENABLE ? TRUE : FALSE);
    m_eCurrAutoRecycle = m_eNextAutoRecycle;
  }
  if (m_eNextKeepDays != m_eCurrKeepDays) {
    if (m_eNextKeepDays == kKEEPDAYS_ENABLE) {
      store->SetKeepDaysEnabled(TRUE);
      store->SetKeepDays(static_cast<UINT>(m_iNextKeepDays));
    } else {
      store->SetKeepDaysEnabled(FALSE);
    }
    m_eCurrKeepDays = m_eNextKeepDays;
    m_iCurrKeepDays = m_iNextKeepDays;
  } else if (m_iNextKeepDays != m_iCurrKeepDays) {
    store->SetKeepDays(static_cast<UINT>(m_iNextKeepDays));
    m_iCurrKeepDays = m_iNextKeepDays;
  }
  const RECORDING_MODE curr = m_eCurrRecordingMode.load();
  const RECORDING_MODE next = m_eNextRecordingMode;
  if (curr == kRECORDING_MODE_NONE && next == kRECORDING_MODE_NONE) return TRUE;
  if (store->GetDiskFullStopRecording()) {
    for (int ch = 0; ch < ChannelCount(); ++ch) StopChannel(ch);
    if (curr != kRECORDING_MODE_NONE) Log("Stop recording because the disk(s) are exhausted");
    m_eCurrRecordingMode = kRECORDING_MODE_NONE;
    return TRUE;
  }
  if (curr == kRECORDING_MODE_NONE && next == kRECORDING_MODE_ALWAYS) {
    for (int ch = 0; ch < ChannelCount(); ++ch) {
      if (m_bAlwaysRecord[ch]) store->Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
    }
    Log("Start manual recording");
    m_eCurrRecordingMode = kRECORDING_MODE_ALWAYS;
  } else if (curr == kRECORDING_MODE_ALWAYS && next == kRECORDING_MODE_ALWAYS) {
    for (int ch = 0; ch < ChannelCount(); ++ch) {
      if (m_bAlwaysRecord[ch]) store->Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
      // A STARTREC is never acknowledged and then undone two seconds later.
      else if (!m_bManualRecord[ch]) StopChannel(ch);
    }
  } else if (next == kRECORDING_MODE_NONE) {
    for (int ch = 0; ch < ChannelCount(); ++ch) StopChannel(ch);
    Log(curr == kRECORDING_MODE_ALWAYS ? "Stop manual recording" : "Stop recording by schedule");
    m_eCurrRecordingMode = kRECORDING_MODE_NONE;
  } else if (curr == kRECORDING_MODE_SCHEDULE && next == kRECORDING_MODE_ALWAYS) {
    for (int ch = 0; ch < ChannelCount(); ++ch) {
      if (m_bAlwaysRecord[ch]) UpdateChannelOperation(static_cast<DWORD>(ch), kRECORDING_MODE_ALWAYS);
      else StopChannel(ch);
    }
    Log("Start manual recording");
    m_eCurrRecordingMode = kRECORDING_MODE_ALWAYS;
  } else if (next == kRECORDING_MODE_SCHEDULE) {
    if (m_eCurrScheduleMode != m_eNextScheduleMode) {
      SetScheduleMode(m_eNextScheduleMode);
      m_eCurrScheduleMode = m_eNextScheduleMode;
    }
    for (int ch = 0; ch < ChannelCount(); ++ch)
      UpdateChannelOperation(static_cast<DWORD>(ch), kRECORDING_MODE_SCHEDULE);
    if (curr != kRECORDING_MODE_SCHEDULE) Log("Start recording by schedule");
    m_eCurrRecordingMode = kRECORDING_MODE_SCHEDULE;
  }
  CheckEventSettings();
  return TRUE;
}

BOOL Scheduler::UpdateChannelOperation(DWORD channel_index, RECORDING_MODE mode) {
  if (channel_index >= static_cast<DWORD>(ChannelCount())) return FALSE;
  if (!m_bStart) return TRUE;
  if (g_pRecordFileManager == nullptr) {
    QV_ASSERT_FAILF("channel %u: no record store", channel_index);
    return FALSE;
  }
  if (m_bManualRecord[channel_index]) return TRUE;
  SchedSlice slice;
  slice.Reset();
  if (mode == kRECORDING_MODE_SCHEDULE) {
    if (!CurrSchedule(channel_index, slice)) return FALSE;
  } else {
    slice.timeBegin = DaySchedule::sm_Min;
    slice.timeEnd = DaySchedule::sm_Max;
    slice.operation = mode == kRECORDING_MODE_ALWAYS ? kSCHEDULE_OPERATION_RECORD_ONLY : kSCHEDULE_OPERATION_NONE;
    slice.dwAudio = TRUE;
  }
  return UpdateChannelOperation(channel_index, &slice);
}

BOOL Scheduler::UpdateChannelOperation(DWORD channel_index, SchedSlice* pSlice) {
  if (channel_index >= static_cast<DWORD>(ChannelCount()) || pSlice == nullptr) return FALSE;
  CRecordFileManager* store = g_pRecordFileManager;
  if (store == nullptr) {
    QV_ASSERT_FAILF("channel %u: no record store", channel_index);
    return FALSE;
  }
  const int ch = static_cast<int>(channel_index);
  if (pSlice->operation == kSCHEDULE_OPERATION_NONE) store->Stop(ch);
  store->SwitchOperation(channel_index, pSlice);
  if (pSlice->operation == kSCHEDULE_OPERATION_RECORD_ONLY ||
      pSlice->operation == kSCHEDULE_OPERATION_RECORD_ON_EVENT) {
    store->Start(ch, pSlice->operation, FALSE);
  }
  return TRUE;
}

BOOL Scheduler::GetCurrSchedule(DWORD channel_index, SchedSlice& slice) {
  CQvAutoLock lock(&m_cs);
  return CurrSchedule(channel_index, slice);
}

BOOL Scheduler::CurrSchedule(DWORD channel_index, SchedSlice& slice) {
  if (channel_index >= static_cast<DWORD>(ChannelCount())) return FALSE;
  const CDateTime now = CDateTime::GetPresentTime();
  if (now.GetStatus() != CDateTime::valid) {
    QV_ASSERT_FAILF("scheduler: the present time is not valid");
    return FALSE;
  }
  return schedBacket[channel_index].QueryScheduleSlice(now, slice);
}

BOOL Scheduler::SetScheduleMode(SCHEDULE_MODE mode) {
  if (mode == kSCHEDULE_MODE_NONE) return TRUE;
  for (int ch = 0; ch < ChannelCount(); ++ch) {
    schedBacket[ch].SetMode(mode == kSCHEDULE_MODE_WEEK ? SchedMode_Week : SchedMode_Day);
  }
  return TRUE;
}

BOOL Scheduler::CheckEventSettings() {
  if (!m_bStart) return FALSE;
  if (m_eCurrRecordingMode.load() == kRECORDING_MODE_SCHEDULE) {
    BOOL md[MAX_NUM_OF_IPCAM] = {FALSE};
    int inputs[MAX_NUM_OF_IPCAM] = {0};
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) schedBacket[ch].GetMDIOUsed(md, inputs);
    for (int ch = 0; ch < ChannelCount(); ++ch) {
      g_statInfo.g_bMotionOnEdgeStartedForSchd[ch] = md[ch];
      g_statInfo.g_bDigitalInputStartedForSchd[ch] = inputs[ch] != 0 ? TRUE : FALSE;
    }
    for (int slot = MAX_NUM_OF_IPCAM; slot < NUM_OF_IO_SLOTS; ++slot) {
      g_statInfo.g_bDigitalInputStartedForSchd[slot] = FALSE;
    }
  } else {
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) g_statInfo.g_bMotionOnEdgeStartedForSchd[ch] = FALSE;
    for (int slot = 0; slot < NUM_OF_IO_SLOTS; ++slot) g_statInfo.g_bDigitalInputStartedForSchd[slot] = FALSE;
  }
  return TRUE;
}

BOOL Scheduler::SetManualRecord(DWORD channel_idx, BOOL bStart) {
  CRecordFileManager* store = g_pRecordFileManager;
  if (store == nullptr || channel_idx >= static_cast<DWORD>(ChannelCount())) return FALSE;
  CQvAutoLock lock(&m_cs);
  const int ch = static_cast<int>(channel_idx);
  if (bStart) {
    if (!m_bManualRecord[ch] && !store->IsStarted(ch)) {
      store->Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
      m_bManualRecord[ch] = TRUE;
    }
  } else if (m_bManualRecord[ch]) {
    store->Stop(ch);
    m_bManualRecord[ch] = FALSE;
  }
  return TRUE;
}

BOOL Scheduler::SetManualRecordAll(BOOL bStart) {
  for (int ch = 0; ch < ChannelCount(); ++ch) {
    if (!SetManualRecord(static_cast<DWORD>(ch), bStart)) return FALSE;
  }
  return TRUE;
}

BOOL Scheduler::IsManualRecordStarted(DWORD channel_idx) {
  if (channel_idx >= static_cast<DWORD>(ChannelCount())) return FALSE;
  CQvAutoLock lock(&m_cs);
  return m_bManualRecord[channel_idx];
}

BOOL Scheduler::GetAlwaysRecordingStatus(int ch) {
  if (!m_bStart || ch < 0 || ch >= ChannelCount()) return FALSE;
  return m_bAlwaysRecord[ch].load();
}

BOOL Scheduler::ReplaceSchedule(const ScheduleBasket* pSrc) {
  CQvAutoLock lock(&m_cs);
  if (pSrc == nullptr || !pSrc->IsValid()) return FALSE;
  return m_schedule.CopyFrom(pSrc);
}
