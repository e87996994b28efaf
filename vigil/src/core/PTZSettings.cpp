#include "core/PTZSettings.h"

#include <cstring>

#include "base/MemStream.h"

CPTZSettings::PatrolGroup::PatrolGroup() : PresetPoint{}, PointCount(0), Period(0), PreTime(0), NextPoint(0), Name{} {}

int CPTZSettings::PatrolGroup::PresetAt(int p) const {
  if (p < 0 || p >= kMaxPatrolPoint || p >= PointCount) return -1;
  return PresetPoint[p];
}

CPTZSettings::PatrolOpt::PatrolOpt() : bEnable(FALSE), ActiveGroupIndex(0), EventTriggerGroupIndex(-1) {}

CPTZSettings::PatrolGroup* CPTZSettings::PatrolOpt::GetGroup(int g) {
  return g >= 0 && g < kMaxPatrolGroup ? &Group[g] : nullptr;
}

const CPTZSettings::PatrolGroup* CPTZSettings::PatrolOpt::GetGroup(int g) const {
  return g >= 0 && g < kMaxPatrolGroup ? &Group[g] : nullptr;
}

int CPTZSettings::PatrolOpt::Normalize() {
  int fixed = 0;
  auto fix = [&fixed](int32_t& field, int32_t value) {
    if (field != value) {
      field = value;
      ++fixed;
    }
  };
  if (ActiveGroupIndex < 0 || ActiveGroupIndex >= kMaxPatrolGroup) fix(ActiveGroupIndex, 0);
  if (EventTriggerGroupIndex < -1 || EventTriggerGroupIndex >= kMaxPatrolGroup) fix(EventTriggerGroupIndex, -1);
  for (PatrolGroup& g : Group) {
    if (g.PointCount < 0) fix(g.PointCount, 0);
    if (g.PointCount > kMaxPatrolPoint) fix(g.PointCount, kMaxPatrolPoint);
    if (g.NextPoint < 0 || (g.NextPoint > 0 && g.NextPoint >= g.PointCount)) fix(g.NextPoint, 0);
    if (g.Name[sizeof(g.Name) - 1] != '\0') {
      g.Name[sizeof(g.Name) - 1] = '\0';
      ++fixed;
    }
  }
  return fixed;
}

CPTZSettings::UserDefinePreset::UserDefinePreset() {
  // The image goes on the wire whole: its padding bytes must not carry
  // stale memory.
  memset(static_cast<void*>(this), 0, sizeof(*this));
  iPresetNumber = -1;
  bPresetSet = false;
}

CPTZSettings::CPTZSettings() { Reset(); }

CPTZSettings::~CPTZSettings() = default;

void CPTZSettings::Reset() {
  m_bPTZEnable = FALSE;
  m_bAutoPan = FALSE;
  m_bModified = FALSE;
  m_PanSpeed = m_TiltSpeed = m_ZoomSpeed = m_AutoPanSpeed = 3;
  for (int i = 0; i < kMaxPreset; ++i) {
    m_bPresetSet[i] = false;
    m_PresetDwells[i] = 0;
    m_PresetSpeeds[i] = 0;
  }
  m_nMaxPresetNum = 0;
  m_bSetPresetByIndex = FALSE;
  m_LiLinGroups = 0;
  m_Address = 0;
  m_eCameraType = ECameraIPCamera;
  m_ePTZActType = EPTZActNone;
  // The whole record, so the event-trigger group reads 0 here, not -1.
  memset(static_cast<void*>(&m_Patrol), 0, sizeof(m_Patrol));
  m_bIsLiLinPTZ = FALSE;
  m_bSupportHome = FALSE;
  m_bSupportMouseMove = FALSE;
}

void CPTZSettings::SerializeTo(CMemOutStream& out) {
  out.Put<int>(m_nMaxPresetNum);
  for (int i = 0; i < kMaxPreset; ++i) {
    out.Put<bool>(m_bPresetSet[i]);
    out.PutString(m_PresetName[i]);
    out.Put<unsigned char>(m_PresetDwells[i]);
    out.Put<unsigned char>(m_PresetSpeeds[i]);
  }
  out.Put<int>(m_bSetPresetByIndex);
  out.Put<PatrolOpt>(m_Patrol);
  out.Put<ECameraType>(m_eCameraType);
  out.Put<int>(m_bIsLiLinPTZ);
  out.Put<unsigned char>(m_LiLinGroups);
  out.Put<int>(m_bSupportHome);
  out.Put<int>(m_bSupportMouseMove);
  out.Put<int>(m_bPTZEnable);
  for (const UserDefinePreset& p : m_aUserPreset) out.Put<UserDefinePreset>(p);
}

void CPTZSettings::SerializeFrom(CMemInStream& in) {
  // Each Get leaves its target alone when the body is too short.
  in.Get<int>(m_nMaxPresetNum);
  for (int i = 0; i < kMaxPreset; ++i) {
    // A bool holding anything but 0 or 1 is undefined: take the byte.
    unsigned char set = 0;
    if (in.Get<unsigned char>(set)) m_bPresetSet[i] = set != 0;
    in.GetString(m_PresetName[i]);
    in.Get<unsigned char>(m_PresetDwells[i]);
    in.Get<unsigned char>(m_PresetSpeeds[i]);
  }
  in.Get<int>(m_bSetPresetByIndex);
  PatrolOpt patrol;
  if (in.Get<PatrolOpt>(patrol)) {
    patrol.Normalize();
    m_Patrol = patrol;
  }
  in.Get<ECameraType>(m_eCameraType);
  in.Get<int>(m_bIsLiLinPTZ);
  in.Get<unsigned char>(m_LiLinGroups);
  in.Get<int>(m_bSupportHome);
  in.Get<int>(m_bSupportMouseMove);
  in.Get<int>(m_bPTZEnable);
  for (UserDefinePreset& p : m_aUserPreset) {
    unsigned char image[sizeof(UserDefinePreset)];
    if (!in.Get<char>(reinterpret_cast<char*>(image), sizeof(image))) break;
    memcpy(p.sPresetName, image, sizeof(p.sPresetName));
    p.sPresetName[sizeof(p.sPresetName) - 1] = '\0';
    memcpy(&p.iPresetNumber, image + offsetof(UserDefinePreset, iPresetNumber), sizeof(p.iPresetNumber));
    p.bPresetSet = image[offsetof(UserDefinePreset, bPresetSet)] != 0;
  }
}

CPTZSettingsExt::CPTZSettingsExt()
    : m_bAllowContinuePatrol(TRUE),
      m_bAllowPresetClearAll(TRUE),
      m_bUsingUTF8PresetName(FALSE),
      m_dwPresetNameRule(qvPresetNameRuleNone) {}

CPTZSettingsExt::~CPTZSettingsExt() = default;
