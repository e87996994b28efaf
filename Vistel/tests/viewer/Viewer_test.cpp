// The viewer window: channel slots, skin button events, start-up timers,
// the one-time registry import, monitors and full screen.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/tests/viewer/ViewerTestSupport.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "clientkit/platform/FileRegistry.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/PlatformSettings.h"

using namespace vistel;
namespace ck = clientkit;

namespace {

// Monitor layout that a test edits in place. Monitors() hands out the current list on each call,
// so a change to list shows in the next query without installing the object again.
class CMonitors : public IMonitorList {
 public:
  std::vector<MonitorArea> Monitors() const override { return list; }
  std::vector<MonitorArea> list;
};

// A store that keeps what was saved, new or with values of its own.
class CStore : public IViewerSettingsStore {
 public:
  // Decides the path LoadOrImportSettings takes: true leads to the registry import and the Save
  // calls, false to the stored values alone.
  bool IsNew() override { return isNew; }
  bool SaveGeneral(int audio, int sync) override {
    log.push_back("General " + std::to_string(audio) + " " + std::to_string(sync));
    return true;
  }
  // Only sync can be preset by a test, through storedSync; audio comes back as 0 whatever
  // SaveGeneral was given.
  bool LoadGeneral(int& audio, int& sync) override {
    audio = 0;
    sync = storedSync;
    return true;
  }
  // Saving and loading share one osd record, so a test can read what the import wrote or preset
  // what a later load returns.
  bool SaveOSD(const ViewerOsd& o) override {
    osd = o;
    log.push_back("OSD");
    return true;
  }
  bool LoadOSD(ViewerOsd& o) override {
    o = osd;
    return true;
  }
  // The arguments are dropped; a test can tell that the sound settings were saved, not what they
  // held.
  bool SaveSound(int, int, const std::string&) override {
    log.push_back("Sound");
    return true;
  }
  // Just the layout goes into the log. The camera names are kept apart, so the order of saves can
  // be compared without listing 128 names.
  bool SaveArrangement(const std::vector<std::string>& cameras, int layout) override {
    names = cameras;
    log.push_back("Arrangement " + std::to_string(layout));
    return true;
  }
  bool isNew = true;
  int storedSync = 0;
  ViewerOsd osd;
  std::vector<std::string> names;
  // One entry for each Save call, in call order. The Load calls leave no entry, so an empty log
  // means nothing was saved.
  std::vector<std::string> log;
};

// Waits for f while serving both the client message loop and Qt's event queue on the calling
// thread; a plain sleep would let neither run. f is tested before the clock, so a condition that
// already holds returns true without dispatching anything, and one that comes true during the last
// round still counts. False means that ms ran out.
template <typename F>
bool PumpUntil(ck::CMessageLoop& loop, F f, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    QApplication::processEvents();
    // The short nap leaves time to other threads, such as one that draws, instead of spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

TEST(Viewer, The129thChannelGetsMinusOne) {
  CLiveViewerModel::ResetChannelSlots();  // the numbers are the process's
  std::vector<int> got;
  // An empty table gives its numbers out in rising order, 0 to 127; the next request finds no free
  // slot.
  for (int i = 0; i < 128; ++i) got.push_back(CLiveViewerModel::AllocChannel());
  for (int i = 0; i < 128; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], i);
  EXPECT_EQ(CLiveViewerModel::AllocChannel(), -1);
  CLiveViewerModel::FreeChannel(77);
  CLiveViewerModel::FreeChannel(500);  // outside: nothing
  CLiveViewerModel::FreeChannel(-1);
  // 77 is the one slot given back. Had the calls with 500 or -1 freed something as well, the
  // request after this one would get a number instead of -1.
  EXPECT_EQ(CLiveViewerModel::AllocChannel(), 77);
  EXPECT_EQ(CLiveViewerModel::AllocChannel(), -1);
  // The slots are static and outlive this test, so all 128 go back for viewers created later in
  // the same process.
  for (int i = 0; i < 128; ++i) CLiveViewerModel::FreeChannel(i);
}

TEST(Viewer, UpdateLayoutButtonsReleasesAllInOrderThenPressesOne) {
  CLiveViewerModel m;
  std::vector<std::string> events;
  m.SetButtonSink([&](const std::string& name, clientkit::ButtonStatus status) {
    events.push_back(name + " " + std::to_string(static_cast<int>(status)));
  });
  // In the event texts 2 is the released status and 3 the pressed one. The whole vector is
  // compared, so the order of the ten releases counts too.
  const std::vector<std::string> released = {
      "BUTTON_VIEW1x1 2", "BUTTON_VIEW2x2 2", "BUTTON_VIEW3x3 2", "BUTTON_VIEW4x4 2",  "BUTTON_VIEWNxN 2",
      "BUTTON_VIEW6 2",   "BUTTON_VIEW10 2",  "BUTTON_VIEW13 2",  "BUTTON_VIEW12_1 2", "BUTTON_VIEW16_1 2"};
  const struct {
    int layout;
    const char* pressed;
  } cases[] = {{0, "BUTTON_VIEW1x1"},   {2, "BUTTON_VIEW6"},   {4, "BUTTON_VIEW10"},
               {6, "BUTTON_VIEW4x4"},   {9, "BUTTON_VIEWNxN"}, {11, "BUTTON_VIEW12_1"},
               {12, "BUTTON_VIEW16_1"}, {13, nullptr},         {-1, nullptr}};
  for (const auto& c : cases) {
    events.clear();
    m.UpdateLayoutButtons(c.layout);
    std::vector<std::string> want = released;
    // Layout 2 expects eleven events: the ten releases, then "BUTTON_VIEW6 3". Layouts 13 and -1
    // have no button, so the releases stand alone and nothing stays pressed.
    if (c.pressed != nullptr) want.push_back(std::string(c.pressed) + " 3");
    EXPECT_EQ(events, want) << c.layout;
  }
}

TEST(Viewer, LoginFromParamZeroStartsNoTimerZero) {
  // A timer is a pair of its number and its interval in milliseconds. The login timer, number 0 at
  // 1 ms, has to head the list.
  EXPECT_EQ(CLiveViewerModel::StartupTimers(true).front(), (std::pair<int, int>{0, 1}));
  for (const auto& t : CLiveViewerModel::StartupTimers(false)) EXPECT_NE(t.first, 0);
  clienttest::EnsureQtApp();
  ck::CMessageLoop loop;
  for (int defer : {0, 1}) {
    CLiveViewerDlg dlg;
    dlg.SetMgrIndex(60);
    // Has to be set before Create, which starts the timers: 0 starts timer 0 and logs one
    // StartLoginTimer call, 1 does neither.
    dlg.m_nDeferLogin = defer;
    ASSERT_TRUE(dlg.Create(183, 0));
    bool zero = false;
    for (const auto& t : dlg.StartedTimers()) zero = zero || t.first == 0;
    EXPECT_EQ(zero, defer == 0);
    const auto calls = dlg.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartLoginTimer"), defer == 0 ? 1 : 0);
  }
}

TEST(Viewer, RegistrySettingsAreImportedOnceIntoANewStore) {
  const std::string arrangement = CLiveViewerModel::RegistryKey("Arrangement");
  const std::string osd = CLiveViewerModel::RegistryKey("OSD");
  const std::string general = CLiveViewerModel::RegistryKey("General");
  const auto hive = ck::RegHive::LocalMachine;
  // The first and the last camera slot are filled and those between left absent. The number in the
  // value name has at least two digits: CAM00, but CAM127.
  ASSERT_TRUE(ck::CFileRegistry::SetString(hive, arrangement, "CAM00", "Door"));
  ASSERT_TRUE(ck::CFileRegistry::SetString(hive, arrangement, "CAM127", "Yard"));
  ASSERT_TRUE(ck::CFileRegistry::SetDword(hive, arrangement, "ViewType", 5));
  ASSERT_TRUE(ck::CFileRegistry::SetDword(hive, osd, "OSDShowDate", 0));
  ASSERT_TRUE(ck::CFileRegistry::SetDword(hive, osd, "OSDFontSize", 18));
  ASSERT_TRUE(ck::CFileRegistry::SetString(hive, osd, "OSDFontName", "Tahoma"));
  ASSERT_TRUE(ck::CFileRegistry::SetDword(hive, general, "VerticalSynchronize", 1));

  CStore fresh;
  CLiveViewerModel m;
  m.LoadOrImportSettings(&fresh);
  EXPECT_TRUE(m.ImportedFromRegistry());
  // The 1 in "General 0 1" is the VerticalSynchronize value written above, and the 5 is ViewType.
  // Sound is saved although this test wrote no sound value.
  EXPECT_EQ(fresh.log, (std::vector<std::string>{"General 0 1", "Arrangement 5", "OSD", "Sound"}));
  // The list has an entry for every slot, so an index is the camera's position; a slot without a
  // registry value holds an empty name.
  ASSERT_EQ(fresh.names.size(), 128u);
  EXPECT_EQ(fresh.names[0], "Door");
  EXPECT_EQ(fresh.names[127], "Yard");
  EXPECT_EQ(fresh.names[1], "");
  EXPECT_EQ(fresh.osd.showDate, 0);
  EXPECT_EQ(fresh.osd.fontSize, 18);
  EXPECT_EQ(fresh.osd.fontName, "Tahoma");
  EXPECT_EQ(fresh.osd.showTime, 1) << "absent values keep their defaults";
  EXPECT_EQ(m.m_nLayoutIndex, 5);

  // A readable settings file: the registry is not read, nothing is saved.
  CStore existing;
  existing.isNew = false;
  existing.storedSync = 0;
  // Differs on purpose from the registry, which still holds font size 18, synchronize 1 and layout
  // 5. Getting 9, 0 and 0 below shows that none of these was read.
  existing.osd.fontSize = 9;
  CLiveViewerModel loaded;
  loaded.LoadOrImportSettings(&existing);
  EXPECT_FALSE(loaded.ImportedFromRegistry());
  EXPECT_TRUE(existing.log.empty());
  EXPECT_EQ(loaded.m_nSyncVideo, 0);
  EXPECT_EQ(loaded.m_osd.fontSize, 9);
  EXPECT_EQ(loaded.m_nLayoutIndex, 0);

  // A layout the viewer does not have is not taken.
  ASSERT_TRUE(ck::CFileRegistry::SetDword(hive, arrangement, "ViewType", 99));
  CStore again;
  CLiveViewerModel odd;
  // The store is new, so the import does run; the layout index keeps its initial 0 because 99 is
  // refused.
  odd.LoadOrImportSettings(&again);
  EXPECT_EQ(odd.m_nLayoutIndex, 0);
  // Removes what the test wrote, so that a later import in another test does not find it.
  ck::CFileRegistry::DeleteKey(hive, CLiveViewerModel::RegistryKey(""));
}

TEST(Viewer, FullScreenRectanglesThroughTheMonitorSeam) {
  CMonitors monitors;
  // Two screens side by side: 1920x1080 at the origin and 1280x1024 starting at x = 1920. Right
  // and bottom are exclusive.
  monitors.list = {{RECT{0, 0, 1920, 1080}, true}, {RECT{1920, 0, 3200, 1024}, false}};
  // The seam keeps the pointer to this local object, hence the reset to null before the test
  // returns.
  SetMonitorListForTest(&monitors);
  RECT screen, picture;
  ASSERT_TRUE(CLiveViewerModel::FullScreenRects(0, screen, picture));
  // The picture is the largest 4:3 area, centred. Height 1080 allows a width of 1440, which leaves
  // (1920 - 1440) / 2 = 240 at each side.
  EXPECT_EQ(picture.left, 240);
  EXPECT_EQ(picture.top, 0);
  EXPECT_EQ(picture.right - picture.left, 1440);
  EXPECT_EQ(picture.bottom - picture.top, 1080);
  ASSERT_TRUE(CLiveViewerModel::FullScreenRects(1, screen, picture));
  EXPECT_EQ(picture.left, 1920);
  // Here the width is the limit: 1280 gives a height of 960 and (1024 - 960) / 2 = 32 above and
  // below. The left edge stays at 1920, as the rectangles are in desktop coordinates.
  EXPECT_EQ(picture.top, 32);
  EXPECT_EQ(picture.right - picture.left, 1280);
  EXPECT_EQ(picture.bottom - picture.top, 960);
  // An index past the last monitor fails.
  EXPECT_FALSE(CLiveViewerModel::FullScreenRects(2, screen, picture));
  const struct {
    RECT window;
    int monitor;
  } cases[] = {{{100, 100, 500, 400}, 0},
               {{2000, 100, 2400, 400}, 1},
               {{1800, 100, 2400, 400}, 1},     // more of it on the second
               {{5000, 5000, 5100, 5100}, 0}};  // on none: the primary
  // The window from 1800 to 2400 has 120 columns on the first monitor and 480 on the second, so
  // the second wins.
  for (const auto& c : cases) EXPECT_EQ(CLiveViewerModel::GetMonitorIndex(c.window), c.monitor) << c.window.left;
  // With the primary flag moved, the same off-screen window goes to monitor 1: the fallback
  // follows the flag, not the first entry.
  monitors.list[0].primary = false;
  monitors.list[1].primary = true;
  EXPECT_EQ(CLiveViewerModel::GetMonitorIndex(RECT{5000, 5000, 5100, 5100}), 1);
  monitors.list.clear();
  EXPECT_EQ(CLiveViewerModel::GetMonitorIndex(RECT{0, 0, 10, 10}), 0);
  SetMonitorListForTest(nullptr);
}

TEST(Viewer, FullScreenMovesRenderingToTheSecondPaneWindowAndBack) {
  clienttest::EnsureQtApp();
  ck::CMessageLoop loop;
  // The engine learns the window's size when the viewer binds it.
  viewertest::CRig rig(4, 1, 64, 48);
  // The viewer finds its engine, servers and tree items through this number, so the links are set
  // before Create. The tests here use different numbers to keep their links apart.
  const int instance = 61;
  SetInstanceEngine(instance, &rig.engine);
  SetInstanceServerMgr(instance, &rig.servers);
  SetInstanceTreeItemMgr(instance, &rig.items);
  {
    // The inner scope destroys the viewer while the rig and the links still exist; the links are
    // cleared only afterwards.
    CLiveViewerDlg dlg;
    dlg.SetMgrIndex(instance);
    dlg.m_nDeferLogin = 1;
    dlg.SetClientRect(0, 0, 320, 240);
    dlg.m_nInitialLayout = 1;
    ASSERT_TRUE(dlg.Create(183, 0));
    EXPECT_EQ(rig.vm->GetLayoutIndex(), 1);
    CQvScreenWnd* main = dlg.GetScreenWnd();
    CQvScreenWnd* full = dlg.GetFullScreenPaneWnd();
    ASSERT_TRUE(main != nullptr && full != nullptr);
    ASSERT_TRUE(PumpUntil(loop, [&] { return main->PresentedFrames() > 2; }));
    // The overlay reaches the docked window: its 2x2 separators.
    ASSERT_TRUE(PumpUntil(loop,
                          [&] {
                            // In a window 320 wide the two columns meet at 160, so x = 159 lies on
                            // the separator. The test waits for the colour because early frames
                            // may come without the overlay, and checks for a null image before
                            // reading a pixel.
                            const QImage f = main->LastFrame();
                            return !f.isNull() && viewertest::CRig::Is(f.pixel(159, 30), 56, 52, 49);
                          }))
        << std::hex << main->LastFrame().pixel(159, 30) << std::dec << " " << main->LastFrame().width() << " layout "
        << main->Model().BuildScene(0).layout << " w " << main->Model().BuildScene(0).width;
    dlg.ViewFullScreen();
    EXPECT_TRUE(dlg.IsFullScreen());
    EXPECT_FALSE(dlg.GetWindow()->isVisible());
    const int before = full->PresentedFrames();
    ASSERT_TRUE(PumpUntil(loop, [&] { return full->PresentedFrames() > before + 2; }));
    // Taken only after the full-screen pane has shown several frames, so that a frame already on
    // its way to the docked window at the switch is not counted against it. Three more full-screen
    // frames must then leave this number unchanged.
    const int mainNow = main->PresentedFrames();
    ASSERT_TRUE(PumpUntil(loop, [&] { return full->PresentedFrames() > before + 5; }));
    EXPECT_EQ(main->PresentedFrames(), mainNow) << "the docked window gets no frames meanwhile";
    // Escape on the full-screen window leaves.
    QTest::keyClick(dlg.GetFullScreenWnd(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.IsFullScreen());
    EXPECT_TRUE(dlg.GetWindow()->isVisible());
    ASSERT_TRUE(PumpUntil(loop, [&] { return main->PresentedFrames() > mainNow + 2; }));
    // A double click leaves too.
    dlg.ViewFullScreen();
    QTest::mouseDClick(dlg.GetFullScreenWnd(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_FALSE(dlg.IsFullScreen());
    // And the page's word a second time, the docked window drawing again.
    dlg.ViewFullScreen();
    ASSERT_TRUE(dlg.IsFullScreen());
    // ViewFullScreen is a toggle: the same call that entered full screen leaves it.
    dlg.ViewFullScreen();
    EXPECT_FALSE(dlg.IsFullScreen());
    EXPECT_FALSE(dlg.GetFullScreenWnd()->isVisible());
    EXPECT_TRUE(dlg.GetWindow()->isVisible());
    const int docked = main->PresentedFrames();
    EXPECT_TRUE(PumpUntil(loop, [&] { return main->PresentedFrames() > docked + 2; }));
    // As the control does: the engine stops drawing before its viewer goes.
    rig.engine.Uninitialize();
  }
  SetInstanceEngine(instance, nullptr);
  SetInstanceServerMgr(instance, nullptr);
  SetInstanceTreeItemMgr(instance, nullptr);
}

// The user interface language reaches both pane windows: right-to-left
// letters of the OSD's camera name are put in visual order for Hebrew and
// Farsi only, and the texts' character set follows the language.
TEST(Viewer, LanguageOrdersRightToLeftTextsAndPicksTheCharacterSet) {
  clienttest::EnsureQtApp();
  ck::CMessageLoop loop;
  const int instance = 62;
  // The platform settings belong to the whole process. Each case starts from this copy and changes
  // the code page alone, and the copy is put back at the end.
  const ck::PlatformSettings saved = ck::GetPlatformSettings();
  const struct {
    unsigned langId;
    unsigned codePage;
    // Bytes, not Unicode: E0 E1 in code page 1255 are U+05D0 U+05D1. Hebrew shows them swapped,
    // while Farsi, Japanese and Thai keep the stored order.
    const char* name;      // the camera's name in that ANSI code page
    std::u16string shown;  // in the OSD line
    int charSet;
    // A language set before Create has to be remembered until the pane windows exist; one set
    // afterwards has to reach windows already there. The cases mix both orders.
    bool beforeCreate;
  } cases[] = {
      {0x040D, 1255, "\xE0\xE1", u"\u05D1\u05D0", 1, true},     // Hebrew: reversed
      {0x0429, 1256, "\xC7\xC8", u"\u0628\u0627", 1, false},    // Farsi: reversed
      {0x0429, 1255, "\xE0\xE1", u"\u05D0\u05D1", 1, true},     // Hebrew letters stay for Farsi
      {0x0411, 1255, "\xE0\xE1", u"\u05D0\u05D1", 128, false},  // Japanese
      {0x041E, 1255, "\xE0\xE1", u"\u05D0\u05D1", 222, true},   // Thai
      {9, 1256, "\xC7\xC8", u"\u0627\u0628", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.langId) + (c.beforeCreate ? " before" : " after"));
    ck::PlatformSettings s = saved;
    s.ansiCodePage = c.codePage;
    ck::SetPlatformSettings(s);
    viewertest::CRig rig(1, 0);
    // Every case has a rig of its own, so the links are set anew before its viewer is created.
    SetInstanceEngine(instance, &rig.engine);
    SetInstanceServerMgr(instance, &rig.servers);
    SetInstanceTreeItemMgr(instance, &rig.items);
    CRemoteServer copy;
    ASSERT_TRUE(rig.servers.GetServer(1, copy));
    copy.m_Cameras[0]->m_strName = c.name;
    // The changed name goes back to the server manager before Create, so the viewer meets it from
    // the start.
    ASSERT_TRUE(rig.servers.UpdateServer(copy));
    CLiveViewerDlg dlg;
    dlg.SetMgrIndex(instance);
    dlg.m_nDeferLogin = 1;
    dlg.SetClientRect(0, 0, 320, 240);
    dlg.m_nInitialLayout = 0;
    if (c.beforeCreate) dlg.SetLanguage(c.langId);
    ASSERT_TRUE(dlg.Create(183, 0));
    if (!c.beforeCreate) dlg.SetLanguage(c.langId);
    for (CQvScreenWnd* pane : {dlg.GetScreenWnd(), dlg.GetFullScreenPaneWnd()}) {
      ASSERT_NE(pane, nullptr);
      // Both switches are turned on so that the camera's name appears in the OSD lines searched
      // below.
      pane->Model().m_osdEnable = pane->Model().m_osdName = 1;
      // The scene is built directly from the model, so no frame has to be drawn and no loop
      // pumped.
      const OverlayScene scene = pane->Model().BuildScene(0);
      EXPECT_EQ(scene.charSet, c.charSet);
      bool found = false;
      for (const auto& l : scene.lines)
        for (const std::u16string& line : l.osd) found = found || line.find(c.shown) != std::u16string::npos;
      EXPECT_TRUE(found) << pane->objectName().toStdString();
    }
    // As the control does: the engine stops drawing before its viewer goes.
    rig.engine.Uninitialize();
  }
  ck::SetPlatformSettings(saved);
  SetInstanceEngine(instance, nullptr);
  SetInstanceServerMgr(instance, nullptr);
  SetInstanceTreeItemMgr(instance, nullptr);
}
