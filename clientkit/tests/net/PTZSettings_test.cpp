// The viewer's PTZ settings read back from bodies the recorder writes.
#include "clientkit/net/PTZSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/MemStream.h"
#include "clientkit/platform/PlatformSettings.h"
#include "core/PTZSettings.h"

namespace ck = clientkit;

namespace {

// A recorder record with every field of the body set to something other
// than its default.
::CPTZSettings Marked() {
  ::CPTZSettings s;
  s.m_nMaxPresetNum = 31;
  for (int i = 0; i < 32; ++i) {
    s.m_bPresetSet[i] = i % 3 == 0;
    s.m_PresetName[i] = i % 3 == 0 ? QvString(("P" + std::to_string(i)).c_str()) : QvString();
    s.m_PresetDwells[i] = static_cast<BYTE>(i + 1);
    s.m_PresetSpeeds[i] = static_cast<BYTE>(64 - i);
  }
  s.m_bSetPresetByIndex = 1;
  s.m_Patrol.bEnable = 1;
  s.m_Patrol.ActiveGroupIndex = 3;
  s.m_Patrol.EventTriggerGroupIndex = 1;
  for (int g = 0; g < 4; ++g) {
    for (int p = 0; p < 32; ++p) s.m_Patrol.Group[g].PresetPoint[p] = (g * 7 + p) % 32;
    s.m_Patrol.Group[g].PointCount = 10 + g;
    s.m_Patrol.Group[g].Period = 5 + g;
    s.m_Patrol.Group[g].NextPoint = g;
    std::snprintf(s.m_Patrol.Group[g].Name, 32, "Group %d", g);
  }
  s.m_bIsLiLinPTZ = 1;
  s.m_LiLinGroups = 0xA5;
  s.m_bSupportHome = 1;
  s.m_bSupportMouseMove = 1;
  s.m_bPTZEnable = 1;
  for (int k = 0; k < 5; ++k) {
    std::snprintf(s.m_aUserPreset[k].sPresetName, 32, "User %d", k);
    s.m_aUserPreset[k].iPresetNumber = 20 + k;
    s.m_aUserPreset[k].bPresetSet = true;
  }
  return s;
}

std::string Body(::CPTZSettings& s) {
  CMemOutStream out(1024);
  s.SerializeTo(out);
  return std::string(reinterpret_cast<const char*>(out.GetMemPtr()), out.GetMemSize());
}

void Read(ck::CPTZSettings& s, const std::string& body) {
  ::CMemInStream in;
  in.SetMemInput(reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()));
  s.SerializeFrom(in);
}

// The body of a recorder record whose preset 0 has the given name bytes.
std::string BodyNamed(const std::string& name) {
  ::CPTZSettings s;
  s.m_PresetName[0] = name;
  return Body(s);
}

}  // namespace

TEST(PTZSettings, ReadsWhatTheRecorderWritesFieldForField) {
  ::CPTZSettings rec = Marked();
  ck::CPTZSettings s;
  s.m_PanSpeed = 7;
  s.m_Address = 9;
  Read(s, Body(rec));
  EXPECT_EQ(s.m_nMaxPresetNum, 31);
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.m_bPresetSet[i], rec.m_bPresetSet[i] ? 1 : 0);
    EXPECT_EQ(s.m_PresetName[i], rec.m_PresetName[i]);
    EXPECT_EQ(s.m_PresetDwells[i], rec.m_PresetDwells[i]);
    EXPECT_EQ(s.m_PresetSpeeds[i], rec.m_PresetSpeeds[i]);
  }
  EXPECT_EQ(s.m_bSetPresetByIndex, 1);
  EXPECT_EQ(std::memcmp(&s.m_Patrol, &rec.m_Patrol, sizeof s.m_Patrol), 0);
  EXPECT_EQ(s.m_eCameraType, static_cast<int32_t>(rec.m_eCameraType));
  EXPECT_EQ(s.m_bIsLiLinPTZ, 1);
  EXPECT_EQ(s.m_LiLinGroups, 0xA5);
  EXPECT_EQ(s.m_bSupportHome, 1);
  EXPECT_EQ(s.m_bSupportMouseMove, 1);
  EXPECT_EQ(s.m_bPTZEnable, 1);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_STREQ(s.m_aUserPreset[k].sPresetName, rec.m_aUserPreset[k].sPresetName);
    EXPECT_EQ(s.m_aUserPreset[k].iPresetNumber, 20 + k);
  }
  // Not in the body: kept.
  EXPECT_EQ(s.m_PanSpeed, 7);
  EXPECT_EQ(s.m_Address, 9);
}

TEST(PTZSettings, BodyCutAfterThePatrolKeepsTheLaterFields) {
  ::CPTZSettings rec = Marked();
  const std::string body = Body(rec);
  // max preset, 32 presets (flag, length, name, dwell, speed), by-index flag, patrol.
  size_t cut = 4 + 4 + 716;
  for (int i = 0; i < 32; ++i) cut += 1 + 4 + rec.m_PresetName[i].size() + 2;
  ck::CPTZSettings s;
  s.m_eCameraType = 77;
  s.m_bSupportHome = 5;
  s.m_bPTZEnable = 6;
  std::snprintf(s.m_aUserPreset[2].sPresetName, 32, "Mine");
  Read(s, body.substr(0, cut));
  EXPECT_EQ(s.m_Patrol.Group[3].PointCount, 13);
  EXPECT_EQ(s.m_eCameraType, 77);
  EXPECT_EQ(s.m_bSupportHome, 5);
  EXPECT_EQ(s.m_bPTZEnable, 6);
  EXPECT_STREQ(s.m_aUserPreset[2].sPresetName, "Mine");
  EXPECT_EQ(s.m_aUserPreset[2].iPresetNumber, -1);
}

TEST(PTZSettings, PresetNamesByTheUtf8Flag) {
  struct Case {
    const char* name;
    int32_t utf8;
    std::string wire, read;
  } cases[] = {
      {"bytes without the flag", 0, "Tor \xFC", "Tor \xFC"},
      {"utf-8 with the flag, to the code page", 1, "Tor \xC3\xBC", "Tor \xFC"},
      {"invalid utf-8 with the flag", 1, "Tor \xFC", ""},
  };
  ck::PlatformSettings settings = ck::GetPlatformSettings();
  settings.ansiCodePage = 1252;
  ck::SetPlatformSettings(settings);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ck::CPTZSettings s;
    s.m_bUTF8PresetName = c.utf8;
    Read(s, BodyNamed(c.wire));
    EXPECT_EQ(s.m_PresetName[0], c.read);
  }
  ck::ResetPlatformSettings();
}

TEST(PTZSettings, LyingStringLengthReadsEmptyWithoutAllocating) {
  std::string body(4, '\0');
  body[0] = 3;
  body += '\1';                    // preset 0 set
  body += std::string(4, '\xFF');  // name length 2^32-1
  body += "abc";
  ck::CPTZSettings s;
  s.m_PresetName[0] = "old";
  Read(s, body);
  EXPECT_EQ(s.m_nMaxPresetNum, 3);
  EXPECT_EQ(s.m_bPresetSet[0], 1);
  EXPECT_EQ(s.m_PresetName[0], "");
}

TEST(PTZSettings, DefaultsAndReset) {
  ck::CPTZSettings s;
  EXPECT_EQ(s.m_PanSpeed, 3);
  EXPECT_EQ(s.m_AutoPanSpeed, 3);
  EXPECT_EQ(s.m_aUserPreset[4].iPresetNumber, -1);
  s.m_PresetName[1] = "keep";
  s.m_szCom = "ttyS0";
  s.m_bPTZEnable = 1;
  s.m_Patrol.bEnable = 1;
  s.Reset();
  EXPECT_EQ(s.m_bPTZEnable, 0);
  EXPECT_EQ(s.m_Patrol.bEnable, 0);
  EXPECT_EQ(s.m_PresetName[1], "keep");
  EXPECT_EQ(s.m_szCom, "ttyS0");
  ck::CPTZSettingsExt ext;
  EXPECT_EQ(ext.m_bAllowContinuePatrol, 1);
  EXPECT_EQ(ext.m_bAllowPresetClearAll, 1);
  EXPECT_EQ(ext.m_nPTZCapability, -1);
}
