// The I/O device registry: records from "camera.ini" and "iobox.ini", pin
// ids and names, switching outputs, input snapshots, the digital-input pass
// and the on-screen re-send; the camera rules' state across reloads, and
// outputs that go out off the event lock.
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EventTestEnv.h"
#include "cgi/CgiCameraCleanUp.h"
#include "core/IPCamInfo.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"
#include "events/IODeviceRegistry.h"
#include "events/NotifyAction.h"
#include "support/FarCount.h"

using eventtest::EngineTest;

namespace {

// Model names carry their counts: "IO-<inputs>-<outputs>".
BOOL ModelIO(const char* model, int& di, int& dout) { return sscanf(model, "IO-%d-%d", &di, &dout) == 2; }

const LITE_MANUFACTURER kFamily = static_cast<LITE_MANUFACTURER>(3);

std::string CameraSection(int number, const std::string& model, const std::string& extra = "") {
  return "[Camera" + std::string(number < 10 ? "0" : "") + std::to_string(number) +
         "]\nCameraName=cam\nModelName=" + model + "\nHostIP=127.0.0.1\nBrand=1\nManufacturer=3\n" + extra;
}

// The boxes, the two usable ones at a fake box.
std::string Boxes(const vigiltest::FakeIOBox& fake) {
  const std::string at = "IPAddress=" + fake.Host() + "\nPort=" + std::to_string(fake.Port()) + "\n";
  return "[INFORMATION]\nIOBOXCount=4\n"
         "[IOBOX01]\nDeviceID=49999\nDeviceType=c28\n" +
         at + "[IOBOX02]\nDeviceID=51000\nDeviceType=c28\n" + at +
         "AddressID=2\nDeviceName=Hall\n"
         "Input00ID=61025\nInput01ID=61026\nInput02ID=61027\nInput03ID=61028\n"
         "Output00ID=61100\nOutput01ID=60114\nOutput02ID=61102\nOutput03ID=61103\n"
         "[IOBOX03]\nDeviceID=52000\nDeviceType=c99\n"
         "[IOBOX04]\nDeviceID=53000\nDeviceType=c24\nOutput00ID=61200\n" +
         at + "AddressID=3\n";
}

class RegistryTest : public EngineTest {
 protected:
  RegistryTest() : m_use(Rows(), 1) {
    m_fake.AddModule(2, "c28");
    m_fake.AddModule(3, "c24");
    g_systemInfo = &m_status;
    g_pIPCamMonitor = &m_monitor;
    ConnectCameraMonitor();
  }
  ~RegistryTest() override {
    m_engine.UnInitialize();
    g_pIPCamMonitor = nullptr;
    g_systemInfo = nullptr;
    ConnectCameraMonitor();
  }
  static const IPCamInfoItem* Rows() {
    static IPCamInfoItem row;
    memset(&row, 0, sizeof(row));
    row.enabled = TRUE;
    row.manufactor = kFamily;
    row.getIOInfoFunc = ModelIO;
    return &row;
  }
  void WriteDevices(const std::string& cameras, const std::string& boxes) {
    vigiltest::WriteFile(m_root.Path("/etc/nvr/camera.ini"), cameras);
    vigiltest::WriteFile(m_root.Path("/etc/nvr/iobox.ini"), boxes);
  }

  CIPCamInfoListOverride m_use;
  NVRStatusInfo m_status;
  vigiltest::FakeIOBox m_fake;
  const std::string kBoxes = Boxes(m_fake);
  CIPCamMonitor m_monitor;
};

const std::string kCameras = CameraSection(1, "IO-0-0") +
                             CameraSection(2, "IO-20-1", "Input03Name=Door\nInput17Name=x\n") +
                             CameraSection(4, "IO-4-3", "Input01Enable=0\nOutput01Duration=5000\n") +
                             "[Camera05]\nModelName=IO-4-2\nHostIP=\nBrand=1\nManufacturer=3\n";

}  // namespace

TEST_F(RegistryTest, RecordsPinIdsAndNames) {
  WriteDevices(kCameras, kBoxes);
  ASSERT_TRUE(m_engine.Initialize());
  std::vector<IODevInfo> devices;
  m_engine.Registry().GetIODevice(devices);
  std::vector<std::string> names;
  for (const IODevInfo& d : devices) names.push_back(d.szName + "@" + std::to_string(d.cam_id));
  EXPECT_EQ(names, (std::vector<std::string>{"Camera 2@1", "Camera 4@3", "IOBox 51000@10", "IOBox 53000@12"}));
  EXPECT_EQ(devices[0].inputNum, 20);
  EXPECT_EQ(g_statInfo.g_IOBOXDeviceID[1].load(), 51000u);
  EXPECT_EQ(g_statInfo.g_IOBOXDeviceID[3].load(), 53000u);
  EXPECT_EQ(m_status.GetDINum(10), 4);
  EXPECT_EQ(m_status.GetDONum(12), 16);
  EXPECT_EQ(g_InputPinEnable[3].load(), 0xDu);  // input 1 disabled
  std::string asserts = ReadAssertLog();
  EXPECT_NE(asserts.find("DeviceID 49999"), std::string::npos);
  EXPECT_NE(asserts.find("DeviceType c99"), std::string::npos);
  // Only the two usable boxes are polled, on one connection.
  ASSERT_TRUE(UntilPolled(m_fake, 3));
  EXPECT_EQ(m_fake.Accepted(), 1);
  const auto polls = m_fake.Received();
  EXPECT_EQ(std::vector<std::string>(polls.begin(), polls.begin() + 2), (std::vector<std::string>{"$026", "$036"}));

  struct Case {
    int slot, pin, input;
    DWORD id;
  } ids[] = {{3, 2, 1, 60098},       {3, 2, 0, 60114},  {0, 16, 1, 0xFFFFFFFF}, {3, 16, 1, 0xFFFFFFFF},
             {3, -1, 1, 0xFFFFFFFF}, {10, 3, 1, 61028}, {5, 0, 1, 0xFFFFFFFF}};
  for (const Case& c : ids) {
    SCOPED_TRACE(std::to_string(c.slot) + "/" + std::to_string(c.pin));
    EXPECT_EQ(m_engine.Registry().GetIOPinID(c.slot, c.pin, c.input), c.id);
  }
  QvString name;
  EXPECT_TRUE(m_engine.Registry().GetIOPinName(1, 1, 3, name));
  EXPECT_EQ(name, "Door");
  EXPECT_TRUE(m_engine.Registry().GetIOPinName(1, 1, 2, name));
  EXPECT_EQ(name, "Input#2");  // the loader's default
  EXPECT_TRUE(m_engine.Registry().GetIOPinName(3, 0, 5, name));
  EXPECT_EQ(name, "Output 5");  // beyond the count: never filled
  EXPECT_FALSE(m_engine.Registry().GetIOPinName(3, 1, 16, name));
  EXPECT_EQ(name, "Input 16");
  EXPECT_FALSE(m_engine.Registry().GetIOPinName(7, 1, 0, name));
  EXPECT_TRUE(m_engine.Registry().GetIOBOXName(51000, name));
  EXPECT_EQ(name, "Hall");
  EXPECT_TRUE(m_engine.Registry().GetIOBOXName(53000, name));
  EXPECT_EQ(name, "IOBOX 53000");
  EXPECT_TRUE(m_engine.Registry().GetIOBOXName(0, name));  // the first camera record (box id 0)
  EXPECT_EQ(name, "IOBOX 0");
  EXPECT_FALSE(m_engine.Registry().GetIOBOXName(55555, name));
  EXPECT_FALSE(m_engine.Registry().SetIODevice(devices));
}

TEST_F(RegistryTest, SixteenBoxesAtMost) {
  std::string boxes = "[INFORMATION]\nIOBOXCount=17\n";
  for (int p = 1; p <= 17; ++p)
    boxes += "[IOBOX" + std::string(p < 10 ? "0" : "") + std::to_string(p) +
             "]\nDeviceID=" + std::to_string(51000 + p) + "\nDeviceType=c26\n";
  WriteDevices(kCameras, boxes);
  ASSERT_TRUE(m_engine.Initialize());
  std::vector<IODevInfo> devices;
  m_engine.Registry().GetIODevice(devices);
  EXPECT_EQ(devices.size(), 2u + 16u);
  EXPECT_NE(ReadAssertLog().find("IOBOX17 past the 16th"), std::string::npos);
  // Missing files keep what there is.
  std::remove(m_root.Path("/etc/nvr/camera.ini").c_str());
  EXPECT_FALSE(m_engine.Registry().LoadIODevice("camera.ini"));
  m_engine.Registry().GetIODevice(devices);
  EXPECT_EQ(devices.size(), 18u);
}

// A box count of two thousand million and a box numbered 99999999: the
// boxes the file holds are read at once, the far one past the sixteenth.
TEST_F(RegistryTest, AFarNumberedBoxCostsWhatTheFileHolds) {
  WriteDevices(kCameras,
               "[INFORMATION]\nIOBOXCount=2000000000\n[IOBOX01]\nDeviceID=51001\nDeviceType=c26\n"
               "[IOBOX99999999]\nDeviceID=51002\nDeviceType=c26\n");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(m_engine.Initialize());
  EXPECT_LT(std::chrono::steady_clock::now() - start, vigiltest::kFarCountBound);
  std::vector<IODevInfo> devices;
  m_engine.Registry().GetIODevice(devices);
  EXPECT_EQ(devices.size(), 2u + 1u);
  EXPECT_NE(ReadAssertLog().find("IOBOX99999999 past the 16th"), std::string::npos);
}

TEST_F(RegistryTest, OutputsBySlotAndPinId) {
  WriteDevices(kCameras, kBoxes);
  ASSERT_TRUE(m_engine.Initialize());
  // Pin id 60114 is camera 4's output 2 and, entered again, box 51000's output 1:
  // only the first in list order switches. Camera 4 has no driver here:
  // the record changes, the camera takes nothing, and the answer says so.
  ASSERT_TRUE(UntilPolled(m_fake, 3));
  EXPECT_FALSE(m_engine.Registry().SetOutput(static_cast<DWORD>(60114), true));
  std::vector<IODevInfo> devices;
  m_engine.Registry().GetIODevice(devices);
  EXPECT_NE(devices[1].DOs[2].dwStartTime, 0u);
  EXPECT_EQ(devices[2].DOs[1].dwStartTime, 0u);
  EXPECT_TRUE(m_engine.Registry().SetOutput(static_cast<DWORD>(61102), true));
  EXPECT_TRUE(m_engine.Registry().SetOutput(static_cast<DWORD>(61102), false));
  EXPECT_FALSE(m_engine.Registry().SetOutput(static_cast<DWORD>(99999), true));
  EXPECT_TRUE(m_engine.Registry().SetOutput(12, 0, true));
  EXPECT_FALSE(m_engine.Registry().SetOutput(12, 16, true));
  EXPECT_FALSE(m_engine.Registry().SetOutput(6, 0, true));
  // Camera 4's pin went to the camera, not to the box.
  const std::vector<std::string> sent = {"#021201", "#021200", "#031001"};
  EXPECT_TRUE(m_fake.WaitFor([&] { return m_fake.OutputCommands().size() == sent.size(); }));
  EXPECT_EQ(m_fake.OutputCommands(), sent);
  // The output timer of the monitor switches timed outputs off by pin id.
  m_engine.Registry().GetIODevice(devices);
  EXPECT_EQ(devices[1].DOs[1].dwDuration, 5000u);
}

// The registry stands on its own: loaded with no engine in the process, a
// copy of a box's record switches the box's output through the registry
// that made it.
TEST_F(RegistryTest, ARegistryOfItsOwnSwitchesThroughItsRecords) {
  WriteDevices(kCameras, kBoxes);
  ASSERT_EQ(g_pEventManager, nullptr);
  CIOBOXManager boxes;
  CIODeviceRegistry registry(boxes);
  ASSERT_TRUE(registry.LoadIODevice("camera.ini"));
  ASSERT_TRUE(UntilPolled(m_fake, 3));
  IODevInfo box;
  ASSERT_TRUE(registry.GetIODevice("IOBox 51000", box));
  EXPECT_TRUE(box.SetOutput(2, true, 0));
  EXPECT_TRUE(m_fake.WaitFor([&] { return m_fake.OutputCommands().size() == 1; }));
  EXPECT_EQ(m_fake.OutputCommands(), std::vector<std::string>{"#021201"});
  boxes.ReleaseAllIOBOX();
}

TEST_F(RegistryTest, IoStateSnapshotClearsSlotsWithoutRecord) {
  WriteDevices(kCameras, kBoxes);
  ASSERT_TRUE(m_engine.Initialize());
  m_status.UpdateDINum(3, 4);
  m_status.UpdateDONum(3, 2);
  g_statInfo.g_dwDIAlert[3] = 0x5;
  g_statInfo.g_dwDOStatus[3] = 0x2;
  g_statInfo.g_dwDIAlert[10] = 0x1;
  int state[800];
  for (int& v : state) v = 7;
  m_engine.Registry().ReadIOState(state);
  EXPECT_EQ(state[32 * 3 + 0], 1);
  EXPECT_EQ(state[32 * 3 + 1], 0);
  EXPECT_EQ(state[32 * 3 + 2], 1);
  EXPECT_EQ(state[32 * 3 + 16 + 1], 1);
  EXPECT_EQ(state[32 * 10 + 0], 1);
  for (int slot : {0, 2, 5, 24})
    for (int i = 0; i < 32; ++i) EXPECT_EQ(state[32 * slot + i], 0) << slot << "/" << i;
  g_statInfo.g_dwDIAlert[3] = 0;
  g_statInfo.g_dwDOStatus[3] = 0;
  g_statInfo.g_dwDIAlert[10] = 0;
}

TEST_F(RegistryTest, DigitalInputPassAndPolarity) {
  WriteDevices(kCameras, kBoxes);
  WriteRules(
      "[DigitalInput]\nEventCount=4\n"
      "[DigitalInputEvent00]\nType=200\nEnable=1\nModule=Camera 4\nPin=2\nStartTimeHour=8\nEndTimeHour=18\n"
      "IOType=1\nActionCount=1\nActionType00=4\nActionOption00=0\n"
      "[DigitalInputEvent01]\nType=200\nEnable=1\nModule=IOBox 51000\nPin=0\nAlwaysActivate=1\n"
      "ActionCount=2\nActionType00=4\nActionOption00=box\nActionType01=1\nActionOption01=(IOBox 51000)DO1\n"
      "[DigitalInputEvent02]\nType=200\nEnable=0\nModule=Camera 4\nPin=3\nIOType=1\n"
      "[DigitalInputEvent03]\nType=200\nEnable=1\nModule=Camera 9\nPin=0\nAlwaysActivate=1\n");
  m_status.UpdateDINum(3, 4);
  ASSERT_TRUE(m_engine.Initialize());
  ASSERT_TRUE(m_engine.Start());
  // Normally closed inputs, the disabled rule's too.
  EXPECT_EQ(g_statInfo.g_dwInputMask[3].load(), 0xCu);
  EXPECT_EQ(g_statInfo.g_IOIOSignalType[3][3].load(), NormalClose);
  std::vector<IODevInfo> devices;
  m_engine.Registry().GetIODevice(devices);
  EXPECT_EQ(devices[1].DIs[2].eType, NormalClose);
  ASSERT_EQ(m_engine.GetDigitalInputRules().size(), 2u);  // disabled, and "Camera 9" has no enabled pin

  SetTimeOfDay(20, 0);  // outside the camera rule's window
  g_statInfo.g_dwDIAlert[3] = 0x4;
  g_statInfo.g_dwDIAlert[10] = 0x1;
  m_engine.HandleDigitalInput();
  auto triggers = GetRecordedTriggers();
  ASSERT_EQ(triggers.size(), 2u) << "only the box input fires";
  EXPECT_EQ(triggers[0].desc.szParam, "box");
  EXPECT_EQ(triggers[0].desc.iChannel, 10);
  g_statInfo.g_dwDIAlert[3] = 0;
  g_statInfo.g_dwDIAlert[10] = 0;
  m_engine.HandleDigitalInput();
  EXPECT_EQ(GetRecordedTriggers().size(), 4u) << "the box input's end";
  SetTimeOfDay(10, 0);
  g_statInfo.g_dwDIAlert[3] = 0x4;
  m_engine.HandleDigitalInput();
  ASSERT_EQ(GetRecordedTriggers().size(), 5u);
  EXPECT_EQ(GetRecordedTriggers()[4].desc.iChannel, 3);
  SetTimeOfDay(20, 0);
  g_statInfo.g_dwDIAlert[3] = 0;
  m_engine.HandleDigitalInput();
  ASSERT_EQ(GetRecordedTriggers().size(), 6u) << "its end outside the window fires";
  EXPECT_FALSE(GetRecordedTriggers()[5].desc.bEnable);

  // The on-screen re-send: only rules that are on, only on-screen actions.
  ClearRecordedTriggers();
  g_statInfo.g_dwDIAlert[10] = 0x1;
  m_engine.HandleDigitalInput();
  ClearRecordedTriggers();
  EXPECT_FALSE(m_engine.TriggerIOBOXOnScreenNotify(Category_System, Digital_Input));
  EXPECT_TRUE(GetRecordedTriggers().empty());
  EXPECT_TRUE(m_engine.TriggerIOBOXOnScreenNotify(Category_Digital_Input, Digital_Input));
  triggers = GetRecordedTriggers();
  ASSERT_EQ(triggers.size(), 1u);
  EXPECT_EQ(triggers[0].type, Notify_OnScreen);
  EXPECT_EQ(triggers[0].desc.szParam, "box");
  g_statInfo.g_dwDIAlert[10] = 0;

  auto rules = m_engine.GetDigitalInputRules();
  EXPECT_TRUE(m_engine.CheckActionDevice(rules[1]));
  rules[1].action[1].option = "(IOBox 51000)DO1;(IOBox 59999)DO0";
  EXPECT_FALSE(m_engine.CheckActionDevice(rules[1]));
}

TEST(FormatDOOption, PiecesAndPins) {
  vigiltest::CTestRoot root;
  std::vector<std::pair<QvString, int>> pairs = {{"kept", 9}};
  FormatDOOption("(Camera 1)DO0 (Output 0);(IOBox 51000)DO12\n;no pin;(X)DOx", pairs);
  EXPECT_EQ(pairs, (std::vector<std::pair<QvString, int>>{{"kept", 9}, {"Camera 1", 0}, {"IOBox 51000", 12}}));
  std::string log = vigiltest::ReadFile(QvAssertLogPath());
  size_t n = 0;
  for (size_t p = log.find("without a pin"); p != std::string::npos; p = log.find("without a pin", p + 1)) ++n;
  EXPECT_EQ(n, 2u);
}

TEST_F(RegistryTest, CameraRulePassMotionBeginsOnlyInsideTheWindow) {
  WriteRules(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nStartTimeHour=8\nEndTimeHour=18\n"
      "ActionCount=1\nActionType00=4\nActionOption00=0\n");
  ASSERT_TRUE(m_engine.Initialize());
  m_engine.HandleSignalLost();  // stopped: nothing
  ASSERT_TRUE(m_engine.Start());
  SetTimeOfDay(20, 0);
  m_monitor.SetMotionValue(0, 1);
  m_engine.HandleSignalLost();
  EXPECT_TRUE(GetRecordedTriggers().empty()) << "motion starting outside the window";
  SetTimeOfDay(9, 0);
  m_engine.HandleSignalLost();
  ASSERT_EQ(GetRecordedTriggers().size(), 1u);
  EXPECT_TRUE(g_statInfo.g_bMotionOnEdgeHappened[0].load());
  SetTimeOfDay(20, 0);
  m_monitor.SetMotionValue(0, 0);
  m_engine.HandleSignalLost();
  ASSERT_EQ(GetRecordedTriggers().size(), 2u) << "its end outside the window";
  EXPECT_FALSE(GetRecordedTriggers()[1].desc.bEnable);
  EXPECT_EQ(GetRecordedTriggers()[1].desc.iChannel, 0);
  m_engine.HandleSignalLost();
  EXPECT_EQ(GetRecordedTriggers().size(), 2u);
}

// The engine's own thread samples the cameras and inputs every 100 ms of its
// clock, only while started: a change held for 0.3 s fires its rule once,
// its end once more.
TEST_F(RegistryTest, TheEngineThreadFiresCameraAndInputRulesOncePerChange) {
  WriteDevices(kCameras, kBoxes);
  WriteRules(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=4\nActionOption00=motion\n"
      "[DigitalInput]\nEventCount=1\n[DigitalInputEvent00]\nType=200\nEnable=1\nModule=Camera 4\nPin=0\n"
      "AlwaysActivate=1\nActionCount=1\nActionType00=4\nActionOption00=input\n");
  m_status.UpdateDINum(3, 4);
  // The thread's first turn takes this flag: after it, every pass is one
  // the clock below makes due.
  g_EmailNotifyModifyIni.SetValue(TRUE);
  ASSERT_TRUE(m_engine.Initialize());
  for (int waited = 0; g_EmailNotifyModifyIni.GetValue() && waited < 5000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto hold = [&](int ms) {
    for (int t = 0; t < ms; t += 100) {
      m_clock.Advance(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));  // a turn of the thread's 100 ms wait
    }
  };
  struct Step {
    const char* what;
    bool started;
    int motion;
    DWORD inputs;
    std::vector<std::string> fired;  // option and enable of each new firing, in order
  };
  const std::vector<Step> steps = {
      {"stopped: nothing", false, 1, 0x1, {}},
      {"started: both changes seen once", true, 1, 0x1, {"motion 1", "input 1"}},
      {"held: nothing new", true, 1, 0x1, {}},
      {"the ends", true, 0, 0x0, {"motion 0", "input 0"}},
      {"the input alone", true, 0, 0x1, {"input 1"}},
      {"stopped again: its end waits", false, 0, 0x0, {}},
      {"restarted: the end fires", true, 0, 0x0, {"input 0"}},
  };
  bool running = false;
  for (const Step& s : steps) {
    ClearRecordedTriggers();
    if (s.started && !running) {
      ASSERT_TRUE(m_engine.Start());
    } else if (!s.started && running) {
      ASSERT_TRUE(m_engine.Stop());
    }
    running = s.started;
    m_monitor.SetMotionValue(0, s.motion);
    g_statInfo.g_dwDIAlert[3] = s.inputs;
    hold(300);
    std::vector<std::string> fired;
    for (const RecordedTrigger& t : GetRecordedTriggers())
      fired.push_back(std::string(t.desc.szParam.c_str()) + (t.desc.bEnable ? " 1" : " 0"));
    EXPECT_EQ(fired, s.fired) << s.what;
    if (!running) continue;
    EXPECT_EQ(g_statInfo.g_bMotionOnEdgeHappened[0].load() ? 1 : 0, s.motion) << s.what;
    EXPECT_EQ(g_statInfo.g_bDigitalInputHappened[3].load(), s.inputs) << s.what;
  }
  g_statInfo.g_dwDIAlert[3] = 0;
}

namespace {

// The option and enable flag of each recorded firing, in order, and the log
// emptied.
std::vector<std::string> TakeFired() {
  std::vector<std::string> fired;
  for (const RecordedTrigger& t : GetRecordedTriggers())
    fired.push_back(std::string(t.desc.szParam.c_str()) + (t.desc.bEnable ? " 1" : " 0"));
  ClearRecordedTriggers();
  return fired;
}

std::string MotionRule(int camera, const std::string& option, const std::string& keys) {
  const std::string c = "Camera0" + std::to_string(camera);
  return "[" + c + "]\nEventCount=1\n[" + c + "Event00]\nType=400\nAlwaysActivate=1\n" + keys +
         "ActionCount=1\nActionType00=4\nActionOption00=" + option + "\n";
}

}  // namespace

// A save of the rules keeps the state of each rule still there and enabled:
// a lasting motion is no new edge. A rule the save switches off or removes
// while its motion lasts ends it there and then; one that comes back sees
// the motion begin.
TEST_F(RegistryTest, AReloadKeepsTheStateOfTheRulesStillThere) {
  const std::string one = MotionRule(1, "one", "Enable=1\n");
  const std::string two = MotionRule(2, "two", "Enable=1\n");
  WriteRules(one + two);
  StartEngine();
  m_monitor.SetMotionValue(0, 1);
  m_monitor.SetMotionValue(1, 1);
  m_engine.HandleSignalLost();
  EXPECT_EQ(TakeFired(), (std::vector<std::string>{"one 1", "two 1"}));

  struct Step {
    const char* what;
    std::string rules;
    std::vector<std::string> fired;  // at the reload and the pass after it
    bool motionMarks[2];
  };
  const std::vector<Step> steps = {
      {"saved as it was", one + two, {}, {true, true}},
      {"saved with another window", MotionRule(1, "one", "Enable=1\nStartTimeHour=1\n") + two, {}, {true, true}},
      {"saved again", one + two, {}, {true, true}},
      {"camera 2's rule switched off", one + MotionRule(2, "two", "Enable=0\n"), {"two 0"}, {true, false}},
      {"camera 1's rule removed", MotionRule(2, "two", "Enable=0\n"), {"one 0"}, {false, false}},
      {"both back", one + two, {"one 1", "two 1"}, {true, true}},
  };
  for (const Step& s : steps) {
    WriteRules(s.rules);
    ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
    m_engine.HandleSignalLost();
    EXPECT_EQ(TakeFired(), s.fired) << s.what;
    for (int ch = 0; ch < 2; ++ch)
      EXPECT_EQ(g_statInfo.g_bMotionOnEdgeHappened[ch].load() ? true : false, s.motionMarks[ch]) << s.what << ch;
  }
  m_monitor.SetMotionValue(0, 0);
  m_monitor.SetMotionValue(1, 0);
  m_engine.HandleSignalLost();
  EXPECT_EQ(TakeFired(), (std::vector<std::string>{"one 0", "two 0"})) << "one end each";
}

// A rule whose "ManualCancel" is on keeps its event when the condition goes:
// the end neither fires nor clears it, and a new motion is no new edge.
TEST_F(RegistryTest, AManualRuleKeepsItsEventWhenTheConditionEnds) {
  WriteRules(MotionRule(1, "manual", "Enable=1\nManualCancel=1\n") + MotionRule(2, "plain", "Enable=1\n"));
  StartEngine();
  for (int motion : {1, 0, 1, 0}) {
    m_monitor.SetMotionValue(0, motion);
    m_monitor.SetMotionValue(1, motion);
    m_engine.HandleSignalLost();
  }
  EXPECT_EQ(TakeFired(), (std::vector<std::string>{"manual 1", "plain 1", "plain 0", "plain 1", "plain 0"}));
  EXPECT_TRUE(g_statInfo.g_bMotionOnEdgeHappened[0].load()) << "still on";
}

namespace {

// A camera monitor whose outputs take up to 10 s to answer, as a camera
// slow on its HTTP request does; the test lets them go.
class CSlowOutputMonitor : public CIPCamMonitor {
 public:
  BOOL SetDOLevel(long ch, int pin, bool on) override {
    {
      std::lock_guard<std::mutex> g(m_mutex);
      m_calls.push_back(std::to_string(ch) + ":" + std::to_string(pin) + (on ? " on" : " off"));
      m_began.push_back(std::chrono::steady_clock::now());
    }
    for (int waited = 0; !m_released.load() && waited < m_requestMs.load(); waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_refusals > 0) {
      --m_refusals;
      return FALSE;
    }
    m_held[std::to_string(ch) + ":" + std::to_string(pin)] = on ? "on" : "off";
    return TRUE;
  }
  // The next n switches are lost (the camera reboots): the monitor says so.
  void Refuse(int n) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_refusals = n;
  }
  // What output "<ch>:<pin>" holds: "on", "off" or "" (never taken).
  std::string Held(const std::string& output) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_held[output];
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_calls;
  }
  // When the first request for what began.
  std::chrono::steady_clock::time_point Began(const std::string& what) {
    std::lock_guard<std::mutex> g(m_mutex);
    for (size_t i = 0; i < m_calls.size(); ++i)
      if (m_calls[i] == what) return m_began[i];
    return std::chrono::steady_clock::time_point::max();
  }
  void Release() { m_released = true; }
  // Each request takes this long, unless released.
  void SetRequestMs(int ms) { m_requestMs = ms; }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_calls;                            // guarded by m_mutex
  std::vector<std::chrono::steady_clock::time_point> m_began;  // guarded by m_mutex
  std::map<std::string, std::string> m_held;                   // guarded by m_mutex
  int m_refusals = 0;                                          // guarded by m_mutex
  std::atomic<bool> m_released{false};
  std::atomic<int> m_requestMs{10000};
};

class SlowOutputTest : public RegistryTest {
 protected:
  SlowOutputTest() {
    g_pIPCamMonitor = &m_slow;
    ConnectCameraMonitor();
    g_pEventManager = &m_engine;
  }
  ~SlowOutputTest() override {
    m_slow.Release();
    m_engine.UnInitialize();
    g_pEventManager = nullptr;
    g_pIPCamMonitor = &m_monitor;
    ConnectCameraMonitor();
    for (int s = 0; s < NUM_OF_IO_SLOTS; ++s) g_OutputPinEnable[s] = 0;
  }
  // The engine on camera 1's motion rule switching options of camera 4,
  // whose outputs 1 and 2 are registered and in use (on for duration ms
  // at a time; 0: no limit).
  void StartWithCamera4(const std::string& rules, DWORD duration = 0) {
    WriteRules(rules);
    StartEngine();
    IODevInfo camera;
    camera.szName = "Camera 4";
    camera.cam_id = 3;
    camera.DOs[1].dwPinID = 60113;
    camera.DOs[2].dwPinID = 60114;
    camera.DOs[1].dwDuration = duration;
    camera.DOs[2].dwDuration = duration;
    m_engine.Registry().AddIODevice(camera);
    g_OutputPinEnable[3] = 0x6;
  }
  CSlowOutputMonitor m_slow;
};

template <typename Fn>
long long MsOf(Fn fn) {
  const auto begin = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

// While camera 4 takes its time over an output that camera 1's motion
// switched, the engine answers at once: a viewer's login question, an
// archive report's exception rule and camera 2's motion; camera 4 gets its
// "on" and then its "off", in that order.
TEST_F(SlowOutputTest, ASlowCameraOutputHoldsNoQuestionToTheEngine) {
  // The real output action, not the fixture's recorder.
  CNotifyActionFactoryOverride real([](ACTION_TYPE) -> INotifyAction* { return nullptr; });
  WriteRules(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=1\nActionOption00=(Camera 4)DO1 (Output 1)\n"
      "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "[System]\nEventCount=1\n[SystemEvent00]\nType=105\nEnable=1\nAlwaysActivate=1\n");
  StartEngine();
  IODevInfo camera;
  camera.szName = "Camera 4";
  camera.cam_id = 3;
  camera.DOs[1].dwPinID = 60113;
  m_engine.Registry().AddIODevice(camera);
  g_OutputPinEnable[3] = 0x2;

  m_slow.SetMotionValue(0, 1);
  const long long fire = MsOf([&] { m_engine.HandleSignalLost(); });
  for (int waited = 0; m_slow.Calls().empty() && waited < 10000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(m_slow.Calls(), std::vector<std::string>{"3:1 on"}) << "the camera is answering";
  BOOL enabled = FALSE, fired = FALSE;
  const long long login =
      MsOf([&] { enabled = m_engine.IsEventEnabled(Category_Camera_First, EVENT_ONEDGE_MOTION, nullptr, 0); });
  const long long report = MsOf([&] { fired = m_engine.HandleExceptionEvent(System_UnableAccessFTP); });
  m_slow.SetMotionValue(1, 1);
  const long long other = MsOf([&] { m_engine.HandleSignalLost(); });
  m_slow.SetMotionValue(0, 0);
  const long long end = MsOf([&] { m_engine.HandleSignalLost(); });
  printf(
      "while the camera answers: motion fired in %lld ms, login question %lld ms, archive report %lld ms, "
      "camera 2's motion %lld ms, the end %lld ms\n",
      fire, login, report, other, end);
  EXPECT_LT(fire, 300);
  EXPECT_TRUE(enabled);
  EXPECT_LT(login, 300);
  EXPECT_TRUE(fired);
  EXPECT_LT(report, 300);
  EXPECT_TRUE(g_statInfo.g_bMotionOnEdgeHappened[1].load());
  EXPECT_LT(other, 300);
  EXPECT_LT(end, 300);
  m_slow.Release();
  ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  EXPECT_EQ(m_slow.Calls(), (std::vector<std::string>{"3:1 on", "3:1 off"}));
}

// A save that changes the outputs of a rule whose motion lasts: an output
// only the rule before named goes off there and then (a siren does not stay
// on), one only the new rule names goes on, one both name is left alone;
// the motion's end switches off the new rule's outputs.
TEST_F(SlowOutputTest, AReloadSwitchesTheOutputsASaveChangedUnderALastingEvent) {
  CNotifyActionFactoryOverride real([](ACTION_TYPE) -> INotifyAction* { return nullptr; });
  m_slow.Release();
  auto rules = [](const std::string& option) {
    return "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
           "ActionCount=1\nActionType00=1\nActionOption00=" +
           option + "\n";
  };
  WriteRules(rules("(Camera 4)DO1 (Output 1);(Camera 4)DO2 (Output 2)"));
  StartEngine();
  IODevInfo camera;
  camera.szName = "Camera 4";
  camera.cam_id = 3;
  for (int pin = 1; pin <= 3; ++pin) camera.DOs[pin].dwPinID = 60110 + pin;
  m_engine.Registry().AddIODevice(camera);
  g_OutputPinEnable[3] = 0xE;

  struct Step {
    const char* what;
    std::string option;  // the rule's option after the save
    std::vector<std::string> calls;
  };
  const std::vector<Step> steps = {
      {"saved as it was", "(Camera 4)DO1 (Output 1);(Camera 4)DO2 (Output 2)", {}},
      {"output 1 moved to 3", "(Camera 4)DO2 (Output 2);(Camera 4)DO3 (Output 3)", {"3:1 off", "3:3 on"}},
      {"the outputs taken out", "", {"3:2 off", "3:3 off"}},
      {"output 2 put back", "(Camera 4)DO2 (Output 2)", {"3:2 on"}},
  };
  m_slow.SetMotionValue(0, 1);
  m_engine.HandleSignalLost();
  ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  EXPECT_EQ(m_slow.Calls(), (std::vector<std::string>{"3:1 on", "3:2 on"}));
  size_t seen = m_slow.Calls().size();
  for (const Step& s : steps) {
    WriteRules(rules(s.option));
    ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
    m_engine.HandleSignalLost();
    ASSERT_TRUE(m_engine.WaitActionsDone(10000));
    const std::vector<std::string> calls = m_slow.Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + seen, calls.end()), s.calls) << s.what;
    seen = calls.size();
  }
  m_slow.SetMotionValue(0, 0);
  m_engine.HandleSignalLost();
  ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  const std::vector<std::string> calls = m_slow.Calls();
  EXPECT_EQ(std::vector<std::string>(calls.begin() + seen, calls.end()), std::vector<std::string>{"3:2 off"})
      << "the end switches the new rule's outputs";
}

// Camera 4 loses the siren's first "on" (it reboots: the monitor reports
// the switch not taken) while camera 1's motion flickers off and on inside
// that request: the siren ends on once the camera answers again.
TEST_F(SlowOutputTest, ASirenTheCameraLostEndsOnWhenItAnswersAgain) {
  CNotifyActionFactoryOverride real([](ACTION_TYPE) -> INotifyAction* { return nullptr; });
  m_slow.SetRequestMs(300);
  m_slow.Refuse(1);
  StartWithCamera4(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=1\nActionOption00=(Camera 4)DO1 (Output 1)\n");
  m_slow.SetMotionValue(0, 1);
  m_engine.HandleSignalLost();
  for (int waited = 0; m_slow.Calls().empty() && waited < 10000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int motion : {0, 1}) {
    m_slow.SetMotionValue(0, motion);
    m_engine.HandleSignalLost();
  }
  for (int waited = 0; m_slow.Held("3:1") != "on" && waited < 20000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(m_slow.Held("3:1"), "on");
  ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  EXPECT_EQ(m_slow.Calls(), (std::vector<std::string>{"3:1 on", "3:1 on"}));
  m_slow.SetMotionValue(0, 0);
  m_engine.HandleSignalLost();
  ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  EXPECT_EQ(m_slow.Held("3:1"), "off");
}

// Camera 4's outputs stay on 5 s at a time. The monitor's timer ends the
// siren of an exception rule (which has no end of its own), then the rule
// fires again: the siren sounds again; so after a central client switched
// it off. A motion's end after the timer's "off" costs no request, and the
// next motion switches the light on again.
TEST_F(SlowOutputTest, AnOutputItsDurationEndedGoesOnAtTheNextFiring) {
  CNotifyActionFactoryOverride real([](ACTION_TYPE) -> INotifyAction* { return nullptr; });
  m_slow.SetRequestMs(0);
  StartWithCamera4(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=1\nActionOption00=(Camera 4)DO1 (Output 1)\n"
      "[System]\nEventCount=1\n[SystemEvent00]\nType=105\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=1\nActionOption00=(Camera 4)DO2 (Output 2)\n",
      5000);
  auto motion = [&](int value) {
    m_slow.SetMotionValue(0, value);
    m_engine.HandleSignalLost();
  };
  auto exception = [&] { m_engine.HandleExceptionEvent(System_UnableAccessFTP); };
  auto timer = [&] {
    m_clock.Advance(5001);
    CIPCamMonitor::TimerOutputDurationHandler(&m_slow);
  };
  struct Case {
    const char* what;
    std::string output;
    std::function<void()> fire, off, end;  // end: none for a rule without one
  } cases[] = {
      {"an exception rule fired again", "3:2", exception, timer, nullptr},
      {"a central client's off", "3:2", exception, [&] { EXPECT_TRUE(m_engine.PostOutput(60114, false)); }, nullptr},
      {"a motion ended and begun again", "3:1", [&] { motion(1); }, timer, [&] { motion(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = m_slow.Calls().size();
    auto calls = [&] {
      const std::vector<std::string> all = m_slow.Calls();
      return std::vector<std::string>(all.begin() + before, all.end());
    };
    c.fire();
    ASSERT_TRUE(m_engine.WaitActionsDone(10000));
    c.off();
    ASSERT_TRUE(m_engine.WaitActionsDone(10000));
    EXPECT_EQ(m_slow.Held(c.output), "off");
    if (c.end) c.end();
    c.fire();
    ASSERT_TRUE(m_engine.WaitActionsDone(10000));
    EXPECT_EQ(m_slow.Held(c.output), "on");
    EXPECT_EQ(calls(), (std::vector<std::string>{c.output + " on", c.output + " off", c.output + " on"}));
    if (c.end) c.end();
    timer();  // each case begins with its output off
    ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  }
}

namespace {

// The threads of this process that carry a name.
int ThreadsNamed(const std::string& name) {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::string comm = vigiltest::ReadFile(std::string("/proc/self/task/") + e->d_name + "/comm");
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      if (comm == name) ++n;
    }
    closedir(d);
  }
  return n;
}

}  // namespace

// The daemon's shut-down stops the engine: an output still answering and
// the "off" queued behind it go out before the stop returns, and the
// lanes' threads are gone; a start after it switches outputs again.
TEST_F(SlowOutputTest, StopCarriesOutTheQueuedOutputsAndEndsTheLanes) {
  CNotifyActionFactoryOverride real([](ACTION_TYPE) -> INotifyAction* { return nullptr; });
  WriteRules(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=1\nActionOption00=(Camera 4)DO1 (Output 1)\n");
  StartEngine();
  IODevInfo camera;
  camera.szName = "Camera 4";
  camera.cam_id = 3;
  camera.DOs[1].dwPinID = 60113;
  m_engine.Registry().AddIODevice(camera);
  g_OutputPinEnable[3] = 0x2;

  m_slow.SetMotionValue(0, 1);
  m_engine.HandleSignalLost();
  // The "on" under way first: one not yet sent would give way to the "off".
  for (int waited = 0; m_slow.Calls().empty() && waited < 10000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  m_slow.SetMotionValue(0, 0);
  m_engine.HandleSignalLost();
  EXPECT_EQ(ThreadsNamed("event-action"), 1) << "the camera's lane";
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m_slow.Release();
  });
  EXPECT_TRUE(m_engine.Stop());
  release.join();
  EXPECT_EQ(m_slow.Calls(), (std::vector<std::string>{"3:1 on", "3:1 off"}));
  EXPECT_EQ(ThreadsNamed("event-action"), 0);

  ASSERT_TRUE(m_engine.Start());
  m_slow.SetMotionValue(0, 1);
  m_engine.HandleSignalLost();
  ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  EXPECT_EQ(m_slow.Calls().back(), "3:1 on");
}

// A 4 s motion storm (40 beginnings and ends) on camera 1, whose light is
// an output of camera 4 taking 250 ms a request, then camera 2's alarm on
// another output of camera 4: the alarm's "on" goes out within a second and
// the light ends off.
TEST_F(SlowOutputTest, AMotionStormDelaysTheNextAlarmByOneRequestAtMost) {
  CNotifyActionFactoryOverride real([](ACTION_TYPE) -> INotifyAction* { return nullptr; });
  m_slow.SetRequestMs(250);
  StartWithCamera4(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=1\nActionOption00=(Camera 4)DO1 (Output 1)\n"
      "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=1\nActionOption00=(Camera 4)DO2 (Output 2)\n");

  for (int n = 0; n < 40; ++n) {
    m_slow.SetMotionValue(0, 1);
    m_engine.HandleSignalLost();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_slow.SetMotionValue(0, 0);
    m_engine.HandleSignalLost();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto alarm = std::chrono::steady_clock::now();
  m_slow.SetMotionValue(1, 1);
  m_engine.HandleSignalLost();
  for (int waited = 0; m_slow.Began("3:2 on") == std::chrono::steady_clock::time_point::max() && waited < 30000;
       waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const long long late = std::chrono::duration_cast<std::chrono::milliseconds>(m_slow.Began("3:2 on") - alarm).count();
  ASSERT_TRUE(m_engine.WaitActionsDone(60000));
  const std::vector<std::string> calls = m_slow.Calls();
  printf("after a storm of 80 switches: %zu requests; the alarm's \"on\" %lld ms after it fired\n", calls.size(), late);
  EXPECT_LT(late, 1000);
  std::vector<std::string> light;
  for (const std::string& c : calls)
    if (c.rfind("3:1 ", 0) == 0) light.push_back(c);
  ASSERT_FALSE(light.empty());
  EXPECT_EQ(light.back(), "3:1 off");
  m_slow.SetMotionValue(1, 0);
  m_engine.HandleSignalLost();
}

// The daemon's stop behind a camera of 4 s a request, just after a storm:
// the light's last state, "off", goes out, and the stop keeps to its 20 s.
TEST_F(SlowOutputTest, StopAfterAStormEndsWithTheLastStateWithinItsBound) {
  CNotifyActionFactoryOverride real([](ACTION_TYPE) -> INotifyAction* { return nullptr; });
  m_slow.SetRequestMs(4000);
  StartWithCamera4(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=1\nActionOption00=(Camera 4)DO1 (Output 1)\n");
  m_slow.SetMotionValue(0, 1);
  m_engine.HandleSignalLost();
  for (int waited = 0; m_slow.Calls().empty() && waited < 10000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int n = 0; n < 10; ++n) {
    m_slow.SetMotionValue(0, 0);
    m_engine.HandleSignalLost();
    m_slow.SetMotionValue(0, 1);
    m_engine.HandleSignalLost();
  }
  m_slow.SetMotionValue(0, 0);
  m_engine.HandleSignalLost();
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(m_engine.Stop());
  const long long took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
  const std::vector<std::string> calls = m_slow.Calls();
  printf("stop took %lld ms after %zu requests\n", took, calls.size());
  EXPECT_LT(took, 20500);
  EXPECT_EQ(calls, (std::vector<std::string>{"3:1 on", "3:1 off"}));
}

namespace {

// Camera 1's motion rules, numbered from 0 in the order given: each an
// output option for camera 4 ("DO1" or "DO1;DO2").
std::string MotionRulesOfCamera1(const std::vector<std::string>& outputs) {
  std::string text = "[Camera01]\nEventCount=" + std::to_string(outputs.size()) + "\n";
  for (size_t i = 0; i < outputs.size(); ++i) {
    std::string option;
    for (size_t at = 0; at <= outputs[i].size();) {
      size_t end = outputs[i].find(';', at);
      if (end == std::string::npos) end = outputs[i].size();
      option += std::string(option.empty() ? "" : ";") + "(Camera 4)" + outputs[i].substr(at, end - at) + " (Output)";
      at = end + 1;
    }
    text += "[Camera01Event0" + std::to_string(i) +
            "]\nType=400\nEnable=1\nAlwaysActivate=1\n"
            "ActionCount=1\nActionType00=1\nActionOption00=" +
            option + "\n";
  }
  return text;
}

}  // namespace

// A save that numbers the rules afresh while camera 1's motion lasts: a
// kept rule is known by what it is, keeps its state and its outputs; only
// the rule truly gone ends, and an output it shares with a kept rule is
// told nothing.
TEST_F(SlowOutputTest, AReloadKnowsARenumberedRuleByWhatItIs) {
  CNotifyActionFactoryOverride real([](ACTION_TYPE) -> INotifyAction* { return nullptr; });
  m_slow.Release();
  struct Case {
    const char* what;
    std::vector<std::string> before, after;
    std::vector<std::string> last;   // each output's last word after the reload ("" untouched)
    std::vector<std::string> atEnd;  // the motion's end
  } cases[] = {
      {"the first of two deleted", {"DO1", "DO2"}, {"DO2"}, {"3:1 off", ""}, {"3:2 off"}},
      {"the first of two deleted, the light shared", {"DO1", "DO1;DO2"}, {"DO1;DO2"}, {"", ""}, {"3:1 off", "3:2 off"}},
      {"the two swapped", {"DO1", "DO2"}, {"DO2", "DO1"}, {"", ""}, {"3:1 off", "3:2 off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!m_engine.GetNotifyAction(1)) StartWithCamera4(MotionRulesOfCamera1(c.before));
    WriteRules(MotionRulesOfCamera1(c.before));
    ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
    m_slow.SetMotionValue(0, 1);
    m_engine.HandleSignalLost();
    ASSERT_TRUE(m_engine.WaitActionsDone(10000));
    size_t seen = m_slow.Calls().size();
    WriteRules(MotionRulesOfCamera1(c.after));
    ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
    m_engine.HandleSignalLost();
    ASSERT_TRUE(m_engine.WaitActionsDone(10000));
    std::vector<std::string> calls = m_slow.Calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(seen));
    for (int pin = 1; pin <= 2; ++pin) {
      std::string last;
      for (const std::string& call : calls)
        if (call.rfind("3:" + std::to_string(pin) + " ", 0) == 0) last = call;
      EXPECT_EQ(last, c.last[static_cast<size_t>(pin - 1)]) << "output " << pin;
    }
    seen = m_slow.Calls().size();
    m_slow.SetMotionValue(0, 0);
    m_engine.HandleSignalLost();
    ASSERT_TRUE(m_engine.WaitActionsDone(10000));
    calls = m_slow.Calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(seen));
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, c.atEnd) << "the kept rule's end";
  }
}

// The light camera 1's two motion rules share, through 40 saves that
// delete the first rule and 40 that bring it back while the motion lasts:
// the kept rule is on and names the light, so the camera is told nothing,
// neither at the gone rule's end nor at the new rule's beginning.
TEST_F(SlowOutputTest, AnOutputAKeptRuleNamesIsToldNothingThroughSaves) {
  CNotifyActionFactoryOverride real([](ACTION_TYPE) -> INotifyAction* { return nullptr; });
  m_slow.Release();
  const std::string two = MotionRulesOfCamera1({"DO1", "DO1;DO2"});
  const std::string kept = MotionRulesOfCamera1({"DO1;DO2"});
  StartWithCamera4(two);
  m_slow.SetMotionValue(0, 1);
  m_engine.HandleSignalLost();
  ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  const size_t seen = m_slow.Calls().size();
  int told = 0;
  for (int save = 0; save < 40; ++save) {
    for (const std::string* rules : {&kept, &two}) {
      WriteRules(*rules);
      ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
      m_engine.HandleSignalLost();
      ASSERT_TRUE(m_engine.WaitActionsDone(10000));
    }
    told += m_slow.Calls().size() > seen ? 1 : 0;
  }
  std::vector<std::string> calls = m_slow.Calls();
  calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(seen));
  printf("40 saves told the camera something in %d: %s\n", told, testing::PrintToString(calls).c_str());
  EXPECT_EQ(calls, std::vector<std::string>{});
}

// The camera clean-up of channel 2's model change numbers camera 4's input
// rule from 01 to 00 while its input is held (a door left open): the rule
// keeps its event, nothing fires, and the door's closing is its one end.
TEST_F(RegistryTest, TheCameraCleanUpUnderAHeldInputFiresNothing) {
  WriteDevices(kCameras, kBoxes);
  WriteRules(
      "[DigitalInput]\nEventCount=2\n"
      "[DigitalInputEvent00]\nType=200\nEnable=1\nModule=Camera 2\nPin=3\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=4\nActionOption00=hall\n"
      "[DigitalInputEvent01]\nType=200\nEnable=1\nModule=Camera 4\nPin=2\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=4\nActionOption00=door\n");
  m_status.UpdateDINum(3, 4);
  ASSERT_TRUE(m_engine.Initialize());
  ASSERT_TRUE(m_engine.Start());
  ASSERT_EQ(m_engine.GetDigitalInputRules().size(), 2u);
  g_statInfo.g_dwDIAlert[3] = 0x4;
  m_engine.HandleDigitalInput();
  EXPECT_EQ(TakeFired(), std::vector<std::string>{"door 1"});

  bool eventChanged = false, scheduleChanged = false;
  CheckEventAndSchedule(1, eventChanged, scheduleChanged, true, true, true, true);
  ASSERT_TRUE(eventChanged);
  const std::string rules = vigiltest::ReadFile(m_root.Path("/etc/nvr/eventaction.ini"));
  ASSERT_NE(rules.find("DigitalInputEvent00]\n"), std::string::npos);
  ASSERT_EQ(rules.find("Module=Camera 2"), std::string::npos) << rules;
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  m_engine.HandleDigitalInput();
  EXPECT_EQ(TakeFired(), std::vector<std::string>{}) << "nothing ended or begun";
  g_statInfo.g_dwDIAlert[3] = 0;
  m_engine.HandleDigitalInput();
  EXPECT_EQ(TakeFired(), std::vector<std::string>{"door 0"});
}

// A save inside the daily report's minute that moves the report to another
// section: the day's report has gone, and does not go again.
TEST_F(EngineTest, ARenumberingSaveInTheReportsMinuteSendsOneReport) {
  const std::string report =
      "Type=104\nEnable=1\nAlwaysActivate=1\nExecTimeHour=7\nExecTimeMinute=15\n"
      "ActionCount=1\nActionType00=0\nActionOption00=Ann\n";
  const std::string power = "Type=108\nEnable=1\n";  // no default power-on rule
  vigiltest::WriteFile(m_root.Path("/tmp/nvr_poweron"), "");
  WriteRules(
      "[System]\nEventCount=3\n[SystemEvent00]\nType=106\nEnable=1\nAlwaysActivate=1\n"
      "[SystemEvent01]\n" +
      report + "[SystemEvent02]\n" + power);
  StartEngine();
  SetTimeOfDay(7, 15, 10);
  m_engine.HandleSystemEvent();
  ASSERT_EQ(GetRecordedTriggers().size(), 1u);
  WriteRules("[System]\nEventCount=2\n[SystemEvent00]\n" + report + "[SystemEvent01]\n" + power);
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  SetTimeOfDay(7, 15, 40);
  m_engine.HandleSystemEvent();
  SetTimeOfDay(7, 16, 10);
  m_engine.HandleSystemEvent();
  EXPECT_EQ(GetRecordedTriggers().size(), 1u) << "one report";
}
