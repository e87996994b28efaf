// CPTZBasket: a complete copy of one camera's PTZ settings that the patrol
// dialog edits. The viewer fills it from the camera's record, runs the
// dialog on it and sends back the patrol options it holds after OK.
//
// A plain value: copied whole, no toolkit.
#pragma once

#include <string>

#include "clientkit/net/PTZSettings.h"

namespace vistel {

class CPTZBasket {
 public:
  using PatrolOpt = clientkit::CPTZSettings::PatrolOpt;
  using PatrolGroup = clientkit::CPTZSettings::PatrolGroup;
  using UserDefinePreset = clientkit::CPTZSettings::UserDefinePreset;

  CPTZBasket();
  CPTZBasket(const CPTZBasket& other) = default;
  CPTZBasket& operator=(const CPTZBasket& other) = default;
  virtual ~CPTZBasket() = default;

  // The camera's values; fields the record lacks keep the basket's.
  void FromSettings(const clientkit::CPTZSettings& s);

  BOOL m_bPTZEnable = 0;
  BOOL m_bAutoPan = 0;
  BOOL m_bModified = 0;
  int m_PanSpeed = 3;
  int m_TiltSpeed = 3;
  int m_ZoomSpeed = 3;
  int m_AutoPanSpeed = 2;
  bool m_bPresetSet[32] = {};
  std::string m_PresetName[32];  // the ANSI code page, as the camera record keeps them
  BYTE m_LiLinGroups = 1;
  BYTE m_PresetDwells[32];
  BYTE m_PresetSpeeds[32];
  std::string m_szCom = "COM1";
  int m_Address = 0;
  int m_nMode = 1;  // copied, not used by the dialogs
  int m_nBaudRate = 2400;
  int m_eCameraType = 0;
  int m_nFurther = 0;  // copied, not used by the dialogs
  PatrolOpt m_Patrol;
  BOOL m_bIsLiLinPTZ = 0;
  UserDefinePreset m_aUserPreset[5];
};

}  // namespace vistel
