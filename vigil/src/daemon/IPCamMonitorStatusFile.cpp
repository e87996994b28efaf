// The status file the web pages read and the timers' heartbeat files.
#include <cstdio>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/SafeFile_linux.h"
#include "base/utils.h"
#include "daemon/IPCamMonitor.h"
#include "daemon/IPCamMonitorInternal.h"
#include "core/IPCamStatus.h"
#include "record/RecordFileManager.h"
#include "record/Scheduler.h"

namespace monitor_internal {

bool EnsureStatusFolder() {
  const std::string dir = QvRootPath("/var/zylo");
  return IsDir(dir.c_str()) || QvMakeDir(dir.c_str(), 0777);
}

// The status folder is world-writable: files there are written without
// following links another local account may have planted.
void WriteHeartbeat(const std::string& path, const std::string& text) {
  EnsureStatusFolder();
  QvReplaceFileNoFollow(path.c_str(), text);
}

}  // namespace monitor_internal

int CIPCamMonitor::RecordingCode(int mode, long ch) {
  switch (mode) {
    case kRECORDING_MODE_NONE: return 10;
    case kRECORDING_MODE_ALWAYS: {
      if (!g_pScheduler || !g_pScheduler->GetAlwaysRecordingStatus(static_cast<int>(ch))) return 10;
      return g_pRecordFileManager && g_pRecordFileManager->IsStarted(static_cast<int>(ch)) ? 12 : 11;
    }
    case kRECORDING_MODE_SCHEDULE: {
      const int op = g_pRecordFileManager ? g_pRecordFileManager->GetCurrOperation(ch) : 0;
      return op >= kSCHEDULE_OPERATION_RECORD_ONLY && op <= kSCHEDULE_OPERATION_RECORD_ON_EVENT ? 14 : 13;
    }
    default: QV_ASSERT_FAILF("channel %ld: recording mode %d", ch, mode); return 0;
  }
}

void CIPCamMonitor::UpdateSystemInfo() {
  monitor_internal::EnsureStatusFolder();
  CpuMemUsage usage;
  {
    CQvAutoLock lock(&m_csCpuMem);
    usage = m_cpuMemUsage;
  }
  QvString text;
  text.Format("%.2f %u %u\n", usage.cpu_usage, static_cast<unsigned>(usage.mem_total),
              static_cast<unsigned>(usage.mem_free));
  const int mode = g_pScheduler ? static_cast<int>(g_pScheduler->GetCurrRecordingMode()) : kRECORDING_MODE_NONE;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    QvString line;
    line.Format("%d %d %.2f %.2f", static_cast<int>(GetIPCamChStatus(ch)), RecordingCode(mode, ch),
                g_statInfo.g_fCallbackFramerate[ch].load(), g_statInfo.g_fCallbackBitrate[ch].load());
    // After the four fields the web pages read, which take nothing more
    // from the line: a channel whose disk is behind is losing pictures.
    if (g_pRecordFileManager && g_pRecordFileManager->DiskBehind(static_cast<DWORD>(ch))) line += " disk-behind";
    text += line;
    text += "\n";
  }
  QvWriteFileNoFollow(QvRootPath("/var/zylo/vornstatus").c_str(), text, FALSE);
}
