#include "record/Scheduler.h"

#include <cstdlib>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/utils_files.h"
#include "core/DaemonTrace.h"
#include "record/RecordFileManager.h"

Scheduler::Scheduler() : m_bStarted(FALSE), m_mode(kRECORDING_MODE_NONE) {
  for (BOOL& manual : m_manual) manual = FALSE;
  LoadRecordingMode();
}

Scheduler::~Scheduler() {}

BOOL Scheduler::Start() {
  CQvAutoLock lock(&m_cs);
  m_bStarted = TRUE;
  DaemonTrace("scheduler stand-in: started");
  return TRUE;
}

BOOL Scheduler::Stop() {
  CQvAutoLock lock(&m_cs);
  m_bStarted = FALSE;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    if (!m_manual[ch] && g_pRecordFileManager) g_pRecordFileManager->Stop(ch);
  }
  DaemonTrace("scheduler stand-in: stopped");
  return TRUE;
}

BOOL Scheduler::LoadRecordingMode() {
  _RecordingMode mode = kRECORDING_MODE_NONE;
  char* path = GetIniLocation("recordingmode.ini", INI_PERM_RO);
  if (path != nullptr) {
    CIniFile ini(path, INI_MODE_RO);
    free(path);
    std::string text = ini.GetValue("Mode", "RecordingMode");
    if (text == "Always") mode = kRECORDING_MODE_ALWAYS;
    else if (text == "Schedule") mode = kRECORDING_MODE_SCHEDULE;
  }
  CQvAutoLock lock(&m_cs);
  m_mode = mode;
  DaemonTrace("scheduler stand-in: recording mode %d", static_cast<int>(mode));
  return TRUE;
}

BOOL Scheduler::LoadSchedFile() {
  DaemonTrace("scheduler stand-in: schedule reloaded");
  return TRUE;
}

BOOL Scheduler::SetManualRecord(unsigned long ch, int bStart) {
  if (g_pRecordFileManager == nullptr || ch >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return FALSE;
  CQvAutoLock lock(&m_cs);
  if (bStart) {
    if (!m_manual[ch] && !g_pRecordFileManager->IsStarted(static_cast<int>(ch))) {
      g_pRecordFileManager->Start(static_cast<int>(ch), kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
      m_manual[ch] = TRUE;
    }
  } else if (m_manual[ch]) {
    g_pRecordFileManager->Stop(ch);
    m_manual[ch] = FALSE;
  }
  return TRUE;
}

BOOL Scheduler::SetManualRecordAll(int bStart) {
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    if (!SetManualRecord(ch, bStart)) return FALSE;
  }
  return TRUE;
}

_RecordingMode Scheduler::GetCurrRecordingMode() {
  CQvAutoLock lock(&m_cs);
  return m_mode;
}

BOOL Scheduler::GetAlwaysRecordingStatus(int ch) {
  CQvAutoLock lock(&m_cs);
  if (!m_bStarted || !IsCameraChannel(ch)) return FALSE;
  return m_mode == kRECORDING_MODE_ALWAYS;
}

void Scheduler::Update() { ++m_updates; }
