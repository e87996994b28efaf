// The viewer methods about inputs, outputs and PTZ over QVSP: the refusals
// of every viewer method in one table, the fixed I/O replies, the PTZ
// commands as the replay driver sees them, the PTZ settings replies and the
// patrol setup.
#include <gtest/gtest.h>

#include <chrono>

#include <string>
#include <vector>

#include "base/MemStream.h"
#include "core/PTZSettings.h"
#include "base/QvAssert.h"
#include "servers/ViewerFixture.h"

namespace livetest {
namespace {

typedef std::vector<std::string> Calls_t;

TEST_F(ViewerTest, EveryMethodRefusesWithItsProtocolWord) {
  const DWORD viewer = Login("viewer");
  const DWORD noptz = Login("noptz");
  const DWORD cam3 = Login("cam3");
  const DWORD gone = Login("gone");
  DeleteGone();
  const DWORD unknown = 12345;
  const std::string v1 = "QVSP/1.0", v2 = "QVSP/2.0";
  const std::string live0 = "qvsp://127.0.0.1/live#0", live0v2 = "qvsp://127.0.0.1/live#10000_Original";
  const std::string any = "qvsp://127.0.0.1/";
  const std::string patrolCam0 = "Camera-ID: 10000\r\nContent-Length: 12\r\n";
  const std::string upload = "DeleteFile: 0\r\nFile-Name: a.jpg\r\nContent-Length: 3\r\n";
  struct Case {
    const char* name;
    std::string request;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"QUERYIODEV 1.0, no session", Req("QUERYIODEV", any, v1, unknown), Error(v1)},
      {"QUERYIODEV 1.0, account gone", Req("QUERYIODEV", any, v1, gone), Error(v1)},
      {"QUERYIODEV 2.0, no session", Req("QUERYIODEV", any, v2, unknown), Error(v2)},
      {"QUERYIODEV 2.0, account gone answers 1.0", Req("QUERYIODEV", any, v2, gone), Error(v1)},
      {"QUERYINPUT, no session", Req("QUERYINPUT", any, v1, unknown), Error(v1)},
      {"FORCEOUTPUT, account gone", Req("FORCEOUTPUT", any, v1, gone), Error(v1)},
      {"QUERYPINSTATE, no session", Req("QUERYPINSTATE", any, v1, 0), Error(v1)},
      {"PTZCONTROL 1.0, no session", Req("PTZCONTROL", live0, v1, unknown, "Control: Home\r\n"), Error(v1)},
      {"PTZCONTROL 2.0, no session", Req("PTZCONTROL", live0v2, v2, unknown, "Control: Home\r\n"), Error(v2)},
      {"PTZCONTROL 2.0, account gone", Req("PTZCONTROL", live0v2, v2, gone, "Control: Home\r\n"), Error(v2)},
      {"PTZCONTROL 1.0, no PTZ right", Req("PTZCONTROL", live0, v1, noptz, "Control: Home\r\n"), Error(v1)},
      {"PTZCONTROL 2.0, camera not in the live rights", Req("PTZCONTROL", live0v2, v2, cam3, "Control: Home\r\n"),
       Error(v2)},
      {"PTZCONTROL without live#", Req("PTZCONTROL", "qvsp://127.0.0.1/file#0", v2, viewer, "Control: Home\r\n"),
       Error(v2)},
      {"PTZCONTROL without a slash", Req("PTZCONTROL", "live#0", v1, viewer, "Control: Home\r\n"), Error(v1)},
      {"JOYSTICKPTZCONTROL 2.0, no PTZ right", Req("JOYSTICKPTZCONTROL", live0v2, v2, noptz, "x: 5\r\n"), Error(v2)},
      {"JOYSTICKPTZCONTROL 1.0, camera not in the live rights", Req("JOYSTICKPTZCONTROL", live0, v1, cam3, "x: 5\r\n"),
       Error(v1)},
      {"PTZGETPRESET 2.0, no session", Req("PTZGETPRESET", live0v2, v2, unknown), Error(v2)},
      {"PTZGETPRESET 1.0, account gone", Req("PTZGETPRESET", live0, v1, gone), Error(v1)},
      {"PTZGETPRESET 1.0, camera not in the live rights", Req("PTZGETPRESET", live0, v1, cam3), Error(v1)},
      {"PTZGETPTZINFO, no session", Req("PTZGETPTZINFO", live0v2, v2, unknown), Error(v2)},
      {"PTZGETPTZINFO, camera not in the live rights", Req("PTZGETPTZINFO", live0v2, v2, cam3), Error(v2)},
      {"SETPATROLSETTING, no session", Req("SETPATROLSETTING", any, v2, unknown, patrolCam0), Error(v1)},
      {"SETPATROLSETTING, account gone", Req("SETPATROLSETTING", any, v2, gone, patrolCam0), Error(v1)},
      {"SETPATROLSETTING, no PTZ right", Req("SETPATROLSETTING", any, v2, noptz, patrolCam0), Error(v1)},
      {"SETPATROLSETTING, camera not in the live rights", Req("SETPATROLSETTING", any, v2, cam3, patrolCam0),
       Error(v1)},
      {"SETPATROLSETTING, body over 64 KiB",
       Req("SETPATROLSETTING", any, v2, viewer, "Camera-ID: 10000\r\nContent-Length: 65537\r\n"), Error(v1)},
      {"EMAPGETVERSION, no session", Req("EMAPGETVERSION", any, v1, unknown), Error(v1)},
      {"EMAPGETFILE, account gone", Req("EMAPGETFILE", any, v1, gone, "EMap-FileName: EMap.ini\r\n"), Error(v1)},
      {"EMAPSETFILE, no e-map edit right", Req("EMAPSETFILE", any, v1, noptz, upload), Error(v1)},
      {"EMAPSETFILE, account gone", Req("EMAPSETFILE", any, v1, gone, upload), Error(v1)},
      {"GETTOLMOEMAP, no session", Req("GETTOLMOEMAP", any, v1, unknown), Error(v1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.reply, Request(c.request + (c.request.find("SETPATROL") == 0 ? "bEnable: 1\r\n" : "")).raw);
  }
  // Nothing reached a camera, nothing was stored.
  EXPECT_EQ(Calls_t{}, Calls(0));
  CPTZSettings::PatrolOpt patrol;
  ASSERT_TRUE(m_monitor->GetPatrolOpt(0, patrol));
  EXPECT_FALSE(patrol.bEnable);
  EXPECT_FALSE(vigiltest::FileExists(m_work + "/EMap/a.jpg"));
}

TEST_F(ViewerTest, InputOutputRepliesAreFixed) {
  const DWORD s = Login("viewer");
  const std::string any = "qvsp://127.0.0.1/";
  EXPECT_EQ(
      "QVSP/1.0 200 OK\r\nCSeq: 7\r\nDevice-Count: 0\r\nDevice-Name: \r\nPin-Number: \r\nPin-Name: \r\n"
      "Device-ID: \r\nModule-ID: \r\nPin-DO-Access: \r\n\r\n",
      Request(Req("QUERYIODEV", any, "QVSP/1.0", s)).raw);
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\nDeviceCount: 0\r\n\r\n", Request(Req("QUERYIODEV", any, "QVSP/2.0", s)).raw);
  for (const char* method : {"QUERYINPUT", "FORCEOUTPUT", "QUERYPINSTATE"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(Error("QVSP/1.0"), Request(Req(method, any, "QVSP/1.0", s, "Pin: 0\r\nState: 1\r\n")).raw);
    EXPECT_EQ(Error("QVSP/2.0"), Request(Req(method, any, "QVSP/2.0", s)).raw);
  }
  // FORCEOUTPUT switches nothing.
  EXPECT_EQ(Calls_t{}, Calls(0));
  EXPECT_EQ(Calls_t{}, Calls(3));
}

TEST_F(ViewerTest, PTZCommandsReachTheDriver) {
  const DWORD s = Login("viewer");
  struct Case {
    std::string control;
    Calls_t calls;
  };
  const std::vector<Case> cases = {
      {"PanLeft", {"PanLeft"}},
      {"PanRight", {"PanRight"}},
      {"TiltUp", {"TiltUp"}},
      {"TiltDown", {"TiltDown"}},
      {"UpRight", {"UpRight"}},
      {"UpLeft", {"UpLeft"}},
      {"DownLeft", {"DownLeft"}},
      {"DownRight", {"DownRight"}},
      {"ZoomTele", {"ZoomTele"}},
      {"ZoomWide", {"ZoomWide"}},
      {"ZoomStop", {"ZoomStop"}},
      {"TiltStop", {"TiltStop"}},
      {"PanStop", {"PanStop"}},
      {"TiltPanStop", {"TiltPanStop"}},
      {"FocusNear", {"FocusNear"}},
      {"FocusFar", {"FocusFar"}},
      {"FocusStop", {"FocusStop"}},
      {"AutoFocus", {"AutoFocus"}},
      {"Home", {"Home"}},
      {"Home ", {}},
      {"Move 10 -20", {"Move 10 -20"}},
      {"MoveTo 1 2", {}},
      {"Move 1", {}},
      {"AreaZoom 5 6 2.5", {"AreaZoom 5 6 2"}},
      {"AreaZoom 5 6", {}},
      {"PresetGo 3", {"GoToPreset 3"}},
      {"PresetGo 258", {"GoToPreset 2"}},
      {"PresetGo", {}},
      {"PresetClear 4", {"ClearPreset 4"}},
      {"PresetSet 300 Door", {"SetPreset 44 \"Door\""}},
      {"PresetSet 7", {"SetPreset 7 \"\""}},
      {"PresetSet 2   Front gate ", {"SetPreset 2 \"Front gate \""}},
      {"PresetSet 123456789 Long", {"SetPreset 135 \"Long\""}},  // "1234567" % 256
      {"PresetSet", {}},
      {"Zoom", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.control + "\"");
    QvspReply r =
        Request(Req("PTZCONTROL", "qvsp://127.0.0.1/live#0", "QVSP/1.0", s, "Control: " + c.control + "\r\n"));
    EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n", r.raw);
    EXPECT_EQ(c.calls, Calls(0));
  }
}

TEST_F(ViewerTest, PTZAddressingAndPatrolSwitch) {
  const DWORD s = Login("viewer");
  const std::string home = "Control: Home\r\n";
  // 2.0 ids: the channel is the id modulo 10000.
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\n\r\n",
            Request(Req("PTZCONTROL", "qvsp://127.0.0.1/live#10003_Original", "QVSP/2.0", s, home)).raw);
  EXPECT_EQ(Calls_t{"Home"}, Calls(3));
  // An id that does not parse names no camera and still gets 200.
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\n\r\n",
            Request(Req("PTZCONTROL", "qvsp://127.0.0.1/live#x_Original", "QVSP/2.0", s, home)).raw);
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n",
            Request(Req("PTZCONTROL", "qvsp://127.0.0.1/live#", "QVSP/1.0", s, home)).raw);
  EXPECT_EQ(Calls_t{}, Calls(0));
  EXPECT_EQ(Calls_t{}, Calls(3));
  // "cam3" steers its own camera.
  const DWORD c3 = Login("cam3");
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n",
            Request(Req("PTZCONTROL", "qvsp://127.0.0.1/live#3", "QVSP/1.0", c3, home)).raw);
  EXPECT_EQ(Calls_t{"Home"}, Calls(3));

  // Patrol on and off reach the driver's options.
  CPTZSettings::PatrolOpt patrol;
  Request(Req("PTZCONTROL", "qvsp://127.0.0.1/live#0", "QVSP/1.0", s, "Control: Patrol 1\r\n"));
  ASSERT_TRUE(m_monitor->GetPatrolOpt(0, patrol));
  EXPECT_TRUE(patrol.bEnable);
  Request(Req("PTZCONTROL", "qvsp://127.0.0.1/live#0", "QVSP/1.0", s, "Control: Patrol 0\r\n"));
  ASSERT_TRUE(m_monitor->GetPatrolOpt(0, patrol));
  EXPECT_FALSE(patrol.bEnable);
}

TEST_F(ViewerTest, JoystickPassesItsAxes) {
  const DWORD s = Login("viewer");
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\n\r\n",
            Request(Req("JOYSTICKPTZCONTROL", "qvsp://127.0.0.1/live#10000_Original", "QVSP/2.0", s,
                        "x: -5\r\ny: -5\r\nz: 0\r\n"))
                .raw);
  EXPECT_EQ(Calls_t{"DownLeft"}, Calls(0));
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n",
            Request(Req("JOYSTICKPTZCONTROL", "qvsp://127.0.0.1/live#3", "QVSP/1.0", s, "z: 1\r\n")).raw);
  EXPECT_EQ(Calls_t{"ZoomTele"}, Calls(3));
}

// The reply head of PTZGETPRESET and the settings that follow it.
TEST_F(ViewerTest, PresetReplyCarriesTheSerialisedSettings) {
  const DWORD s = Login("noptz");  // reading needs no PTZ right
  const DWORD v = Login("viewer");
  Request(Req("PTZCONTROL", "qvsp://127.0.0.1/live#0", "QVSP/1.0", v, "Control: PresetSet 2 Gate\r\n"));
  Calls(0);

  CPTZSettings expected;
  CPTZSettingsExt ext;
  for (int i = 0; i < CPTZSettings::kMaxPreset; ++i) {
    expected.m_PresetDwells[i] = 5;
    expected.m_PresetSpeeds[i] = 3;
  }
  ASSERT_TRUE(m_monitor->GetPTZSettings(0, expected, ext));
  expected.m_eCameraType = CPTZSettings::ECameraIPCamera;
  expected.m_bPTZEnable = TRUE;
  ASSERT_TRUE(m_monitor->GetPatrolOpt(0, expected.m_Patrol));
  CMemOutStream out(1024);
  expected.SerializeTo(out);
  const std::string body(reinterpret_cast<const char*>(out.GetMemPtr()), out.GetMemSize());
  EXPECT_EQ(8, expected.m_nMaxPresetNum);
  EXPECT_EQ("Gate", std::string(expected.m_PresetName[2]));

  for (const char* version : {"QVSP/1.0", "QVSP/2.0"}) {
    SCOPED_TRACE(version);
    const std::string uri =
        std::string(version) == "QVSP/1.0" ? "qvsp://127.0.0.1/live#0" : "qvsp://127.0.0.1/live#10000_x";
    QvspReply r = Request(Req("PTZGETPRESET", uri, version, s));
    ASSERT_EQ(200, r.code);
    const std::string head = std::string(version) +
                             " 200 OK\r\nCSeq: 7\r\nCamera-ContinusPatrol:enable\r\nPreset-ClearAllSuooprt:enable\r\n"
                             "UsingUTF8PresetName:0\r\nPresetNameRule:0\r\nPTZCapability: " +
                             std::to_string(qvPTZEnable | qvPTZPreset) +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    EXPECT_EQ(head + body, r.raw);
  }
  // No camera: the defaults, capability 0.
  QvspReply none = Request(Req("PTZGETPRESET", "qvsp://127.0.0.1/live#5", "QVSP/1.0", s));
  ASSERT_EQ(200, none.code);
  EXPECT_EQ("0", none.Header("PTZCapability"));
  CMemInStream in;
  ASSERT_FALSE(none.body.empty());
  CPTZSettings back;
  in.SetMemInput(reinterpret_cast<const BYTE*>(none.body.data()), static_cast<DWORD>(none.body.size()));
  back.SerializeFrom(in);
  EXPECT_EQ(0, back.m_nMaxPresetNum);
  EXPECT_EQ(CPTZSettings::ECameraIPCamera, back.m_eCameraType);
  EXPECT_TRUE(back.m_bPTZEnable);
  EXPECT_EQ(-1, back.m_Patrol.EventTriggerGroupIndex);
}

TEST_F(ViewerTest, PTZInfoText) {
  const DWORD s = Login("noptz");
  CPTZSettings::PatrolOpt patrol;
  patrol.bEnable = TRUE;
  patrol.ActiveGroupIndex = 1;
  patrol.Group[1].PresetPoint[0] = 4;
  patrol.Group[1].PresetPoint[1] = 6;
  patrol.Group[1].PointCount = 2;
  patrol.Group[1].Period = 9;
  snprintf(patrol.Group[1].Name, sizeof(patrol.Group[1].Name), "Night");
  m_monitor->SetPatrolOpt(0, patrol);
  m_monitor->SetPreset(0, 1, "Door");

  std::string want =
      "QVSP/2.0 200 OK\r\nCSeq: 7\r\nCamera-ContinusPatrol:enable\r\nPreset-ClearAllSuooprt:enable\r\n"
      "PTZCapability: " +
      std::to_string(qvPTZEnable | qvPTZPreset) + "\r\nMaxPresetNumber: 8\r\n";
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    want += "PresetSet_" + n + ": " + (i == 1 ? "true" : "false") + "\r\nPresetName_" + n + ": " +
            (i == 1 ? "Door" : "") + "\r\nPresetDwells_" + n + ": \x05\r\nPresetSpeeds_" + n + ": \x03\r\n";
  }
  want +=
      "SetPresetByIndex: 1\r\nPatrolEnabled: 1\r\nPatrolActiveGroupIndex: 1\r\nPatrolEventTriggerGroupIndex: -1\r\n"
      "MaxPatrolGroupNum: 4\r\n";
  for (int g = 0; g < 4; ++g) {
    const std::string n = std::to_string(g);
    want += "MaxPatrolPointNum: 32\r\n";
    for (int j = 0; j < 32; ++j) {
      want += "PatrolPresetPoint_" + n + "_" + std::to_string(j) + ": " +
              std::to_string(patrol.Group[g].PresetPoint[j]) + "\r\n";
    }
    want += "PatrolPointCount_" + n + ": " + (g == 1 ? "2" : "0") + "\r\nPatrolPeriod_" + n + ": " +
            (g == 1 ? "9" : "0") + "\r\nPatrolPreTime_" + n + ": 0\r\nPatrolNextPoint_" + n + ": 0\r\nPatrolName_" + n +
            ": " + (g == 1 ? "Night" : "") + "\r\n";
  }
  want +=
      "CameraType: 100\r\nIsLiLinPTZ: 0\r\nLiLinGroups:  \r\nSupportHome: 1\r\nSupportMouseMove: 1\r\nPTZEnable: 1\r\n"
      "MaxUserDefinePresetNum: 10\r\n";
  for (int k = 0; k < 10; ++k) {
    const std::string n = std::to_string(k);
    want += "UserPresetName_" + n + ": \r\nUserPresetNumber_" + n + ": -1\r\nUserPresetSet_" + n + ": false\r\n";
  }
  want += "\r\n";
  // The reply has no Content-Length: read everything until the close.
  CQvspClient c(m_port);
  c.Send(Req("PTZGETPTZINFO", "qvsp://127.0.0.1/live#10000_Original", "QVSP/2.0", s));
  std::string got;
  EXPECT_TRUE(c.WaitClosed(5000, &got));
  EXPECT_EQ(want, got);
  size_t count = 0;
  for (size_t at = got.find("MaxPatrolPointNum: 32\r\n"); at != std::string::npos;
       at = got.find("MaxPatrolPointNum: 32\r\n", at + 1))
    ++count;
  EXPECT_EQ(4u, count);
}

TEST_F(ViewerTest, PatrolSettingUpload) {
  const DWORD s = Login("viewer");
  auto upload = [&](const std::string& body) {
    return Request(Req("SETPATROLSETTING", "qvsp://127.0.0.1/", "QVSP/2.0", s,
                       "Camera-ID: 10000\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
                   body)
        .raw;
  };
  std::string body =
      "bEnable: 1\r\nActiveGroupIndex: 2\r\nEventTriggerGroupIndex: 3\r\nMaxPatrolGroup: 6\r\n"
      "MaxPatrolPoint: 2\r\n";
  const std::string names[6] = {"G0", std::string(32, 'n'), "Night shift; gate 2", "G3", "G4", "G5"};
  for (int g = 0; g < 6; ++g) {
    char group[16];
    snprintf(group, sizeof(group), "Group%03d", g);
    const std::string p = group;
    body += p + "_PstPt000: " + std::to_string(10 + g) + "\r\n" + p + "_PstPt001: " + std::to_string(20 + g) + "\r\n" +
            p + "_PointCount: 2\r\n" + p + "_Period: " + std::to_string(30 + g) + "\r\n" + p + "_PreTime: 0\r\n" + p +
            "_NextPoint: 1\r\n" + p + "_Name: " + names[g] + "\r\n";
  }
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\n\r\n", upload(body));
  CPTZSettings::PatrolOpt got;
  ASSERT_TRUE(m_monitor->GetPatrolOpt(0, got));
  EXPECT_TRUE(got.bEnable);
  EXPECT_EQ(2, got.ActiveGroupIndex);
  EXPECT_EQ(3, got.EventTriggerGroupIndex);
  for (int g = 0; g < 4; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(10 + g, got.Group[g].PresetPoint[0]);
    EXPECT_EQ(20 + g, got.Group[g].PresetPoint[1]);
    EXPECT_EQ(0, got.Group[g].PresetPoint[2]);
    EXPECT_EQ(2, got.Group[g].PointCount);
    EXPECT_EQ(30 + g, got.Group[g].Period);
    EXPECT_EQ(1, got.Group[g].NextPoint);
  }
  // A 32-character name is not stored.
  EXPECT_STREQ("G0", got.Group[0].Name);
  EXPECT_STREQ("", got.Group[1].Name);
  EXPECT_STREQ("Night shift; gate 2", got.Group[2].Name) << "the whole line, blanks and all";
  EXPECT_STREQ("G3", got.Group[3].Name);

  // A body without "EventTriggerGroupIndex:" leaves -1; fresh options each time.
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\n\r\n", upload("bEnable: 0\r\n"));
  ASSERT_TRUE(m_monitor->GetPatrolOpt(0, got));
  EXPECT_FALSE(got.bEnable);
  EXPECT_EQ(-1, got.EventTriggerGroupIndex);
  EXPECT_EQ(0, got.Group[0].PointCount);

  // No body: 200 and nothing changes.
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\n\r\n",
            Request(Req("SETPATROLSETTING", "qvsp://127.0.0.1/", "QVSP/2.0", s, "Camera-ID: 10000\r\n")).raw);
}

// Counts from the viewer are clamped to the groups and points that exist
// before any loop: the largest ones are answered at once, at the cost of a
// bounded number of assertion lines.
TEST_F(ViewerTest, PatrolCountsAreClampedBeforeAnyLoop) {
  const DWORD s = Login("viewer");
  const std::string body =
      "bEnable: 1\r\nActiveGroupIndex: 0\r\nEventTriggerGroupIndex: 0\r\n"
      "MaxPatrolGroup: 2147483647\r\nMaxPatrolPoint: 2147483647\r\n";
  const size_t before = vigiltest::ReadFile(QvAssertLogPath()).size();
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\n\r\n",
            Request(Req("SETPATROLSETTING", "qvsp://127.0.0.1/", "QVSP/2.0", s,
                        "Camera-ID: 10000\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
                        body,
                    3000)
                .raw);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2000));
  EXPECT_LT(vigiltest::ReadFile(QvAssertLogPath()).size() - before, 64u * 1024);
}

}  // namespace
}  // namespace livetest
