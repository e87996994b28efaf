// The control requests of the QVSP client against a scripted peer: what
// goes out byte for byte and how replies, good and bad, are read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/MemStream.h"
#include "clientkit/net/QVSPClient.h"
#include "clientkit/platform/UserFolders.h"
#include "core/PTZSettings.h"
#include "support/ClientTestRoot.h"
#include "support/ScriptedQvspPeer.h"

namespace ck = clientkit;
using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;

namespace {

ck::SQvspClientSettings FastSettings() { return clienttest::FastQvspSettings(); }

const std::string kOk1 = QvspReplyHead("QVSP/1.0 200 OK", {});
const std::string kOk2 = QvspReplyHead("QVSP/2.0 200 OK", {});
const char* kUrl = "qvsp://127.0.0.1/";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// One client on a fresh peer; the requests it sent.
struct Rig {
  CScriptedQvspPeer peer;
  ck::CQVSPClient client;
  Rig() {
    client.SetPort(peer.Port());
    client.SetSettings(FastSettings());
  }
  std::vector<clienttest::RecordedRequest> Sent(size_t n = 1) { return peer.Wait(n); }
};

// A recorder-written PTZ body with a few marked fields.
std::string RecorderPtzBody(bool utf8Names) {
  ::CPTZSettings s;
  s.m_nMaxPresetNum = 17;
  s.m_bPresetSet[3] = true;
  s.m_PresetName[3] = utf8Names ? "Tor \xC3\xBC" : "Gate";
  s.m_PresetDwells[3] = 9;
  s.m_PresetSpeeds[3] = 4;
  s.m_bSetPresetByIndex = 1;
  s.m_Patrol.bEnable = 1;
  s.m_Patrol.EventTriggerGroupIndex = 2;
  s.m_Patrol.Group[1].PresetPoint[5] = 11;
  s.m_Patrol.Group[1].PointCount = 6;
  std::snprintf(s.m_Patrol.Group[1].Name, 32, "Night");
  s.m_bIsLiLinPTZ = 1;
  s.m_LiLinGroups = 0x5A;
  s.m_bSupportHome = 1;
  s.m_bSupportMouseMove = 1;
  s.m_bPTZEnable = 1;
  std::snprintf(s.m_aUserPreset[4].sPresetName, 32, "Five");
  s.m_aUserPreset[4].iPresetNumber = 28;
  s.m_aUserPreset[4].bPresetSet = true;
  CMemOutStream out(1024);
  s.SerializeTo(out);
  return std::string(reinterpret_cast<const char*>(out.GetMemPtr()), out.GetMemSize());
}

}  // namespace

// Every head-only request: the bytes that go out, and the reply's result.
TEST(QvspCommands, RequestTable) {
  struct Case {
    const char* name;
    std::function<bool(ck::CQVSPClient&)> call;
    std::string reply;
    std::string sent;
    bool result;
  } cases[] = {
      {"PTZControl", [](ck::CQVSPClient& c) { return c.PTZControl(kUrl, "ZoomIn", 5); }, kOk1,
       "PTZCONTROL qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nControl: ZoomIn\r\n\r\n", true},
      {"PTZControl2", [](ck::CQVSPClient& c) { return c.PTZControl2(kUrl, "Stop", 5); }, kOk2,
       "PTZCONTROL qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nControl: Stop\r\n\r\n", true},
      {"PTZControl2 answered in 1.0", [](ck::CQVSPClient& c) { return c.PTZControl2(kUrl, "Stop", 5); }, kOk1,
       "PTZCONTROL qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nControl: Stop\r\n\r\n", false},
      {"JoystickPTZControl", [](ck::CQVSPClient& c) { return c.JoystickPTZControl(kUrl, 5, -3, 4, 0); }, kOk1,
       "JOYSTICKPTZCONTROL qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nx: -3\r\ny: 4\r\nz: "
       "0\r\n\r\n",
       true},
      {"JoystickPTZControl2", [](ck::CQVSPClient& c) { return c.JoystickPTZControl2(kUrl, 5, 1, 2, 3); }, kOk2,
       "JOYSTICKPTZCONTROL qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nx: 1\r\ny: 2\r\nz: 3\r\n\r\n",
       true},
      {"ForceOutput on", [](ck::CQVSPClient& c) { return c.ForceOutput(kUrl, 5, "IOBox", 2, true, 7); }, kOk1,
       "FORCEOUTPUT qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nDevice-Name: IOBox\r\n"
       "Output-Pin: 2\r\nOutput-Status: 1\r\nModule-ID: 7\r\n\r\n",
       true},
      {"ForceOutput refused", [](ck::CQVSPClient& c) { return c.ForceOutput(kUrl, 5, "IOBox", 0, false, 7); },
       QvspReplyHead("QVSP/1.0 403 Forbidden", {}),
       "FORCEOUTPUT qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nDevice-Name: IOBox\r\n"
       "Output-Pin: 0\r\nOutput-Status: 0\r\nModule-ID: 7\r\n\r\n",
       false},
      {"SetManualRecord", [](ck::CQVSPClient& c) { return c.SetManualRecord(kUrl, 5, 3, 1); }, kOk1,
       "SETMRECORD qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nChannel: 3\r\nEnable: 1\r\n\r\n",
       true},
      {"SetEMapFile delete", [](ck::CQVSPClient& c) { return c.SetEMapFile(kUrl, 5, "dir\\floor 1.jpg", 0); }, kOk1,
       "EMAPSETFILE qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nDeleteFile: 1\r\n"
       "File-Name: dir\\floor 1.jpg\r\nContent-Length: 0\r\n\r\n",
       true},
      {"GetEMapVersion",
       [](ck::CQVSPClient& c) {
         int v = 0;
         return c.GetEMapVersion(kUrl, 5, v) && v == 12;
       },
       QvspReplyHead("QVSP/1.0 200 OK", {"EMap-Version: 12"}),
       "EMAPGETVERSION qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n\r\n", true},
      {"QueryPinState",
       [](ck::CQVSPClient& c) {
         DWORD in = 0, out = 0, ie = 0, oe = 0;
         return c.QueryPinState(kUrl, 5, "IOBox", in, out, ie, oe, 2) && in == 5 && out == 2 && ie == 15 && oe == 3;
       },
       QvspReplyHead("QVSP/1.0 200 OK",
                     {"Input-Status: 5", "Output-Status: 2", "Input-Enable: 15", "Output-Enable: 3"}),
       "QUERYPINSTATE qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nDevice-Name: IOBox\r\n"
       "Module-ID: 2\r\n\r\n",
       true},
      {"QueryIODev",
       [](ck::CQVSPClient& c) {
         int n = 0;
         QvString name, pins, pinNames, access, ids, modules;
         return c.QueryIODev(kUrl, 5, n, name, pins, pinNames, access, ids, modules) && n == 1 && name == "Box" &&
                pins == "4:2" && access == "01" && modules == "3";
       },
       QvspReplyHead("QVSP/1.0 200 OK",
                     {"Device-Count: 1", "Device-Name: Box", "Pin-Number: 4:2", "Pin-Name: a:b:c:d:e:f",
                      "Pin-DO-Access: 01", "Device-ID: 1:2", "Module-ID: 3"}),
       "QUERYIODEV qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n\r\n", true},
      {"QueryIODev no devices",
       [](ck::CQVSPClient& c) {
         int n = 0;
         QvString a, b, d, e, f, g;
         return c.QueryIODev(kUrl, 5, n, a, b, d, e, f, g);
       },
       QvspReplyHead("QVSP/1.0 200 OK", {"Device-Count: 0"}),
       "QUERYIODEV qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n\r\n", false},
      {"QueryIODev2",
       [](ck::CQVSPClient& c) {
         QvString reply;
         return c.QueryIODev2(kUrl, 5, reply) && reply.find("DeviceName_0: Box") != std::string::npos;
       },
       QvspReplyHead("QVSP/2.0 200 OK", {"DeviceCount: 1", "DeviceName_0: Box"}),
       "QUERYIODEV qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n\r\n", true},
      {"QueryIODev2 count 2^31",
       [](ck::CQVSPClient& c) {
         QvString reply;
         return c.QueryIODev2(kUrl, 5, reply);
       },
       QvspReplyHead("QVSP/2.0 200 OK", {"DeviceCount: 2147483647"}),
       "QUERYIODEV qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n\r\n", false},
      {"GetProfiles",
       [](ck::CQVSPClient& c) {
         QvString text;
         return c.GetProfiles(kUrl, 5, text) && text == "Device-Count: 0\r\n";
       },
       QvspReplyHead("QVSP/2.0 200 OK", {"Content-Length: 17"}) + "Device-Count: 0\r\n",
       "GETPROFILES qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n\r\n", true},
      {"GetProfiles body past the cap",
       [](ck::CQVSPClient& c) {
         QvString text;
         return c.GetProfiles(kUrl, 5, text);
       },
       QvspReplyHead("QVSP/2.0 200 OK", {"Content-Length: 8192001"}),
       "GETPROFILES qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n\r\n", false},
      {"GetProfiles body stalls",
       [](ck::CQVSPClient& c) {
         QvString text;
         return c.GetProfiles(kUrl, 5, text);
       },
       QvspReplyHead("QVSP/2.0 200 OK", {"Content-Length: 50"}) + "Device",
       "GETPROFILES qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n\r\n", false},
      {"QueryPosSetting none",
       [](ck::CQVSPClient& c) {
         std::vector<ck::EPOS_Setting> list(2);
         DWORD next = 0;
         return c.QueryPosSetting(kUrl, 5, list, next, 0) && list.empty() && next == 3;
       },
       QvspReplyHead("QVSP/2.0 200 OK", {"Next-PosID: 3", "Pos-Count: 0", "Content-Length: 0"}),
       "QUERYPOSSETTING qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n\r\n"
       "Want-DeletedPos: 0\r\n\r\nQVSP/2.0 200 OK\r\nCSeq: 1\r\n\r\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.peer.Push(c.reply);
    EXPECT_EQ(c.call(rig.client), c.result);
    auto reqs = rig.Sent();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].bytes, c.sent);
  }
}

TEST(QvspCommands, PatrolSettingSendsFourGroupsOfThirtyTwoPoints) {
  Rig rig;
  rig.peer.Push(kOk2);
  ck::CPTZSettings::PatrolOpt patrol{};
  patrol.bEnable = 1;
  patrol.ActiveGroupIndex = 2;
  patrol.EventTriggerGroupIndex = -1;
  patrol.Group[2].PresetPoint[31] = 9;
  patrol.Group[2].PointCount = 32;
  patrol.Group[2].Period = 5;
  std::snprintf(patrol.Group[2].Name, 32, "Yard");
  ASSERT_TRUE(rig.client.SetPatrolSetting(kUrl, 5, 77, patrol));
  const std::string sent = rig.Sent()[0].bytes;
  const size_t end = sent.find("\r\n\r\n") + 4;
  const std::string head = sent.substr(0, end), body = sent.substr(end);
  EXPECT_EQ(head,
            "SETPATROLSETTING qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nCamera-ID: 77\r\n"
            "Content-Length:" +
                std::to_string(body.size()) + "\r\n\r\n");
  const std::string opening =
      "bEnable: 1\r\nActiveGroupIndex: 2\r\nEventTriggerGroupIndex: -1\r\nMaxPatrolGroup: 4\r\nMaxPatrolPoint: 32\r\n";
  EXPECT_EQ(body.substr(0, opening.size()), opening);
  size_t points = 0;
  for (size_t p = body.find("_PstPt"); p != std::string::npos; p = body.find("_PstPt", p + 1)) ++points;
  EXPECT_EQ(points, 128u);
  EXPECT_NE(body.find("\r\nGroup000_PstPt000: 0\r\n"), std::string::npos);
  EXPECT_NE(body.find("\r\nGroup002_PstPt031: 9\r\nGroup002_PointCount: 32\r\nGroup002_Period: 5\r\n"
                      "Group002_PreTime: 0\r\nGroup002_NextPoint: 0\r\nGroup002_Name: Yard\r\n"),
            std::string::npos);
  EXPECT_EQ(body.substr(body.size() - 4), "\r\n\r\n");
}

TEST(QvspCommands, PosSettingChainsBlocksByTheirLengths) {
  Rig rig;
  rig.peer.Push(kOk2);
  ck::EPOS_Setting pos;
  pos.PosId = 4;
  pos.Status = "OK";
  pos.Name = "Till 1";
  pos.IP = "10.0.0.9";
  pos.Port = 4001;
  pos.bActive = 1;
  pos.vAssociation.resize(2);
  pos.vAssociation[0].CameraId = 11;
  pos.vAssociation[1].CameraId = 12;
  pos.vAssociation[1].bUseDefault = 0;
  pos.vAssociation[1].top = 100;
  pos.vAssociation[1].right = 900;
  ASSERT_TRUE(rig.client.SetPosSetting(kUrl, 5, {pos}));
  const std::string sent = rig.Sent()[0].bytes;
  // The head announces the first block; each block's trailer the next one.
  size_t at = sent.find("\r\n\r\n") + 4;
  const std::string head = sent.substr(0, at);
  EXPECT_NE(head.find("SETPOSSETTING qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\nPos-Count: 1\r\n"),
            std::string::npos);
  int length = 0;
  ASSERT_EQ(std::sscanf(head.c_str() + head.find("Content-Length:"), "Content-Length:%d", &length), 1);
  std::vector<std::string> blocks;
  while (length > 0) {
    ASSERT_LE(at + length, sent.size());
    blocks.push_back(sent.substr(at, static_cast<size_t>(length)));
    at += static_cast<size_t>(length);
    ASSERT_EQ(
        std::sscanf(blocks.back().c_str() + blocks.back().rfind("Content-Length: "), "Content-Length: %d", &length), 1);
  }
  EXPECT_EQ(at, sent.size());
  ASSERT_EQ(blocks.size(), 3u);
  const std::string opening = "PosId: 4\r\nStatus: OK\r\nName: Till 1\r\nIP: 10.0.0.9\r\nPort: 4001\r\n";
  EXPECT_EQ(blocks[0].substr(0, opening.size()), opening);
  EXPECT_NE(blocks[0].find("\r\nAssociation-Count: 2\r\nContent-Length: "), std::string::npos);
  EXPECT_EQ(blocks[2],
            "CameraId: 12\r\nbUseDefault: 0\r\nTop: 100\r\nBottom: 0\r\nLeft: 0\r\nRight: 900\r\n"
            "Content-Length: 0\r\n\r\n");
  // Nothing to send: no request.
  ck::CQVSPClient idle;
  EXPECT_FALSE(idle.SetPosSetting(kUrl, 5, {}));
}

TEST(QvspCommands, QueryPosSettingReadsTheChain) {
  const std::string assoc1 = "CameraId: 11\r\nbUseDefault: 1\r\nTop: 0\r\nBottom: 0\r\nLeft: 0\r\nRight: 0\r\n";
  const std::string assoc2 =
      "CameraId: 12\r\nbUseDefault: 0\r\nTop: 5\r\nBottom: 6\r\nLeft: 7\r\nRight: 8\r\n"
      "Content-Length: 0\r\n\r\n";
  const std::string a1 = assoc1 + "Content-Length: " + std::to_string(assoc2.size()) + "\r\n\r\n";
  // The second record has no association count: its own trailer still
  // announces the third.
  const std::string pos3 = "PosId: 9\r\nStatus: OK\r\nName: Till 3\r\nContent-Length: 0\r\n\r\n";
  const std::string pos2 =
      "PosId: 8\r\nStatus: Deleted\r\nName: Old till\r\nContent-Length: " + std::to_string(pos3.size()) + "\r\n\r\n";
  const std::string pos1 =
      "PosId: 4\r\nStatus: OK\r\nName: Till 1\r\nIP: 10.0.0.9\r\nPort: 4001\r\nbActive: 1\r\n"
      "SerialBoxType: Box A\r\nBaudrate: 9600\r\nAssociation-Count: 2\r\nContent-Length: " +
      std::to_string(a1.size()) + "\r\n\r\n";
  Rig rig;
  // After the second association the length left is that of the next record.
  const std::string a2 =
      assoc2.substr(0, assoc2.find("Content-Length")) + "Content-Length: " + std::to_string(pos2.size()) + "\r\n\r\n";
  rig.peer.Push(QvspReplyHead("QVSP/2.0 200 OK",
                              {"Next-PosID: 9", "Pos-Count: 3", "Content-Length: " + std::to_string(pos1.size())}) +
                pos1 + a1 + a2 + pos2 + pos3);
  std::vector<ck::EPOS_Setting> list;
  DWORD next = 0;
  ASSERT_TRUE(rig.client.QueryPosSetting(kUrl, 5, list, next, 1));
  EXPECT_EQ(next, 9u);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].PosId, 4u);
  EXPECT_EQ(list[0].Name, "Till 1");
  EXPECT_EQ(list[0].Port, 4001);
  EXPECT_EQ(list[0].SerialBoxType, "Box A");
  EXPECT_EQ(list[0].Baudrate, "9600");
  ASSERT_EQ(list[0].vAssociation.size(), 2u);
  EXPECT_EQ(list[0].vAssociation[1].CameraId, 12u);
  EXPECT_EQ(list[0].vAssociation[1].left, 7u);
  EXPECT_EQ(list[1].Status, "Deleted");
  EXPECT_TRUE(list[1].vAssociation.empty());
  EXPECT_EQ(list[2].Name, "Till 3");
  const std::string sent = rig.Sent()[0].bytes;
  EXPECT_NE(sent.find("Want-DeletedPos: 1\r\n\r\nQVSP/2.0 200 OK\r\nCSeq: 1\r\n\r\n"), std::string::npos);
}

TEST(QvspCommands, QueryPosSettingRefusesLies) {
  struct Case {
    const char* name;
    std::string reply;
  } cases[] = {
      {"count 2^31", QvspReplyHead("QVSP/2.0 200 OK", {"Pos-Count: 2147483647", "Content-Length: 10"})},
      {"block past the cap", QvspReplyHead("QVSP/2.0 200 OK", {"Pos-Count: 1", "Content-Length: 9000000"})},
      {"block shorter than announced",
       QvspReplyHead("QVSP/2.0 200 OK", {"Pos-Count: 1", "Content-Length: 400"}) + "PosId: 1\r\n"},
      {"association count 2^31",
       QvspReplyHead("QVSP/2.0 200 OK", {"Pos-Count: 1", "Content-Length: 29"}) + "Association-Count: 2147483647\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.peer.Push(c.reply);
    std::vector<ck::EPOS_Setting> list;
    DWORD next = 0;
    EXPECT_FALSE(rig.client.QueryPosSetting(kUrl, 5, list, next, 0));
  }
}

TEST(QvspCommands, PresetReplyFillsTheSettingsFromTheRecordersBody) {
  const std::string body = RecorderPtzBody(false);
  Rig rig;
  rig.peer.Push(QvspReplyHead("QVSP/2.0 200 OK", {"Content-Length: " + std::to_string(body.size()), "PresetNameRule: 3",
                                                  "Camera-ContinusPatrol: disable", "Preset-ClearAllSuooprt: maybe",
                                                  "PTZCapability: 255"}) +
                body);
  ck::CPTZSettings s;
  ck::CPTZSettingsExt ext;
  ASSERT_TRUE(rig.client.PTZGetPreset2(kUrl, 5, s, ext));
  EXPECT_EQ(rig.Sent()[0].bytes, "PTZGETPRESET qvsp://127.0.0.1/ QVSP/2.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n\r\n");
  EXPECT_EQ(s.m_nMaxPresetNum, 17);
  EXPECT_EQ(s.m_PresetName[3], "Gate");
  EXPECT_EQ(ext.m_dwPresetNameRule, 3u);
  EXPECT_EQ(ext.m_bAllowContinuePatrol, 0);
  EXPECT_EQ(ext.m_bAllowPresetClearAll, 1);
  EXPECT_EQ(ext.m_nPTZCapability, 255);
}

TEST(QvspCommands, PresetReplyWithoutABodyLeavesTheSettings) {
  const char* replies[] = {"Content-Length: 0", "PTZCapability: 3"};
  for (const char* line : replies) {
    SCOPED_TRACE(line);
    Rig rig;
    rig.peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {line}));
    ck::CPTZSettings s;
    s.m_nMaxPresetNum = 5;
    ck::CPTZSettingsExt ext;
    EXPECT_FALSE(rig.client.PTZGetPreset(kUrl, 5, s, ext));
    EXPECT_EQ(s.m_nMaxPresetNum, 5);
    EXPECT_EQ(ext.m_nPTZCapability, -1);
  }
}

TEST(QvspCommands, AllowFlagsFollowEnableAndDisableOnly) {
  struct Case {
    const char* text;
    int32_t before, after;
  } cases[] = {{"enable", 0, 1}, {"disable", 1, 0}, {"on", 0, 0}, {"on", 1, 1}, {"Enable", 0, 0}};
  const std::string body = RecorderPtzBody(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Rig rig;
    rig.peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: " + std::to_string(body.size()),
                                                    std::string("Camera-ContinusPatrol: ") + c.text,
                                                    std::string("Preset-ClearAllSuooprt: ") + c.text}) +
                  body);
    ck::CPTZSettings s;
    ck::CPTZSettingsExt ext;
    ext.m_bAllowContinuePatrol = ext.m_bAllowPresetClearAll = c.before;
    ASSERT_TRUE(rig.client.PTZGetPreset(kUrl, 5, s, ext));
    EXPECT_EQ(ext.m_bAllowContinuePatrol, c.after);
    EXPECT_EQ(ext.m_bAllowPresetClearAll, c.after);
  }
}

TEST(QvspCommands, EMapFileLandsOnlyInItsFolder) {
  clienttest::CClientTestRoot root;
  ASSERT_TRUE(root.Ok());
  const std::string folder = root.Dir() + "/maps/";
  ::mkdir(folder.c_str(), 0700);
  struct Case {
    const char* name;
    const char* file;  // the name the peer is asked for
    bool result;
    const char* stored;  // where it lands, under folder ("" for nowhere)
  } cases[] = {
      {"plain", "floor.jpg", true, "floor.jpg"},
      {"backslash climb", "..\\..\\x.jpg", true, "x.jpg"},
      {"absolute", "/etc/x", true, "x"},
      {"slash climb", "a/../../b", true, "b"},
      {"empty", "", false, ""},
      {"dot dot", "..", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: 5"}) + "JFIF!");
    EXPECT_EQ(rig.client.GetEMapFile(kUrl, 5, folder.c_str(), c.file), c.result);
    if (*c.stored) {
      EXPECT_EQ(ReadFile(folder + c.stored), "JFIF!");
      EXPECT_EQ(rig.Sent()[0].bytes, std::string("EMAPGETFILE qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\n"
                                                 "User-Session-No: 5\r\nEMap-FileName: ") +
                                         c.file + "\r\n\r\n");
      std::remove((folder + c.stored).c_str());
    }
  }
  EXPECT_FALSE(Exists(root.Dir() + "/x.jpg"));
  EXPECT_FALSE(Exists(root.Dir() + "/b"));

  // A folder that cannot take the file fails the download.
  Rig rig;
  rig.peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: 5"}) + "JFIF!");
  EXPECT_FALSE(rig.client.GetEMapFile(kUrl, 5, (root.Dir() + "/absent/").c_str(), "floor.jpg"));
}

TEST(QvspCommands, TolmoEMapTakesTheFinalNameComponent) {
  clienttest::CClientTestRoot root;
  ASSERT_TRUE(root.Ok());
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string work = root.Dir() + "/work";
  ::mkdir(work.c_str(), 0700);
  ASSERT_EQ(chdir(work.c_str()), 0);
  struct Case {
    const char* name;
    bool result;
    const char* stored;
  } cases[] = {{"..\\..\\x.jpg", true, "x.jpg"}, {"a/../../b", true, "b"}, {"..", false, ""}, {"", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: 3", std::string("EMap-FileName: ") + c.name}) +
                  "map");
    QvString name;
    EXPECT_EQ(rig.client.GetTolmoEMap(kUrl, 5, name, 0), c.result);
    EXPECT_EQ(rig.Sent()[0].bytes, "GETTOLMOEMAP qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n\r\n");
    if (*c.stored) {
      EXPECT_EQ(ReadFile(work + "/" + c.stored), "map");
    }
  }
  EXPECT_FALSE(Exists(root.Dir() + "/x.jpg"));
  EXPECT_FALSE(Exists(root.Dir() + "/b"));
  ASSERT_EQ(chdir(cwd), 0);
}

// The resource folder is made when missing; the body lands there byte for
// byte, over an older file of the same name, and never outside it.
TEST(QvspCommands, TolmoEMapIntoTheResourceFolder) {
  clienttest::CClientTestRoot root;
  ASSERT_TRUE(root.Ok());
  const std::string resources = root.Dir() + "/data/Vigil/VORNres/";
  const std::string body("\x89PNG\r\n\0\x1A\n\r\n\r\nend", 16);
  struct Case {
    const char* name;  // "EMap-FileName:" of the reply
    bool result;
    const char* stored;  // under resources ("" for nowhere)
  } cases[] = {
      {"plan.png", true, "plan.png"},  // first: the folder is still missing
      {"plan.png", true, "plan.png"},  // replaces the file written before
      {"..\\..\\x.png", true, "x.png"},
      {"/etc/y.png", true, "y.png"},
      {"a/../../z.png", true, "z.png"},
      {"..", false, ""},
      {".", false, ""},
      {"", false, ""},
  };
  ASSERT_FALSE(Exists(resources));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.stored && Exists(resources)) std::ofstream(resources + c.stored) << std::string(40, 'o');
    Rig rig;
    rig.peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: " + std::to_string(body.size()),
                                                    std::string("EMap-FileName: ") + c.name}) +
                  body);
    QvString name;
    EXPECT_EQ(rig.client.GetTolmoEMap(kUrl, 9, name, 1), c.result);
    EXPECT_EQ(rig.Sent()[0].bytes, "GETTOLMOEMAP qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 9\r\n\r\n");
    if (*c.stored) {
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(ReadFile(resources + c.stored), body);
    }
  }
  struct stat st;
  ASSERT_EQ(stat(resources.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  for (const char* outside : {"/x.png", "/y.png", "/z.png", "/data/x.png", "/data/Vigil/x.png", "/data/Vigil/z.png"})
    EXPECT_FALSE(Exists(root.Dir() + outside)) << outside;
}

// A reply whose body is not all there, or is announced past the cap, or is
// not a success writes nothing and leaves an older file alone.
TEST(QvspCommands, TolmoEMapWithoutItsWholeBodyWritesNothing) {
  clienttest::CClientTestRoot root;
  ASSERT_TRUE(root.Ok());
  const std::string resources = root.Dir() + "/data/Vigil/VORNres/";
  struct Case {
    const char* what;
    std::string reply;
  } cases[] = {
      {"short body", QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: 100", "EMap-FileName: new.png"}) + "only"},
      {"no body", QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: 5", "EMap-FileName: new.png"})},
      {"past the cap", QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: 8192001", "EMap-FileName: new.png"}) + "abc"},
      {"length 2^32-1",
       QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: 4294967295", "EMap-FileName: new.png"}) + "abc"},
      {"old file, short body",
       QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: 100", "EMap-FileName: old.png"}) + "only"},
      {"not found", QvspReplyHead("QVSP/1.0 404 Not Found", {"Content-Length: 3", "EMap-FileName: new.png"}) + "abc"},
  };
  char folder[300];
  ASSERT_EQ(ck::GetAppDataFolder(folder), 1);
  ASSERT_TRUE(ck::MakeFolders(resources, 0700));
  std::ofstream(resources + "old.png") << "kept";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.peer.Push(c.reply);
    QvString name;
    EXPECT_FALSE(rig.client.GetTolmoEMap(kUrl, 9, name, 1));
    EXPECT_FALSE(Exists(resources + "new.png"));
    EXPECT_EQ(ReadFile(resources + "old.png"), "kept");
  }
}

TEST(QvspCommands, SetEMapFileUploadsTheFileUnderItsName) {
  clienttest::CClientTestRoot root;
  ASSERT_TRUE(root.Ok());
  const std::string path = root.Dir() + "/plan a.bmp";
  std::ofstream(path, std::ios::binary) << std::string("BM\0\1", 4);
  Rig rig;
  rig.peer.Push(kOk1);
  ASSERT_TRUE(rig.client.SetEMapFile(kUrl, 5, path.c_str(), 1));
  EXPECT_EQ(rig.Sent()[0].bytes,
            std::string("EMAPSETFILE qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUser-Session-No: 5\r\n"
                        "DeleteFile: 0\r\nFile-Name: plan a.bmp\r\nContent-Length: 4\r\n\r\n") +
                std::string("BM\0\1", 4));
  // A file that cannot be opened sends nothing.
  EXPECT_FALSE(rig.client.SetEMapFile(kUrl, 5, (root.Dir() + "/missing.bmp").c_str(), 1));
  EXPECT_EQ(rig.peer.Wait(2, 200).size(), 1u);
}

TEST(QvspCommands, ProfileListOfTwoDevices) {
  const char* text =
      "Device-Count: 2\r\nProfile-Count_0: 1\r\nDevice-ID_0: 100\r\nProfile-Count_1: 1\r\nDevice-ID_1: 101\r\n"
      "Profile-Name_0_0: main\r\nVideo-Format_0_0: H264\r\nQuality_0_0: high\r\nResolution_0_0: 1280x720\r\n"
      "Frame-Rate_0_0: 25\r\nBit-Rate_0_0: 2048\r\n"
      "Profile-Name_1_0: sub\r\nVideo-Format_1_0: MJPEG\r\nResolution_1_0: 320x240\r\nFrame-Rate_1_0: 5\r\n";
  ck::ProfileList list;
  ASSERT_TRUE(ck::CQVSPClient::ParseProfileInfo(text, list));
  ASSERT_EQ(list.size(), 2u);
  ASSERT_EQ(list[0].size(), 1u);
  ASSERT_EQ(list[1].size(), 1u);
  EXPECT_EQ(list[0][0].dwDeviceID, 100u);
  EXPECT_EQ(list[0][0].strProfileName, "main");
  EXPECT_EQ(list[0][0].strResolution, "1280x720");
  EXPECT_EQ(list[0][0].nFrameRate, 25);
  EXPECT_EQ(list[0][0].strFrameRate, "25");
  EXPECT_TRUE(list[0][0].bHasBitRate);
  EXPECT_EQ(list[1][0].dwDeviceID, 101u);
  EXPECT_EQ(list[1][0].strVideoFormat, "MJPEG");
  EXPECT_FALSE(list[1][0].bHasBitRate);
  ck::ProfileList none;
  EXPECT_TRUE(ck::CQVSPClient::ParseProfileInfo("Profile-Count_0: 3\r\n", none));
  EXPECT_TRUE(none.empty());
  ck::ProfileList huge;
  EXPECT_FALSE(ck::CQVSPClient::ParseProfileInfo("Device-Count: 1\r\nProfile-Count_0: 2147483647\r\n", huge));
}

TEST(QvspCommands, StalledPeerFailsWithinTheWait) {
  Rig rig;
  rig.peer.Push(clienttest::ScriptedReply{"QVSP/1.0 200", true, 2000});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(rig.client.PTZControl(kUrl, "Left", 5));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}
