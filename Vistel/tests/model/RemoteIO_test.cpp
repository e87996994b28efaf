// A recorder's I/O devices: both reply forms, the pin lists derived from
// them, polling and switching through the manager against a scripted peer.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "support/ScriptedQvspPeer.h"

using namespace modeltest;
using namespace vistel;
using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;

namespace {

// Flattens each pin to device/key/pin/name/state and a trailing space, so one string comparison
// checks the order and all the fields at once. An empty list gives "".
std::string Pins(const std::vector<RemoteIOPin>& pins) {
  std::string s;
  for (const RemoteIOPin& p : pins)
    s += std::to_string(p.nDevice) + "/" + std::to_string(p.nKey) + "/" + std::to_string(p.nPin) + "/" +
         p.strName.c_str() + "/" + std::to_string(p.nState) + " ";
  return s;
}

}  // namespace

TEST(RemoteIO, TwoPointZeroReplies) {
  struct Case {
    const char* name;
    std::string reply;
    size_t devices;
    uint32_t access;  // of device 0
    // Not compared for the cases without devices, nor for the one whose pins run past the arrays.
    std::string inputs, outputs;
  };
  // Output 0 has privilege 0 and adds no access bit. Output 1 has privilege 1 and real index 5, so
  // its right is bit 5 and not bit 1, while the pin list still numbers it 1.
  const std::string two =
      "DeviceCount: 1\r\nDeviceModuleID_0: 9\r\nDeviceName_0: Box A\r\nInputPinCount_0: 2\r\nOutputPinCount_0: 2\r\n"
      "InputPinID_0_0: 50001\r\nInputPinName_0_0: Door\r\nInputPinID_0_1: 50002\r\nInputPinName_0_1: Gate\r\n"
      "OutputPinID_0_0: 60001\r\nOutputPinName_0_0: Siren\r\nOutputPinPrivilege_0_0: 0\r\n"
      "OutputPinID_0_1: 60002\r\nOutputPinName_0_1: Lamp\r\nOutputPinPrivilege_0_1: 1\r\nOutputPinRealIndex_0_1: 5\r\n";
  // Without a real index the pin's own number picks the bit: output 2 gives 1 << 2. Identifiers
  // and names missing from a reply become key 0 and an empty name.
  const Case cases[] = {
      {"two pins each", two, 1, 1u << 5, "0/50001/0/Door/0 0/50002/1/Gate/0 ", "0/60001/0/Siren/0 0/60002/1/Lamp/0 "},
      {"privilege without a real index", "DeviceCount: 1\r\nOutputPinCount_0: 3\r\nOutputPinPrivilege_0_2: 1\r\n", 1,
       1u << 2, "", "0/0/0//0 0/0/1//0 0/0/2//0 "},
      {"no devices", "DeviceCount: 0\r\n", 0, 0, "", ""},
      {"no count", "Other: 1\r\n", 0, 0, "", ""},
      {"count far past the recorder's", "DeviceCount: 100000000\r\n", 0, 0, "", ""},
      {"pins past the arrays", "DeviceCount: 1\r\nInputPinCount_0: 100000\r\n", 1, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRemoteServer s("10.0.0.1");
    s.ParseIODevices2(two.c_str());  // what a later reply replaces
    s.ParseIODevices2(c.reply.c_str());
    ASSERT_EQ(s.m_IODevices.size(), c.devices);
    // A reply that yields no device must also clear the pins of the reply before it. Device 0 does
    // not exist then, so the checks below are skipped.
    if (c.devices == 0) {
      EXPECT_TRUE(s.m_InputPins.empty());
      EXPECT_TRUE(s.m_OutputPins.empty());
      continue;
    }
    EXPECT_EQ(s.m_IODevices[0].m_dwOutputAccess, c.access);
    EXPECT_EQ(s.m_IODevices[0].m_pOwner, &s);
    // Two limits apply: the device's count is cut to kMaxIOPins, while the list ends at 32 pins.
    if (std::string(c.name) == "pins past the arrays") {
      EXPECT_EQ(s.m_IODevices[0].m_nInputCount, kMaxIOPins);
      EXPECT_EQ(s.m_InputPins.size(), 32u) << "pins beyond the enable bits are dropped";
      continue;
    }
    EXPECT_EQ(Pins(s.m_InputPins), c.inputs);
    EXPECT_EQ(Pins(s.m_OutputPins), c.outputs);
  }
}

TEST(RemoteIO, OnePointZeroTexts) {
  struct Case {
    const char* name;
    int ioControl;
    std::string access;
    std::vector<uint32_t> masks;
  };
  // The digits are read from the right: "0101" has pins 0 and 2 set, which is 5. A text that is
  // wholly empty follows m_nIOControl instead, all bits or none, but an empty token after a ';' is
  // just 0.
  const Case cases[] = {
      {"1, 1, ; and 0", 1, "11;0", {3, 0}},
      {"last character is pin 0", 1, "0101;", {5, 0}},
      {"empty text with the right", 1, "", {0xFFFFFFFFu, 0xFFFFFFFFu}},
      {"empty text without it", 0, "", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRemoteServer s("10.0.0.1");
    // Set before the parse, which looks at it when the access text is empty.
    s.m_nIOControl = c.ioControl;
    // ';' parts devices and ':' parts pins, inputs before outputs. "2:1" gives device 0 two inputs
    // and one output, so it takes 101, 102 as inputs and 201 as output. Device 1 has "1:2" but one
    // key and two names, so its outputs get key 0 and the last one no name.
    s.ParseIODevices("Cam 1;Box\n", "2:1;1:2;9:9", "In A:In B:Out A;X:Y", c.access.c_str(), "101:102:201;301", "7;8;9");
    ASSERT_EQ(s.m_IODevices.size(), 2u) << "tokens past the devices are ignored";
    EXPECT_EQ(s.m_IODevices[0].m_dwOutputAccess, c.masks[0]);
    EXPECT_EQ(s.m_IODevices[1].m_dwOutputAccess, c.masks[1]);
    EXPECT_EQ(s.m_IODevices[1].m_strName, "Box");
    EXPECT_EQ(s.m_IODevices[0].m_dwModuleId, 7u);
    EXPECT_EQ(Pins(s.m_InputPins), "0/101/0/In A/0 0/102/1/In B/0 1/301/0/X/0 ");
    EXPECT_EQ(Pins(s.m_OutputPins), "0/201/0/Out A/0 1/0/0/Y/0 1/0/1//0 ") << "a token ending early leaves names empty";
  }
}

TEST(RemoteIO, EnableMaskNumbersThePins) {
  CRemoteServer s("10.0.0.1");
  s.ParseIODevices2("DeviceCount: 1\r\nInputPinCount_0: 3\r\nInputPinID_0_0: 1\r\nInputPinID_0_1: 2\r\n");
  // 0x0A has bits 1 and 3 set. The pins take the set bits in order, so the first becomes pin 1 and
  // the second pin 3. The state is the masked status bit itself, 0x08 & (1 << 3) = 8, not 1.
  s.m_IODevices[0].m_dwInputEnable = 0x0A;
  s.m_IODevices[0].m_dwInputStatus = 0x08;
  s.RebuildIOPinLists();
  EXPECT_EQ(Pins(s.m_InputPins), "0/1/1//0 0/2/3//8 ") << "the third pin has no enable bit: dropped";
}

// Polling, switching and the page texts through the manager, against a
// scripted peer playing the recorder.
TEST(RemoteIO, ManagerPollsSwitchesAndPagesThePins) {
  EnsureTranslator();
  CScriptedQvspPeer peer;
  CRemoteServerMgr mgr;
  {
    CRemoteServer record("127.0.0.1");
    record.m_nServerId = 4;
    record.m_nPort = peer.Port();
    record.m_Client.SetPort(peer.Port());
    record.m_bLoggedIn = 1;
    record.m_dwSessionNo = 12;
    record.ParseIODevices2(
        "DeviceCount: 1\r\nDeviceModuleID_0: 9\r\nDeviceName_0: Box with a long name\r\nInputPinCount_0: 2\r\n"
        "OutputPinCount_0: 2\r\nInputPinID_0_0: 50001\r\nInputPinName_0_0: Door\r\nInputPinID_0_1: 50002\r\n"
        "InputPinName_0_1: Gate\r\nOutputPinID_0_0: 60001\r\nOutputPinName_0_0: Siren\r\n"
        "OutputPinID_0_1: 60002\r\nOutputPinName_0_1: Lamp\r\nOutputPinPrivilege_0_1: 1\r\n");
    // The manager keeps a copy of its own, so the record may go at the end of this block.
    mgr.AddServer(record);
    record.m_bLoggedIn = 0;  // the record's own end sends no logout
  }
  // Queued before the call, which waits for its answer. The masks are decimal: 10 enables inputs 1
  // and 3, and 3 enables outputs 0 and 1.
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK",
                          {"Input-Status: 8", "Output-Status: 0", "Input-Enable: 10", "Output-Enable: 3"}));
  ASSERT_TRUE(mgr.QueryIOPinStates(4));
  std::vector<RemoteIOPin> pins;
  ASSERT_TRUE(mgr.GetIOPins(4, pins));
  EXPECT_EQ(Pins(pins), "0/50001/1/Door/0 0/50002/3/Gate/8 0/60001/0/Siren/0 0/60002/1/Lamp/0 ");
  int state = -1;
  // Looked up by the pin's key, which stays the same when the enable mask renumbers the pins.
  EXPECT_TRUE(mgr.GetIOPinState(4, 50002, state));
  EXPECT_EQ(state, 8);
  auto request = peer.Wait(1);
  ASSERT_EQ(request.size(), 1u);
  EXPECT_NE(request[0].bytes.find("Device-Name: Box with a long name\r\nModule-ID: 9\r\n"), std::string::npos);

  // Output 0 is not the user's: nothing is sent.
  EXPECT_FALSE(mgr.ToggleOutputPin(4, 0));
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
  EXPECT_TRUE(mgr.ToggleOutputPin(4, 1));
  // The peer counts from its start, so the poll is request 0 and the switching request 1.
  request = peer.Wait(2);
  ASSERT_EQ(request.size(), 2u) << "one FORCEOUTPUT only";
  EXPECT_NE(request[1].bytes.find("FORCEOUTPUT"), std::string::npos);
  // The poll reported output status 0, so the toggle asks for 1.
  EXPECT_NE(request[1].bytes.find("Output-Pin: 1\r\nOutput-Status: 1\r\n"), std::string::npos);
  std::string text;
  bool access = false;
  ASSERT_TRUE(mgr.GetOutputPinText(4, 0, 1, text, access));
  EXPECT_EQ(text, "Box with a long name: Lamp");
  EXPECT_TRUE(access);

  std::vector<int> states;
  std::vector<std::string> labels;
  // "Box with" is already 8 characters, so the cut removes the pin names and both labels read
  // alike.
  ASSERT_TRUE(mgr.GetInputPinPage(4, 5, 0, 8, 1, states, labels));
  EXPECT_EQ(states, (std::vector<int>{3, 1}));
  EXPECT_EQ(labels, (std::vector<std::string>{"Box with...", "Box with..."})) << "cut to 8 and \"...\"";
  std::vector<std::string> names;
  std::vector<int> keys;
  std::vector<bool> inputs;
  ASSERT_TRUE(mgr.GetIOPinList(4, names, keys, inputs));
  EXPECT_EQ(names.front(), "Box with a long name-Door");
  EXPECT_EQ(keys, (std::vector<int>{50001, 50002, 60001, 60002}));
  EXPECT_EQ(mgr.FindDevice(4, 50002), 9) << "a pin key gives its device's module";
  EXPECT_EQ(mgr.FindDevice(4, 777), -1);
  EXPECT_EQ(mgr.FindDevice(5, 1), -1) << "unknown server";
  std::set<int> ids;
  ASSERT_TRUE(mgr.GetDeviceIdMap(4, ids));
  EXPECT_EQ(ids, (std::set<int>{50001, 50002, 60001, 60002}));
  mgr.SetServerFlag(4, 0);
  // The stored server logs out when it goes.
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
  mgr.RemoveAllServers();
  // The poll, the switching and the logout.
  EXPECT_EQ(peer.Wait(3).size(), 3u);
  EXPECT_FALSE(mgr.QueryIOPinStates(4));
}
