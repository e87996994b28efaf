// PTZ, presets, patrol and outputs: the only way from the servers and the
// event engine to a camera's movement and digital outputs. Every operation
// calls the driver on a shared reference outside the monitor's locks, so a
// camera that stopped answering holds up only its caller; the patrol timer
// only posts its moves to the channel's queue, after releasing the lock.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/utils.h"
#include "core/IPCamBaseLite.h"
#include "daemon/IPCamMonitor.h"
#include "daemon/IPCamMonitorInternal.h"
#include "events/EventActionManager.h"

namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

template <typename Fn>
BOOL CIPCamMonitor::WithDriver(long ch, Fn fn) {
  std::shared_ptr<CIPCamBaseLite> cam = Driver(ch);
  if (!cam) return FALSE;
  fn(cam.get());
  return TRUE;
}

BOOL CIPCamMonitor::PanRight(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->PanRight(); });
}
BOOL CIPCamMonitor::PanLeft(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->PanLeft(); });
}
BOOL CIPCamMonitor::TiltDown(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->TiltDown(); });
}
BOOL CIPCamMonitor::TiltUp(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->TiltUp(); });
}
BOOL CIPCamMonitor::ZoomWide(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->ZoomWide(); });
}
BOOL CIPCamMonitor::ZoomTele(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->ZoomTele(); });
}
BOOL CIPCamMonitor::Home(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->Home(); });
}
BOOL CIPCamMonitor::UpRight(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->UpRight(); });
}
BOOL CIPCamMonitor::UpLeft(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->UpLeft(); });
}
BOOL CIPCamMonitor::DownRight(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->DownRight(); });
}
BOOL CIPCamMonitor::DownLeft(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->DownLeft(); });
}
BOOL CIPCamMonitor::FocusNear(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->FocusNear(); });
}
BOOL CIPCamMonitor::FocusFar(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->FocusFar(); });
}
BOOL CIPCamMonitor::AutoFocus(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->AutoFocus(); });
}
BOOL CIPCamMonitor::PanStop(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->PanStop(); });
}
BOOL CIPCamMonitor::TiltStop(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->TiltStop(); });
}
BOOL CIPCamMonitor::ZoomStop(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->ZoomStop(); });
}
BOOL CIPCamMonitor::FocusStop(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->FocusStop(); });
}
BOOL CIPCamMonitor::TiltPanStop(long ch) {
  return WithDriver(ch, [](CIPCamBaseLite* c) { c->TiltPanStop(); });
}

BOOL CIPCamMonitor::Move(long ch, int x, int y) {
  return WithDriver(ch, [&](CIPCamBaseLite* c) { c->Move(x, y); });
}

BOOL CIPCamMonitor::AreaZoom(long ch, int x, int y, float zoomRatio) {
  return WithDriver(ch, [&](CIPCamBaseLite* c) { c->AreaZoom(x, y, zoomRatio); });
}

BOOL CIPCamMonitor::PTZbyJoystick(long ch, int x, int y, int z) {
  return WithDriver(ch, [&](CIPCamBaseLite* c) { c->PTZbyJoystick(x, y, z); });
}

BOOL CIPCamMonitor::SetPreset(long ch, unsigned char number, const char* name) {
  return WithDriver(ch, [&](CIPCamBaseLite* c) { c->SetPreset(number, name); });
}

BOOL CIPCamMonitor::GoToPreset(long ch, unsigned char number) {
  return WithDriver(ch, [&](CIPCamBaseLite* c) { c->GoToPreset(number); });
}

BOOL CIPCamMonitor::ClearPreset(long ch, unsigned char number) {
  std::shared_ptr<CIPCamBaseLite> cam = Driver(ch);
  if (!cam) return FALSE;
  cam->ClearPreset(number);
  CQvAutoLock lock(&m_ch[ch].cs);
  // The patrol record is the channel's: a driver replaced meanwhile has its own.
  if (m_cam[ch] != cam) return TRUE;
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
  CQvAutoLock lock(&m_ch[ch].cs);
  if (m_cam[ch]) m_cam[ch]->SetPatrol(bEnable);
}

BOOL CIPCamMonitor::GetPatrolOpt(long ch, CPTZSettings::PatrolOpt& out) {
  if (!ChannelOk(ch)) return FALSE;
  CQvAutoLock lock(&m_ch[ch].cs);
  if (!m_cam[ch]) return FALSE;
  out = m_cam[ch]->GetPatrolOpt();
  return TRUE;
}

void CIPCamMonitor::SetPatrolOpt(long ch, CPTZSettings::PatrolOpt options) {
  if (!ChannelOk(ch)) return;
  CQvAutoLock lock(&m_ch[ch].cs);
  if (m_cam[ch]) m_cam[ch]->SetPatrolOpt(options);
}

BOOL CIPCamMonitor::GetPTZSettings(long ch, CPTZSettings& s, CPTZSettingsExt& ext) {
  std::shared_ptr<CIPCamBaseLite> cam = Driver(ch);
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

BOOL CIPCamMonitor::SetDOLevel(long ch, int pin, bool on) {
  std::shared_ptr<CIPCamBaseLite> cam = Driver(ch);
  // A camera that is not connected (rebooting, lost) drops the request; the
  // caller keeps the level to send again.
  if (!cam || cam->GetChStatus() == qvCamDisconnect) return FALSE;
  // Taken only when the camera answered it so; the lane asks again otherwise.
  return cam->SetDOLevel(pin, on) ? TRUE : FALSE;
}

void CIPCamMonitor::TimerPatrolHandler(void* context) {
  if (context) static_cast<CIPCamMonitor*>(context)->PatrolTurn();
}

void CIPCamMonitor::TimerOutputDurationHandler(void* context) {
  if (context) static_cast<CIPCamMonitor*>(context)->OutputDurationTurn();
}

bool CIPCamMonitor::PatrolDue(const PatrolStamp& stamp, const CPTZSettings::PatrolGroup& group, int groupIndex,
                              DWORD nowMs, int64_t wall) {
  if (group.PreTime == 0) return true;
  const int64_t periodMs = static_cast<int64_t>(group.Period) * 1000;
  if (stamp.set && stamp.preTime == group.PreTime && stamp.group == groupIndex) {
    // The wall clock steps back and forth (settings, time service); the
    // period runs on the tick count.
    return monitor_internal::MsSince(nowMs, stamp.ms) >= periodMs;
  }
  // A move time from the patrol file or from a viewer's settings: only the
  // wall clock relates to it. One ahead of now (the clock went back) is due.
  const int64_t since = wall - static_cast<int64_t>(group.PreTime);
  return since < 0 || since >= group.Period;
}

void CIPCamMonitor::PatrolTurn() {
  std::vector<std::pair<int, int32_t>> moves;
  const DWORD nowMs = GetMsCount();
  const int64_t wall = QvClock().WallNs() / 1000000000LL;
  for (int ch = 0; ch < monitor_internal::ChannelCount(); ++ch) {
    CQvAutoLock lock(&m_ch[ch].cs);
    CIPCamBaseLite* cam = m_cam[ch].get();
    if (!cam) continue;
    CPTZSettings::PatrolOpt& options = cam->GetPatrolOpt();
    if (!options.bEnable) continue;
    CPTZSettings::PatrolGroup* group = options.GetGroup(options.ActiveGroupIndex);
    if (!group) continue;
    if (!PatrolDue(m_ch[ch].patrolStamp, *group, options.ActiveGroupIndex, nowMs, wall)) continue;
    // Counts and positions from a patrol file are kept within the group.
    const int count = Clamp(group->PointCount, 0, CPTZSettings::kMaxPatrolPoint);
    if (count <= 0) continue;
    if (group->NextPoint < 0 || group->NextPoint >= count) group->NextPoint = 0;
    const int preset = group->PresetPoint[group->NextPoint];
    const TCHAR* name = cam->GetPresetName(preset);
    if (name && name[0] != '\0' && (cam->GetPTZCapabilty() & qvPTZEnable)) moves.push_back({ch, preset});
    group->NextPoint = (group->NextPoint + 1) % count;
    group->PreTime = static_cast<DWORD>(wall);
    m_ch[ch].patrolStamp = PatrolStamp{true, group->PreTime, options.ActiveGroupIndex, nowMs};
  }
  // Posted after the channel locks are released: a full queue waits for its
  // thread, which takes the channel lock.
  for (const auto& move : moves) {
    if (QueueRunning(move.first, "patrol") &&
        !PostCopy(LITE_MSG_GOTO_PRESET, &move.second, sizeof(move.second), move.first)) {
      QV_ASSERT_FAILF("patrol: channel %d move not queued", move.first);
    }
  }
}

void CIPCamMonitor::OutputDurationTurn() {
  CEventActionManager* events = g_pEventManager;
  if (!events) return;
  std::vector<IODevInfo> devices;
  events->Registry().GetIODevice(devices);
  for (const IODevInfo& device : devices) {
    for (const IOPinInfo& pin : device.DOs) {
      if (pin.dwStartTime == 0 || pin.dwDuration == 0) continue;
      // Through the output's lane, as the rules switch it: the lane then
      // knows the device holds "off", and the rule's next "on" goes out.
      if (GetMsCount() - pin.dwStartTime > pin.dwDuration) events->PostOutput(pin.dwPinID, false);
    }
  }
}
