/*
 * Gives a basket its starting values and overwrites them from a camera's settings record. The
 * constructor fills the patrol and the arrays that have no member initialiser.
 */
#include "Vistel/viewer/PTZBasket.h"

#include <cstring>

#include "Vistel/model/ModelText.h"

namespace vistel {

CPTZBasket::CPTZBasket() {
  const std::string pattern = ModelString(34063, "Preset %02d");
  for (int i = 0; i < 32; ++i) m_PresetName[i] = FormatNumbers(pattern, {i + 1});
  // memset works on bytes, so each element becomes 5 only because BYTE is one byte wide.
  std::memset(m_PresetDwells, 5, sizeof m_PresetDwells);
  std::memset(m_PresetSpeeds, 3, sizeof m_PresetSpeeds);
  std::memset(&m_Patrol, 0, sizeof m_Patrol);
  // The memset left 0, which is the first group's index; -1 means that no group is active.
  m_Patrol.ActiveGroupIndex = -1;
  m_Patrol.EventTriggerGroupIndex = -1;
  for (PatrolGroup& g : m_Patrol.Group) g.Period = 5;
  std::memset(m_aUserPreset, 0, sizeof m_aUserPreset);
}

// m_nMode, m_nBaudRate and m_nFurther are not touched.
void CPTZBasket::FromSettings(const clientkit::CPTZSettings& s) {
  m_bPTZEnable = s.m_bPTZEnable;
  m_bAutoPan = s.m_bAutoPan;
  m_bModified = s.m_bModified;
  m_PanSpeed = s.m_PanSpeed;
  m_TiltSpeed = s.m_TiltSpeed;
  m_ZoomSpeed = s.m_ZoomSpeed;
  m_AutoPanSpeed = s.m_AutoPanSpeed;
  for (int i = 0; i < 32; ++i) {
    m_bPresetSet[i] = s.m_bPresetSet[i] != 0;
    m_PresetName[i] = s.m_PresetName[i];
    m_PresetDwells[i] = s.m_PresetDwells[i];
    m_PresetSpeeds[i] = s.m_PresetSpeeds[i];
  }
  m_LiLinGroups = s.m_LiLinGroups;
  m_szCom = s.m_szCom;
  m_Address = s.m_Address;
  m_eCameraType = s.m_eCameraType;
  m_Patrol = s.m_Patrol;
  m_bIsLiLinPTZ = s.m_bIsLiLinPTZ;
  std::memcpy(m_aUserPreset, s.m_aUserPreset, sizeof m_aUserPreset);
}

}  // namespace vistel
