#include "core/PTZSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/MemStream.h"

namespace {

// Offsets in the body of a settings object whose preset names are empty.
constexpr size_t kSetByIndexAt = 4 + 32 * 7;
constexpr size_t kPatrolAt = kSetByIndexAt + 4;
constexpr size_t kCameraTypeAt = kPatrolAt + 716;
constexpr size_t kLiLinGroupsAt = kCameraTypeAt + 8;
constexpr size_t kPTZEnableAt = kLiLinGroupsAt + 9;
constexpr size_t kUserPresetsAt = kPTZEnableAt + 4;

std::vector<BYTE> Body(CPTZSettings& s) {
  CMemOutStream out(1024);
  s.SerializeTo(out);
  return std::vector<BYTE>(out.GetMemPtr(), out.GetMemPtr() + out.GetMemSize());
}

int32_t IntAt(const std::vector<BYTE>& b, size_t at) {
  int32_t v;
  memcpy(&v, &b[at], 4);
  return v;
}

TEST(PTZSettings, ConstructedDefaults) {
  CPTZSettings s;
  EXPECT_EQ(s.m_eCameraType, CPTZSettings::ECameraIPCamera);
  EXPECT_EQ(s.m_eCameraType, 100);
  EXPECT_EQ(s.m_PanSpeed + s.m_TiltSpeed + s.m_ZoomSpeed + s.m_AutoPanSpeed, 12);
  EXPECT_EQ(s.m_ePTZActType, CPTZSettings::EPTZActNone);
  EXPECT_EQ(s.m_Patrol.EventTriggerGroupIndex, 0);  // the whole record zeroed
  for (const auto& p : s.m_aUserPreset) {
    EXPECT_EQ(p.iPresetNumber, -1);
    EXPECT_FALSE(p.bPresetSet);
  }
  CPTZSettings::PatrolOpt opt;
  EXPECT_EQ(opt.EventTriggerGroupIndex, -1);
  EXPECT_EQ(opt.ActiveGroupIndex, 0);
  EXPECT_FALSE(opt.bEnable);
  CPTZSettingsExt ext;
  EXPECT_TRUE(ext.m_bAllowContinuePatrol);
  EXPECT_TRUE(ext.m_bAllowPresetClearAll);
  EXPECT_FALSE(ext.m_bUsingUTF8PresetName);
  EXPECT_EQ(ext.m_dwPresetNameRule, 0u);
  EXPECT_EQ(CPTZSettingsExt::qvPresetNameRuleNotAllowSameName, 2);
  EXPECT_EQ(CPTZSettings::EPTZActDownRight, 12);
  EXPECT_EQ(CPTZSettings::ECameraSamsung, 5);
}

TEST(PTZSettings, ResetKeepsNamesPortAndUserPresets) {
  CPTZSettings s;
  s.m_PresetName[3] = "Gate";
  s.m_szCom = "/dev/ttyS0";
  strcpy(s.m_aUserPreset[1].sPresetName, "mine");
  s.m_bPresetSet[3] = true;
  s.m_PanSpeed = 9;
  s.m_Patrol.EventTriggerGroupIndex = -1;
  s.m_eCameraType = CPTZSettings::ECameraPelcoD;
  s.Reset();
  EXPECT_EQ(s.m_PresetName[3], "Gate");
  EXPECT_EQ(s.m_szCom, "/dev/ttyS0");
  EXPECT_STREQ(s.m_aUserPreset[1].sPresetName, "mine");
  EXPECT_FALSE(s.m_bPresetSet[3]);
  EXPECT_EQ(s.m_PanSpeed, 3);
  EXPECT_EQ(s.m_Patrol.EventTriggerGroupIndex, 0);
  EXPECT_EQ(s.m_eCameraType, CPTZSettings::ECameraIPCamera);
}

TEST(PTZSettings, BodyOfAConstructedObject) {
  CPTZSettings s;
  std::vector<BYTE> b = Body(s);
  ASSERT_EQ(b.size(), 1169u);
  EXPECT_EQ(IntAt(b, kCameraTypeAt), 100);
  for (size_t i = kPatrolAt; i < kPatrolAt + 716; ++i) ASSERT_EQ(b[i], 0) << i;
  // The user presets travel as their 40-byte images: number -1, flag 0.
  EXPECT_EQ(IntAt(b, kUserPresetsAt + 32), -1);
  EXPECT_EQ(b[kUserPresetsAt + 36], 0);
  EXPECT_EQ(IntAt(b, kUserPresetsAt + 4 * 40 + 32), -1);
}

TEST(PTZSettings, PresetNamesAddTheirLength) {
  CPTZSettings s;
  s.m_nMaxPresetNum = 16;
  s.m_bPresetSet[0] = true;
  s.m_PresetName[0] = "Door1";
  s.m_PresetDwells[0] = 7;
  s.m_PresetSpeeds[0] = 9;
  s.m_PresetName[31] = "x";
  std::vector<BYTE> b = Body(s);
  ASSERT_EQ(b.size(), 1169u + 5 + 1);
  EXPECT_EQ(IntAt(b, 0), 16);
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(IntAt(b, 5), 5);
  EXPECT_EQ(std::string(b.begin() + 9, b.begin() + 14), "Door1");
  EXPECT_EQ(b[14], 7);  // dwell follows at once: no terminator
  EXPECT_EQ(b[15], 9);
  EXPECT_EQ(b[16], 0);  // preset 1's set flag
}

TEST(PTZSettings, BodyRoundTrip) {
  CPTZSettings s;
  s.m_nMaxPresetNum = 32;
  for (int i = 0; i < 32; i += 3) {
    s.m_bPresetSet[i] = true;
    s.m_PresetName[i].Format("P%02d", i);
    s.m_PresetDwells[i] = static_cast<BYTE>(i);
    s.m_PresetSpeeds[i] = static_cast<BYTE>(100 + i);
  }
  s.m_bSetPresetByIndex = TRUE;
  s.m_Patrol.bEnable = TRUE;
  s.m_Patrol.ActiveGroupIndex = 2;
  s.m_Patrol.EventTriggerGroupIndex = -1;
  s.m_Patrol.Group[2].PointCount = 3;
  s.m_Patrol.Group[2].PresetPoint[2] = 17;
  strcpy(s.m_Patrol.Group[2].Name, "Lobby");
  s.m_eCameraType = CPTZSettings::ECameraLiLin;
  s.m_bIsLiLinPTZ = TRUE;
  s.m_LiLinGroups = 5;
  s.m_bSupportHome = TRUE;
  s.m_bSupportMouseMove = TRUE;
  s.m_bPTZEnable = TRUE;
  strcpy(s.m_aUserPreset[4].sPresetName, "Home");
  s.m_aUserPreset[4].iPresetNumber = 12;
  s.m_aUserPreset[4].bPresetSet = true;
  std::vector<BYTE> b = Body(s);

  CMemInStream in;
  in.SetMemInput(b.data(), static_cast<DWORD>(b.size()));
  CPTZSettings r;
  r.SerializeFrom(in);
  EXPECT_EQ(r.m_nMaxPresetNum, 32);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(r.m_bPresetSet[i], s.m_bPresetSet[i]) << i;
    EXPECT_EQ(r.m_PresetName[i], s.m_PresetName[i]) << i;
    EXPECT_EQ(r.m_PresetDwells[i], s.m_PresetDwells[i]) << i;
    EXPECT_EQ(r.m_PresetSpeeds[i], s.m_PresetSpeeds[i]) << i;
  }
  EXPECT_TRUE(r.m_bSetPresetByIndex);
  EXPECT_EQ(memcmp(&r.m_Patrol, &s.m_Patrol, sizeof(s.m_Patrol)), 0);
  EXPECT_EQ(r.m_eCameraType, CPTZSettings::ECameraLiLin);
  EXPECT_TRUE(r.m_bIsLiLinPTZ);
  EXPECT_EQ(r.m_LiLinGroups, 5);
  EXPECT_TRUE(r.m_bSupportHome && r.m_bSupportMouseMove && r.m_bPTZEnable);
  EXPECT_STREQ(r.m_aUserPreset[4].sPresetName, "Home");
  EXPECT_EQ(r.m_aUserPreset[4].iPresetNumber, 12);
  EXPECT_TRUE(r.m_aUserPreset[4].bPresetSet);
}

TEST(PTZSettings, ShortBodyLeavesTheRest) {
  CPTZSettings s;
  s.m_bPTZEnable = TRUE;
  s.m_eCameraType = CPTZSettings::ECameraPelcoP;
  std::vector<BYTE> b = Body(s);
  CMemInStream in;
  in.SetMemInput(b.data(), static_cast<DWORD>(kCameraTypeAt + 4 + 2));  // cut inside m_bIsLiLinPTZ
  CPTZSettings r;
  r.m_bIsLiLinPTZ = 77;
  r.m_bPTZEnable = 55;
  strcpy(r.m_aUserPreset[0].sPresetName, "kept");
  r.SerializeFrom(in);
  EXPECT_EQ(r.m_eCameraType, CPTZSettings::ECameraPelcoP);
  EXPECT_EQ(r.m_bIsLiLinPTZ, 77);
  EXPECT_EQ(r.m_bPTZEnable, 55);
  EXPECT_STREQ(r.m_aUserPreset[0].sPresetName, "kept");
}

// A peer's body with impossible values: flags are taken as booleans, patrol
// indexes are brought into range, names are terminated.
TEST(PTZSettings, HostileBodyIsTamed) {
  CPTZSettings s;
  std::vector<BYTE> b = Body(s);
  b[4] = 2;  // preset 0's set flag
  int32_t active = 9, trigger = -7, count = 1000, next = 99;
  memcpy(&b[kPatrolAt + 4], &active, 4);
  memcpy(&b[kPatrolAt + 8], &trigger, 4);
  memcpy(&b[kPatrolAt + 12 + 128], &count, 4);
  memcpy(&b[kPatrolAt + 12 + 140], &next, 4);
  memset(&b[kPatrolAt + 12 + 144], 'N', 32);
  memset(&b[kUserPresetsAt], 'U', 32);
  b[kUserPresetsAt + 36] = 0xFF;
  CMemInStream in;
  in.SetMemInput(b.data(), static_cast<DWORD>(b.size()));
  CPTZSettings r;
  r.SerializeFrom(in);
  EXPECT_TRUE(r.m_bPresetSet[0]);
  EXPECT_EQ(r.m_Patrol.ActiveGroupIndex, 0);
  EXPECT_EQ(r.m_Patrol.EventTriggerGroupIndex, -1);
  EXPECT_EQ(r.m_Patrol.Group[0].PointCount, 32);
  EXPECT_EQ(r.m_Patrol.Group[0].NextPoint, 0);
  EXPECT_EQ(strlen(r.m_Patrol.Group[0].Name), 31u);
  EXPECT_EQ(strlen(r.m_aUserPreset[0].sPresetName), 31u);
  EXPECT_TRUE(r.m_aUserPreset[0].bPresetSet);
}

TEST(PatrolOpt, NormalizeAndSafeAccess) {
  CPTZSettings::PatrolOpt o;
  EXPECT_EQ(o.Normalize(), 0);
  o.ActiveGroupIndex = 4;
  o.EventTriggerGroupIndex = 3;  // in range
  o.Group[1].PointCount = -2;
  o.Group[2].PointCount = 5;
  o.Group[2].NextPoint = 5;
  o.Group[3].PointCount = 33;
  o.Group[3].NextPoint = 31;  // a used point after clamping
  EXPECT_EQ(o.Normalize(), 4);
  EXPECT_EQ(o.ActiveGroupIndex, 0);
  EXPECT_EQ(o.EventTriggerGroupIndex, 3);
  EXPECT_EQ(o.Group[1].PointCount, 0);
  EXPECT_EQ(o.Group[2].NextPoint, 0);
  EXPECT_EQ(o.Group[3].PointCount, 32);
  EXPECT_EQ(o.Group[3].NextPoint, 31);

  EXPECT_EQ(o.GetGroup(-1), nullptr);
  EXPECT_EQ(o.GetGroup(4), nullptr);
  ASSERT_NE(o.GetGroup(3), nullptr);
  CPTZSettings::PatrolGroup& g = *o.GetGroup(2);
  g.PresetPoint[4] = 8;
  g.PresetPoint[5] = 9;
  EXPECT_EQ(g.PresetAt(4), 8);
  EXPECT_EQ(g.PresetAt(5), -1);  // beyond the used points
  EXPECT_EQ(g.PresetAt(-1), -1);
  EXPECT_EQ(g.PresetAt(32), -1);
}

}  // namespace
