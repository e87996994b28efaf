// A camera's PTZ presets, patrol groups and capabilities as the viewer
// keeps them, read from the body of a PTZGETPRESET reply.
#pragma once

#include <cstdint>

#include "base/MemStream.h"
#include "base/QvString_linux.h"

namespace clientkit {

class CPTZSettings {
 public:
  enum ECameraType { ECameraLiLin = 4, ECameraIPCamera = 100 };

  struct PatrolGroup {
    int32_t PresetPoint[32];
    int32_t PointCount;
    int32_t Period;
    int32_t PreTime;
    int32_t NextPoint;
    char Name[32];
  };
  struct PatrolOpt {
    int32_t bEnable;
    int32_t ActiveGroupIndex;
    int32_t EventTriggerGroupIndex;
    PatrolGroup Group[4];
  };
  static_assert(sizeof(PatrolGroup) == 176, "wire layout");
  static_assert(sizeof(PatrolOpt) == 716, "wire layout");

  struct UserDefinePreset {
    char sPresetName[32];
    int32_t iPresetNumber;
  };

  CPTZSettings();
  virtual ~CPTZSettings() = default;

  // Every field back to its value after construction but the COM port, the
  // preset names and the user presets.
  void Reset();
  // Reads the body the recorder writes; a field that does not fit keeps its
  // value, a string that does not fit reads empty.
  void SerializeFrom(::CMemInStream& in);

  int32_t m_bUTF8PresetName;
  int32_t m_bPTZEnable;
  int32_t m_bAutoPan;
  int32_t m_bModified;
  int32_t m_PanSpeed, m_TiltSpeed, m_ZoomSpeed, m_AutoPanSpeed;
  uint8_t m_bPresetSet[32];
  QvString m_PresetName[32];
  int32_t m_nMaxPresetNum;
  int32_t m_bSetPresetByIndex;
  uint8_t m_LiLinGroups;
  uint8_t m_PresetDwells[32];
  uint8_t m_PresetSpeeds[32];
  QvString m_szCom;
  uint8_t m_Address;
  int32_t m_eCameraType;
  int32_t m_ePTZActType;
  PatrolOpt m_Patrol;
  int32_t m_bIsLiLinPTZ;
  int32_t m_bSupportHome;
  int32_t m_bSupportMouseMove;
  UserDefinePreset m_aUserPreset[5];
};

class CPTZSettingsExt {
 public:
  virtual ~CPTZSettingsExt() = default;
  int32_t m_bAllowContinuePatrol = 1;
  int32_t m_bAllowPresetClearAll = 1;
  int32_t m_bUsingUTF8PresetName = 0;
  uint32_t m_dwPresetNameRule = 0;
  int32_t m_nPTZCapability = -1;
};

}  // namespace clientkit
