// PTZ, presets, patrol and outputs: the only way from the servers and the
// event engine to a camera's movement and digital outputs. Every operation
// calls the driver under the channel lock; the patrol timer only posts its
// moves to the channel's queue, so a slow camera never holds up the turn.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/utils.h"
#include "core/IPCamBaseLite.h"
#include "core/IPCamMonitor.h"
#include "core/IPCamMonitorInternal.h"
#include "events/EventActionManager.h"

namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

BOOL CIPCamMonitor::DriverCall(long ch, DriverAction action) {
  if (!ChannelOk(ch)) return FALSE;
  CQvAutoLock lock(&m_cs[ch]);
  if (!m_cam[ch]) return FALSE;
  (m_cam[ch]->*action)();
  return TRUE;
}

BOOL CIPCamMonitor::PanRight(long ch) { return DriverCall(ch, &CIPCamBaseLite::PanRight); }
BOOL CIPCamMonitor::PanLeft(long ch) { return DriverCall(ch, &CIPCamBaseLite::PanLeft); }
BOOL CIPCamMonitor::TiltDown(long ch) { return DriverCall(ch, &CIPCamBaseLite::TiltDown); }
BOOL CIPCamMonitor::TiltUp(long ch) { return DriverCall(ch, &CIPCamBaseLite::TiltUp); }
BOOL CIPCamMonitor::ZoomWide(long ch) { return DriverCall(ch, &CIPCamBaseLite::ZoomWide); }
BOOL CIPCamMonitor::ZoomTele(long ch) { return DriverCall(ch, &CIPCamBaseLite::ZoomTele); }
BOOL CIPCamMonitor::Home(long ch) { return DriverCall(ch, &CIPCamBaseLite::Home); }
BOOL CIPCamMonitor::UpRight(long ch) { return DriverCall(ch, &CIPCamBaseLite::UpRight); }
BOOL CIPCamMonitor::UpLeft(long ch) { return DriverCall(ch, &CIPCamBaseLite::UpLeft); }
BOOL CIPCamMonitor::DownRight(long ch) { return DriverCall(ch, &CIPCamBaseLite::DownRight); }
BOOL CIPCamMonitor::DownLeft(long ch) { return DriverCall(ch, &CIPCamBaseLite::DownLeft); }
BOOL CIPCamMonitor::FocusNear(long ch) { return DriverCall(ch, &CIPCamBaseLite::FocusNear); }
BOOL CIPCamMonitor::FocusFar(long ch) { return DriverCall(ch, &CIPCamBaseLite::FocusFar); }
BOOL CIPCamMonitor::AutoFocus(long ch) { return DriverCall(ch, &CIPCamBaseLite::AutoFocus); }
BOOL CIPCamMonitor::PanStop(long ch) { return DriverCall(ch, &CIPCamBaseLite::PanStop); }
BOOL CIPCamMonitor::TiltStop(long ch) { return DriverCall(ch, &CIPCamBaseLite::TiltStop); }
BOOL CIPCamMonitor::ZoomStop(long ch) { return DriverCall(ch, &CIPCamBaseLite::ZoomStop); }
BOOL CIPCamMonitor::FocusStop(long ch) { return DriverCall(ch, &CIPCamBaseLite::FocusStop); }
BOOL CIPCamMonitor::TiltPanStop(long ch) { return DriverCall(ch, &CIPCamBaseLite::TiltPanStop); }

BOOL CIPCamMonitor::Move(long ch, int x, int y) {
  if (!ChannelOk(ch)) return FALSE;
  CQvAutoLock lock(&m_cs[ch]);
  if (!m_cam[ch]) return FALSE;
  m_cam[ch]->Move(x, y);
  return TRUE;
}

BOOL CIPCamMonitor::AreaZoom(long ch, int x, int y, float zoomRatio) {
  if (!ChannelOk(ch)) return FALSE;
  CQvAutoLock lock(&m_cs[ch]);
  if (!m_cam[ch]) return FALSE;
  m_cam[ch]->AreaZoom(x, y, zoomRatio);
  return TRUE;
}

BOOL CIPCamMonitor::PTZbyJoystick(long ch, int x, int y, int z) {
  if (!ChannelOk(ch)) return FALSE;
  CQvAutoLock lock(&m_cs[ch]);
  if (!m_cam[ch]) return FALSE;
  m_cam[ch]->PTZbyJoystick(x, y, z);
  return TRUE;
}

BOOL CIPCamMonitor::SetPreset(long ch, unsigned char number, const char* name) {
  if (!ChannelOk(ch)) return FALSE;
  CQvAutoLock lock(&m_cs[ch]);
  if (!m_cam[ch]) return FALSE;
  m_cam[ch]->SetPreset(number, name);
  return TRUE;
}

BOOL CIPCamMonitor::GoToPreset(long ch, unsigned char number) {
  if (!ChannelOk(ch)) return FALSE;
  CQvAutoLock lock(&m_cs[ch]);
  if (!m_cam[ch]) return FALSE;
  m_cam[ch]->GoToPreset(number);
  return TRUE;
}

BOOL CIPCamMonitor::ClearPreset(long ch, unsigned char number) {
  if (!ChannelOk(ch)) return FALSE;
  CQvAutoLock lock(&m_cs[ch]);
  CIPCamBaseLite* cam = m_cam[ch];
  if (!cam) return FALSE;
  cam->ClearPreset(number);
  CPTZSettings::PatrolOpt options = cam->GetPatrolOpt();
  CPTZSettings::PatrolGroup* group = options.GetGroup(options.ActiveGroupIndex);
  if (!group) {
    QV_ASSERT_FAILF("ClearPreset: channel %ld active group %d", ch, static_cast<int>(options.ActiveGroupIndex));
    return TRUE;
  }
  const int count = Clamp(group->PointCount, 0, CPTZSettings::kMaxPatrolPoint);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (group->PresetPoint[i] != number) group->PresetPoint[kept++] = group->PresetPoint[i];
  }
  group->PointCount = kept;
  cam->SetPatrolOpt(options);
  return TRUE;
}

void CIPCamMonitor::SetPatrol(long ch, int bEnable) {
  if (!ChannelOk(ch)) return;
  CQvAutoLock lock(&m_cs[ch]);
  if (m_cam[ch]) m_cam[ch]->SetPatrol(bEnable);
}

BOOL CIPCamMonitor::GetPatrolOpt(long ch, CPTZSettings::PatrolOpt& out) {
  if (!ChannelOk(ch)) return FALSE;
  CQvAutoLock lock(&m_cs[ch]);
  if (!m_cam[ch]) return FALSE;
  out = m_cam[ch]->GetPatrolOpt();
  return TRUE;
}

void CIPCamMonitor::SetPatrolOpt(long ch, CPTZSettings::PatrolOpt options) {
  if (!ChannelOk(ch)) return;
  CQvAutoLock lock(&m_cs[ch]);
  if (m_cam[ch]) m_cam[ch]->SetPatrolOpt(options);
}

BOOL CIPCamMonitor::GetPTZSettings(long ch, CPTZSettings& s, CPTZSettingsExt& ext) {
  if (!ChannelOk(ch)) return FALSE;
  CQvAutoLock lock(&m_cs[ch]);
  CIPCamBaseLite* cam = m_cam[ch];
  if (!cam) return FALSE;
  cam->SyncPresetPoint();
  int count = 0;
  BOOL byIndex = FALSE;
  cam->GetPresetParam(count, byIndex);
  // The settings hold 32 presets; a driver reporting more is cut there.
  count = Clamp(count, 0, CPTZSettings::kMaxPreset);
  s.m_nMaxPresetNum = count;
  s.m_bSetPresetByIndex = byIndex;
  for (int i = 0; i < count; ++i) {
    const TCHAR* name = cam->GetPresetName(i);
    s.m_PresetName[i] = name ? name : "";
    s.m_bPresetSet[i] = name && name[0] != '\0';
  }
  s.m_bSupportHome = cam->SupportHome();
  s.m_bSupportMouseMove = cam->SupportMove();
  ext.m_bAllowContinuePatrol = cam->AllowContinuePatrol();
  ext.m_bAllowPresetClearAll = cam->AllowPresetClearAll();
  ext.m_bUsingUTF8PresetName = cam->UsingUTF8PresetName();
  ext.m_dwPresetNameRule = cam->AdditionalPresetNameRule();
  return TRUE;
}

void CIPCamMonitor::SetDOLevel(long ch, int pin, bool on) {
  if (!ChannelOk(ch)) return;
  CQvAutoLock lock(&m_cs[ch]);
  if (m_cam[ch]) m_cam[ch]->SetDOLevel(pin, on);
}

void CIPCamMonitor::TimerPatrolHandler(void* context) {
  if (context) static_cast<CIPCamMonitor*>(context)->PatrolTurn();
}

void CIPCamMonitor::TimerOutputDurationHandler(void* context) {
  if (context) static_cast<CIPCamMonitor*>(context)->OutputDurationTurn();
}

void CIPCamMonitor::PatrolTurn() {
  for (int ch = 0; ch < monitor_internal::ChannelCount(); ++ch) {
    CQvAutoLock lock(&m_cs[ch]);
    CIPCamBaseLite* cam = m_cam[ch];
    if (!cam) continue;
    CPTZSettings::PatrolOpt& options = cam->GetPatrolOpt();
    if (!options.bEnable) continue;
    CPTZSettings::PatrolGroup* group = options.GetGroup(options.ActiveGroupIndex);
    if (!group) continue;
    const int64_t now = QvClock().WallNs() / 1000000000LL;
    if (now - static_cast<int64_t>(group->PreTime) < group->Period) continue;
    // Counts and positions from a patrol file are kept within the group.
    const int count = Clamp(group->PointCount, 0, CPTZSettings::kMaxPatrolPoint);
    if (count <= 0) continue;
    if (group->NextPoint < 0 || group->NextPoint >= count) group->NextPoint = 0;
    const int preset = group->PresetPoint[group->NextPoint];
    const TCHAR* name = cam->GetPresetName(preset);
    if (name && name[0] != '\0' && (cam->GetPTZCapabilty() & qvPTZEnable)) {
      if (m_queue[ch].Enabled()) {
        const int32_t number = preset;
        BYTE* block = NewBlock(&number, sizeof(number));
        if (!PostMessage(LITE_MSG_GOTO_PRESET, block, sizeof(number), ch)) {
          QV_ASSERT_FAILF("patrol: channel %d move not queued", ch);
          delete[] block;
        }
      } else {
        QV_ASSERT_FAILF("patrol: channel %d queue not running", ch);
      }
    }
    group->NextPoint = (group->NextPoint + 1) % count;
    group->PreTime = static_cast<DWORD>(now);
  }
}

void CIPCamMonitor::OutputDurationTurn() {
  CEventActionManager* events = g_pEventManager;
  if (!events) return;
  std::vector<IODevInfo> devices;
  events->GetIODevice(devices);
  for (const IODevInfo& device : devices) {
    for (const IOPinInfo& pin : device.DOs) {
      if (pin.dwStartTime == 0 || pin.dwDuration == 0) continue;
      if (GetMsCount() - pin.dwStartTime > pin.dwDuration) {
        events->SetOutput(pin.dwPinID, false);
        SleepMs(1);
      }
    }
  }
}
