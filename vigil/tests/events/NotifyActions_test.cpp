// The notify actions that act at once: the factory and the action texts,
// digital outputs that follow their event, on-screen notices and e-map
// pop-ups on a viewer's channel, events forwarded to central clients, and
// the dump notice's argument check.
#include <algorithm>
#include <chrono>

#include "EventTestEnv.h"
#include "events/DeviceNotifyActions.h"
#include "events/DumpNotification.h"
#include "events/QVENServer.h"

using eventtest::EngineTest;
using eventtest::ViewerChannel;

namespace {

EventDesc Desc(EVENT_TYPE type, const char* name, const char* option, BOOL enable, int channel = -1) {
  EventDesc d;
  d.eType = type;
  d.szEventDesc = name;
  d.szParam = option;
  d.bEnable = enable;
  d.iChannel = channel;
  return d;
}

std::string Notice(DWORD id, int enable, const std::string& text) {
  return "DeviceID:" + std::to_string(id) + "\r\nEventType:200\r\nEventMsg:" + text +
         "\r\nEventEnable:" + std::to_string(enable) + "\r\n";
}

class ActionTest : public EngineTest {
 protected:
  ActionTest() {
    for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) g_CameraID.Set(c, std::to_string(10000 + c).c_str());
  }
  ~ActionTest() override {
    g_CameraID.Clear();
    for (int s = 0; s < NUM_OF_IO_SLOTS; ++s) g_OutputPinEnable[s] = 0;
    g_pEventManager = nullptr;
  }
  // The engine started as the actions' engine, with the fake's c28 module
  // 1 as box 51000, device "IOBox 51000" in slot 10 (output pins 61100 and
  // 61101), once the box has answered its polls.
  void StartWithBox(vigiltest::FakeIOBox& fake) {
    ASSERT_TRUE(m_engine.Initialize());
    g_pEventManager = &m_engine;
    fake.AddModule(1, "c28");
    m_engine.GetIOBOXManager().AddIOBOX(EIOTRPC28, 51000, fake.Host().c_str(), fake.Port(), 1);
    ASSERT_TRUE(UntilPolled(fake, 1));
    IODevInfo box;
    box.szName = "IOBox 51000";
    box.cam_id = 10;
    box.bIsIOBOX = TRUE;
    box.dwIOBOXID = 51000;
    box.DOs[0].dwPinID = 61100;
    box.DOs[1].dwPinID = 61101;
    m_engine.Registry().AddIODevice(box);
  }
  // Camera 4 (slot 3) with output 1 (pin 60113) in use.
  void AddCameraFour() {
    IODevInfo camera;
    camera.szName = "Camera 4";
    camera.cam_id = 3;
    camera.DOs[1].dwPinID = 60113;
    m_engine.Registry().AddIODevice(camera);
    g_OutputPinEnable[3] = 0x2;
  }
};

}  // namespace

TEST(NotifyActionFactory, KindsAndTexts) {
  struct Case {
    int kind;
    const char* text;  // null: no object
  };
  const Case cases[] = {{0, "Send E-Mail"},
                        {1, "Digital Output"},
                        {2, "Send to Central Server"},
                        {3, ""},
                        {4, "On Screen Display"},
                        {5, nullptr},
                        {-1, nullptr},
                        {99, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::unique_ptr<INotifyAction> a(CreateNotifyAction(static_cast<ACTION_TYPE>(c.kind), NotifyTools()));
    if (c.text == nullptr) {
      EXPECT_EQ(a, nullptr);
      continue;
    }
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(static_cast<int>(a->getType()), c.kind);
    EXPECT_STREQ(a->getShortName(), c.text);
    EXPECT_STREQ(a->getDescription(), c.text);
  }
  // Equal options compare equal through different objects of one kind only.
  std::unique_ptr<INotifyAction> mail1(CreateNotifyAction(Notify_EMail, NotifyTools()));
  std::unique_ptr<INotifyAction> mail2(CreateNotifyAction(Notify_EMail, NotifyTools()));
  std::unique_ptr<INotifyAction> screen(CreateNotifyAction(Notify_OnScreen, NotifyTools()));
  ActionParam a, b, c;
  a.option = b.option = c.option = "Ann";
  a.pAction = mail1.get();
  b.pAction = mail2.get();
  c.pAction = screen.get();
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
}

TEST_F(ActionTest, DigitalOutputFollowsItsEventOnOutputsInUse) {
  vigiltest::FakeIOBox fake;
  StartWithBox(fake);
  ASSERT_FALSE(HasFatalFailure());
  AddCameraFour();
  g_OutputPinEnable[10] = 0x1;  // only the box's output 0 is in use

  CDigitalOutputNotifyAction action(m_engine.ActionTools());
  EventDesc start = Desc(Digital_Input, "IOBox 51000 - Input:2",
                         "(IOBox 51000)DO0 (Output 0);(IOBox 51000)DO1\n(Nowhere 1)DO0;(Camera 4)DO1;(IOBox 51000)DOx;"
                         "(IOBox 51000)DO40",
                         TRUE);
  action.Trigger(start);
  // Sent before the end fires: a start not yet sent would give way to it.
  ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  EXPECT_TRUE(fake.WaitFor([&] { return fake.OutputCommands().size() == 1; }));
  EventDesc end = start;
  end.bEnable = FALSE;
  action.Trigger(end);

  EXPECT_TRUE(fake.WaitFor([&] { return fake.OutputCommands().size() == 2; }));
  EXPECT_EQ(fake.OutputCommands(), (std::vector<std::string>{"#011001", "#011000"}));
  // Each device's switches in the order they were fired; the two devices
  // go out on lanes of their own.
  ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  std::vector<std::pair<DWORD, bool>> boxLog, cameraLog;
  for (const auto& entry : m_engine.Registry().GetOutputLog())
    (entry.first == 61100 ? boxLog : cameraLog).push_back(entry);
  EXPECT_EQ(boxLog, (std::vector<std::pair<DWORD, bool>>{{61100, true}, {61100, false}}));
  EXPECT_EQ(cameraLog, (std::vector<std::pair<DWORD, bool>>{{60113, true}, {60113, false}}));
  EXPECT_NE(ReadAssertLog().find("without a pin"), std::string::npos);
  std::vector<IODevInfo> devices;
  m_engine.Registry().GetIODevice(devices);
  EXPECT_EQ(devices[0].DOs[0].dwStartTime, 0u) << "switched off at the end";
}

// A box silent for a moment when its output is switched on has not taken
// it: the lane asks again and the output ends on once the box answers.
TEST_F(ActionTest, ABoxOutputAskedWhileTheBoxIsSilentEndsOn) {
  vigiltest::FakeIOBox fake;
  StartWithBox(fake);
  ASSERT_FALSE(HasFatalFailure());
  g_OutputPinEnable[10] = 0x2;
  fake.SetFault(1, vigiltest::FakeIOBox::Fault::Silent);
  CDigitalOutputNotifyAction action(m_engine.ActionTools());
  EventDesc start = Desc(Digital_Input, "IOBox 51000 - Input:2", "(IOBox 51000)DO1 (Output 1)", TRUE);
  action.Trigger(start);
  ASSERT_TRUE(fake.WaitFor([&] { return fake.OutputCommands().size() == 1; }));
  fake.SetFault(1, vigiltest::FakeIOBox::Fault::None);
  EXPECT_TRUE(fake.WaitFor([&] { return fake.Outputs(1) == 2u; }, 10000));
  EXPECT_EQ(fake.OutputCommands(), (std::vector<std::string>{"#011101", "#011101"}));
}

// An engine's output action switches that engine's devices, whichever
// engine the daemon's global names (none here).
TEST_F(ActionTest, AnEnginesOutputActionSwitchesItsOwnDevices) {
  CNotifyActionFactoryOverride real([](ACTION_TYPE) -> INotifyAction* { return nullptr; });
  ASSERT_TRUE(m_engine.Initialize());
  AddCameraFour();
  INotifyAction* action = m_engine.GetNotifyAction(Notify_DigitalOutput);
  ASSERT_NE(action, nullptr);
  EventDesc start = Desc(Digital_Input, "Camera 4 - Input:1", "(Camera 4)DO1", TRUE);
  action->Trigger(start);
  ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  EXPECT_EQ(m_engine.Registry().GetOutputLog(), (std::vector<std::pair<DWORD, bool>>{{60113, true}}));
}

// An engine's on-screen, e-map and central-client actions reach the servers
// and camera ids the engine was given, whichever the daemon's globals name
// (none here).
TEST_F(ActionTest, AnEnginesViewerAndCentralActionsReachItsOwnServers) {
  CNotifyActionFactoryOverride real([](ACTION_TYPE) -> INotifyAction* { return nullptr; });
  g_pQvspServer = nullptr;
  g_CameraID.Clear();
  CChannelTextTable<64> ids;
  ids.Set(3, "20003");
  CQVENServer qven;
  CEventSession* session = qven.CreateSession(1);
  ASSERT_NE(session, nullptr);
  ViewerChannel viewer(*m_server, 1);
  m_engine.SetActionPeers({m_server.get(), &qven, &ids});
  ASSERT_TRUE(m_engine.Initialize());
  EventDesc start = Desc(Digital_Input, "IOBox 51000 - Input:2", "3", TRUE);
  for (ACTION_TYPE type : {Notify_OnScreen, Notify_PopupEMap, Notify_CMS}) {
    INotifyAction* action = m_engine.GetNotifyAction(type);
    ASSERT_NE(action, nullptr);
    action->Trigger(start);
  }
  ASSERT_TRUE(m_engine.WaitActionsDone(10000));
  std::vector<std::string> got = viewer.Messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].substr(got[0].find("\r\n\r\n") + 4), Notice(20003, 1, "I/O BOX51000 Input2"));
  EXPECT_EQ(got[1].compare(0, 10, "POPUPEMAP "), 0) << got[1];
  EXPECT_EQ(session->QueuedEvents().size(), 1u);
}

TEST_F(ActionTest, OnScreenNoticesNameTheInputOnChosenCameras) {
  ViewerChannel viewer(*m_server, 1);
  COnScreenNotifyAction action({m_server.get(), nullptr, &g_CameraID});
  EventDesc start = Desc(Digital_Input, "IOBox 51000 - Input:2", "0,3,12", TRUE);
  action.Trigger(start);
  EventDesc end = start;
  end.bEnable = FALSE;
  action.Trigger(end);
  EventDesc camera = Desc(Digital_Input, "Camera 2 - Input:1", "0,3,12,abc", TRUE);
  action.Trigger(camera);
  EXPECT_EQ(viewer.EventBodies(),
            (std::vector<std::string>{Notice(10000, 1, "I/O BOX51000 Input2"), Notice(10003, 1, "I/O BOX51000 Input2"),
                                      Notice(10000, 0, ""), Notice(10003, 0, ""), Notice(10000, 1, "Camera2 Input1"),
                                      Notice(10003, 1, "Camera2 Input1"), Notice(10000, 1, "Camera2 Input1")}));

  struct Case {
    const char* option;
    std::vector<int> channels;
  };
  const Case cases[] = {{"", {}},
                        {"0,3,12,abc", {0, 3, 0}},
                        {"-1,8,9", {8}},
                        {"1,1,1,1,1,1,1,1,1,1,1,2", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
                        {" 4 ,5", {4, 5}}};
  for (const Case& c : cases) EXPECT_EQ(COnScreenNotifyAction::Channels(c.option), c.channels) << c.option;
}

TEST_F(ActionTest, CentralServerGetsStartAndEnd) {
  CQVENServer qven;
  CEventSession* session = qven.CreateSession(1);
  ASSERT_NE(session, nullptr);
  CCMSNotifyAction action(nullptr, &qven);
  EventDesc start = Desc(System_DiskExhausted, "Disk Space Exhausted", "", TRUE);
  action.Trigger(start);
  start.bEnable = FALSE;
  action.Trigger(start);
  auto sent = session->QueuedEvents();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].eType, Central_Event_DiskExhausted);
  EXPECT_TRUE(sent[0].bEnable);
  EXPECT_FALSE(sent[1].bEnable);
  EXPECT_EQ(sent[1].szEventDesc, "Disk Space Exhausted");
}

TEST_F(ActionTest, EMapPopsUpAtTheStartOnlyAndNeverWaitsForAViewer) {
  ViewerChannel reader(*m_server, 1);
  ViewerChannel stalled(*m_server, 2);  // never read
  CPopupEMapNotifyAction action(m_server.get());
  EventDesc start = Desc(Digital_Input, "IOBox 51000 - Input:2", "", TRUE);
  EventDesc end = start;
  end.bEnable = FALSE;
  action.Trigger(start);
  action.Trigger(end);
  std::vector<std::string> got = reader.Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].compare(0, 10, "POPUPEMAP "), 0) << got[0];

  // Enough pop-ups to fill the stalled viewer's socket; one that waited for
  // it would take the whole 5 s send deadline.
  std::chrono::steady_clock::duration worst{};
  for (int i = 0; i < 20000; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    action.Trigger(start);
    worst = std::max(worst, std::chrono::steady_clock::now() - t0);
  }
  EXPECT_LT(worst, std::chrono::seconds(2));
}

TEST(DumpNotice, OnlyForDumpOccur) {
  vigiltest::CTestRoot root;  // no "email.ini": a read would answer -1 too
  for (const char* arg : {static_cast<const char*>(nullptr), "", "dump", "dump_occur2", "DUMP_OCCUR"})
    EXPECT_EQ(doNotification(arg), -1) << (arg ? arg : "null");
  EXPECT_EQ(doNotification("dump_occur"), -1) << "no settings file";
}
