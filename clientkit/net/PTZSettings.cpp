#include "clientkit/net/PTZSettings.h"

#include <cstring>
#include <string>

#include "clientkit/platform/CodePage.h"

namespace clientkit {

CPTZSettings::CPTZSettings() {
  for (UserDefinePreset& p : m_aUserPreset) {
    std::memset(p.sPresetName, 0, sizeof p.sPresetName);
    p.iPresetNumber = -1;
  }
  Reset();
}

void CPTZSettings::Reset() {
  m_bUTF8PresetName = 0;
  m_bPTZEnable = 0;
  m_bAutoPan = 0;
  m_bModified = 0;
  m_PanSpeed = m_TiltSpeed = m_ZoomSpeed = m_AutoPanSpeed = 3;
  std::memset(m_bPresetSet, 0, sizeof m_bPresetSet);
  m_nMaxPresetNum = 0;
  m_bSetPresetByIndex = 0;
  m_LiLinGroups = 0;
  std::memset(m_PresetDwells, 0, sizeof m_PresetDwells);
  std::memset(m_PresetSpeeds, 0, sizeof m_PresetSpeeds);
  m_Address = 0;
  m_eCameraType = 0;
  m_ePTZActType = 0;
  std::memset(&m_Patrol, 0, sizeof m_Patrol);
  m_bIsLiLinPTZ = 0;
  m_bSupportHome = 0;
  m_bSupportMouseMove = 0;
}

void CPTZSettings::SerializeFrom(::CMemInStream& in) {
  in.Get(m_nMaxPresetNum);
  for (int i = 0; i < 32; ++i) {
    in.Get(m_bPresetSet[i]);
    QvString name;
    if (in.GetString(name) && m_bUTF8PresetName == 1) {
      std::string s = name;
      Utf8ToAnsi(s);
      name = s;
    }
    m_PresetName[i] = name;
    in.Get(m_PresetDwells[i]);
    in.Get(m_PresetSpeeds[i]);
  }
  in.Get(m_bSetPresetByIndex);
  in.Get(m_Patrol);
  in.Get(m_eCameraType);
  in.Get(m_bIsLiLinPTZ);
  in.Get(m_LiLinGroups);
  in.Get(m_bSupportHome);
  in.Get(m_bSupportMouseMove);
  in.Get(m_bPTZEnable);
  for (UserDefinePreset& p : m_aUserPreset) {
    uint8_t rec[40];
    if (!in.Get(rec, static_cast<int>(sizeof rec))) continue;
    std::memcpy(p.sPresetName, rec, 32);
    p.sPresetName[31] = '\0';
    std::memcpy(&p.iPresetNumber, rec + 32, 4);
  }
}

}  // namespace clientkit
