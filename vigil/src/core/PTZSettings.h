// PTZ settings of one camera and its patrol setup.
//
// CPTZSettings: what the live-view client needs to draw a camera's PTZ panel
// (presets, patrol, home and mouse-move support, serial PTZ fields). The live
// server fills one per reply and sends SerializeTo's bytes as the body of
// its PTZ settings reply; this class owns that layout (see SerializeTo).
// CPTZSettings::PatrolOpt: up to four patrol groups of up to 32 preset
// points; every driver keeps one, the monitor's patrol timer runs it, and it
// is stored per channel in the patrol file "PatrolOpt%03d.xml" in the
// settings folder.
// CPTZSettingsExt: four flags of a camera's PTZ dialect, sent as header
// lines of the same reply.
//
// No locks: an object is used by one thread at a time; callers serialise the
// use of one channel's options and patrol file (the monitor's channel lock).
#pragma once

#include <cstddef>

#include "base/QvString_linux.h"
#include "base/Types.h"

class CMemOutStream;
class CMemInStream;

class CPTZSettings {
 public:
  enum ECameraType : int32_t {
    ECameraInvalide = 0,
    ECameraPelcoD = 1,
    ECameraPelcoP = 2,
    ECameraDynaColor = 3,
    ECameraLiLin = 4,
    ECameraSamsung = 5,
    ECameraLast = 6,
    ECameraIPCamera = 100  // every network camera
  };

  enum EPTZActType : int32_t {
    EPTZActNone = 0,
    EPTZActPanRight = 1,
    EPTZActPanLeft = 2,
    EPTZActTiltUp = 3,
    EPTZActTiltDown = 4,
    EPTZActZoomTele = 5,
    EPTZActZoomWide = 6,
    EPTZActFocusFar = 7,
    EPTZActFocusNear = 8,
    EPTZActUpRight = 9,
    EPTZActUpLeft = 10,
    EPTZActDownLeft = 11,
    EPTZActDownRight = 12,
    EPTZActLast = 13
  };

  static constexpr int kMaxPreset = 32;
  static constexpr int kMaxPatrolGroup = 4;
  static constexpr int kMaxPatrolPoint = 32;
  static constexpr int kUserPresetCount = 5;

  // One patrol group: its points are visited in order, Period seconds each.
  // Copied byte for byte into memory streams and drivers (wire layout).
  struct PatrolGroup {
    PatrolGroup();
    // The preset number of point p, or -1 when p is not a used point
    // (outside 0..PointCount-1 or 0..31).
    int PresetAt(int p) const;

    int32_t PresetPoint[kMaxPatrolPoint];
    int32_t PointCount;  // points used; 0 = group empty
    int32_t Period;      // seconds at a point
    DWORD PreTime;       // last move, seconds since 1970-01-01 UTC
    int32_t NextPoint;   // index of the point to visit next
    char Name[32];       // NUL-terminated
  };

  // The patrol setup of one channel (wire layout).
  struct PatrolOpt {
    // Four empty groups, patrol off, group 0 active, no event-trigger group.
    PatrolOpt();
    // Group g, or null outside 0-3.
    PatrolGroup* GetGroup(int g);
    const PatrolGroup* GetGroup(int g) const;
    // Brings every index into range so that none can address outside its
    // array: an active group outside 0-3 becomes 0, an event-trigger group
    // outside -1..3 becomes -1, point counts are clamped to 0-32, a next
    // point that is not a used point becomes 0, names are terminated.
    // Returns how many fields it changed.
    int Normalize();

    BOOL bEnable;
    int32_t ActiveGroupIndex;        // 0-3
    int32_t EventTriggerGroupIndex;  // -1 = none
    PatrolGroup Group[kMaxPatrolGroup];
  };

  // A user-defined preset (wire layout; the 3 bytes after bPresetSet are
  // padding).
  struct UserDefinePreset {
    UserDefinePreset();
    char sPresetName[32];
    int32_t iPresetNumber;  // -1 = none
    bool bPresetSet;
  };

  CPTZSettings();
  virtual ~CPTZSettings();

  // Back to the defaults; preset names, m_szCom and the user presets stay.
  void Reset();

  // The live protocol's PTZ body, little-endian, strings as a 32-bit byte
  // count and the bytes: m_nMaxPresetNum; per preset i = 0..31 its set flag
  // (1 byte), name (string), dwell (1), speed (1); m_bSetPresetByIndex; the
  // 716-byte PatrolOpt; m_eCameraType; m_bIsLiLinPTZ; m_LiLinGroups (1);
  // m_bSupportHome; m_bSupportMouseMove; m_bPTZEnable; the five 40-byte user
  // presets. 1169 bytes plus the lengths of the preset names.
  void SerializeTo(CMemOutStream& out);
  // Reads the same layout; each item is taken only when enough bytes
  // remain, otherwise that member keeps its value. The patrol options read
  // are normalised.
  void SerializeFrom(CMemInStream& in);

  // Loads the channel's patrol file into stPatrolGroup. FALSE, options
  // untouched, when there is no file. When the file belongs to another host
  // or model index the options become all zero and the result is FALSE. A
  // file that cannot be parsed gives TRUE with the options untouched.
  // Otherwise the values found are taken, the options normalised, TRUE.
  static BOOL GetPatrolGroupSettingFromXML(PatrolOpt& stPatrolGroup, int iChannelIndex, const char* sHostIP,
                                           int iModelIndex);
  // Rewrites the channel's patrol file as a whole (a temporary file renamed
  // over it) and asks for the configuration backup.
  static void FlushPatrolGroupSettingToXML(PatrolOpt stPatrolGroup, int iChannelIndex, const char* sHostIP,
                                           int iModelIndex);

  BOOL m_bPTZEnable;
  BOOL m_bAutoPan;
  BOOL m_bModified;
  int32_t m_PanSpeed;
  int32_t m_TiltSpeed;
  int32_t m_ZoomSpeed;
  int32_t m_AutoPanSpeed;
  bool m_bPresetSet[kMaxPreset];
  QvString m_PresetName[kMaxPreset];
  int32_t m_nMaxPresetNum;
  BOOL m_bSetPresetByIndex;
  BYTE m_LiLinGroups;
  BYTE m_PresetDwells[kMaxPreset];
  BYTE m_PresetSpeeds[kMaxPreset];
  QvString m_szCom;  // serial port of a serial PTZ
  BYTE m_Address;    // device address on that line
  ECameraType m_eCameraType;
  EPTZActType m_ePTZActType;
  PatrolOpt m_Patrol;
  BOOL m_bIsLiLinPTZ;
  BOOL m_bSupportHome;
  BOOL m_bSupportMouseMove;
  UserDefinePreset m_aUserPreset[kUserPresetCount];
};

static_assert(sizeof(CPTZSettings::PatrolGroup) == 176, "PatrolGroup layout");
static_assert(offsetof(CPTZSettings::PatrolGroup, PointCount) == 128, "PatrolGroup layout");
static_assert(offsetof(CPTZSettings::PatrolGroup, PreTime) == 136, "PatrolGroup layout");
static_assert(offsetof(CPTZSettings::PatrolGroup, NextPoint) == 140, "PatrolGroup layout");
static_assert(offsetof(CPTZSettings::PatrolGroup, Name) == 144, "PatrolGroup layout");
static_assert(sizeof(CPTZSettings::PatrolOpt) == 716, "PatrolOpt layout");
static_assert(offsetof(CPTZSettings::PatrolOpt, EventTriggerGroupIndex) == 8, "PatrolOpt layout");
static_assert(offsetof(CPTZSettings::PatrolOpt, Group) == 12, "PatrolOpt layout");
static_assert(sizeof(CPTZSettings::UserDefinePreset) == 40, "UserDefinePreset layout");
static_assert(offsetof(CPTZSettings::UserDefinePreset, iPresetNumber) == 32, "UserDefinePreset layout");
static_assert(offsetof(CPTZSettings::UserDefinePreset, bPresetSet) == 36, "UserDefinePreset layout");
static_assert(sizeof(bool) == 1, "preset flags travel as one byte");

// Further PTZ dialect flags of a camera.
class CPTZSettingsExt {
 public:
  enum { qvPresetNameRuleNone = 0, qvPresetNameRuleUsingUTF8 = 1, qvPresetNameRuleNotAllowSameName = 2 };

  // Continue-patrol and clear-all allowed, no UTF-8 names, no name rule.
  CPTZSettingsExt();
  virtual ~CPTZSettingsExt();

  BOOL m_bAllowContinuePatrol;
  BOOL m_bAllowPresetClearAll;
  BOOL m_bUsingUTF8PresetName;
  DWORD m_dwPresetNameRule;
};
