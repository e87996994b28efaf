// vistel-host's page around the real live-view control: its buttons and
// its PTZ pad drive the control's methods (the viewer records each call),
// and follow the control's button states; against the real vigil daemon
// the page's login fills the camera tree (one row per channel), a double click and a drop from
// the tree connect cameras, and its logout empties the tree again; leaving
// the page ends a re-connection pass before the recorders it works on go.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Vistel/control/Dispatch.h"
#include "Vistel/control/VistelApp.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/host/LivePage.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "Vistel/viewer/ViewerCameras.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/script/PageControl.h"
#include "clientkit/script/PageText.h"
#include "clientkit/script/SkinButton.h"
#include "recorder/RecorderRig.h"
#include "support/PageTestSupport.h"
#include "support/QtApp.h"

using clientkit::CPageControl;
using clientkit::CSkinButton;
using clientkit::CtlValue;
using rectest::CRecorderRig;
using rectest::Transport;
using vistel::CVistelCtrl;

namespace {

using clienttest::PumpUntil;
using Channel = clienttest::ChannelLog;

// The page around a control made as vistel-host makes it.
struct Page {
  clientkit::CMessageLoop loop;
  Channel channel;
  std::unique_ptr<CPageControl> control;

  explicit Page(const std::vector<std::pair<std::string, std::string>>& params) {
    clienttest::EnsureQtApp();
    control = std::make_unique<CPageControl>(
        vistel::CreateControlByProgId("Vistel.VistelCtrl.1"), vistel::VistelMembers(),
        [](clientkit::IScriptControl& c) -> QWidget* { return Ctrl(c).Viewer()->GetWindow(); }, &vistel::MakeLivePage);
    control->SetEventSink(&Channel::Sink, &channel);
    for (const auto& p : params) EXPECT_TRUE(control->SetObjectParam(p.first, p.second)) << p.first;
    EXPECT_EQ(control->CreateControlWindow(640, 480), 0);
  }
  ~Page() {
    CtlValue result;
    control->Call("LeavePage", {}, &result);
    control.reset();
  }
  static CVistelCtrl& Ctrl(clientkit::IScriptControl& c) { return static_cast<CVistelCtrl&>(c); }
  vistel::CLiveViewerDlg& Viewer() { return *Ctrl(control->Inner()).Viewer(); }
  CSkinButton* Button(const char* name) { return control->Page()->findChild<CSkinButton*>(name); }
  QTreeWidget* Tree() { return control->Page()->findChild<QTreeWidget*>("CameraTree"); }
  bool Called(const std::string& call) {
    const auto& calls = Viewer().Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

std::vector<std::pair<std::string, std::string>> Offline() { return {{"IP", "127.0.0.1"}, {"LoginFromParam", "0"}}; }

// A left-button event on the tree's rows, as the window system gives it.
void TreeMouse(QTreeWidget* tree, QEvent::Type type, const QPoint& global) {
  QWidget* view = tree->viewport();
  const QPoint at = view->mapFromGlobal(global);
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, view->mapTo(view->window(), at), global,
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(view, &event);
}

// A control that raises only the events a test gives it: the page alone.
class CEventControl : public clientkit::IScriptControl {
 public:
  void SetEventSink(EventSink sink, void* ctx) override {
    m_sink = sink;
    m_ctx = ctx;
  }
  void SetPageUrl(const std::string&) override {}
  bool SetObjectParam(const std::string&, const std::string&) override { return true; }
  int CreateControlWindow(int, int) override { return 0; }
  bool Invoke(const clientkit::DispMember&, bool, const std::vector<CtlValue>&, CtlValue&, std::string&) override {
    return true;
  }
  bool DoVerb(const std::string&, std::string&) override { return true; }
  void Raise(const char* name, const std::vector<CtlValue>& args) { m_sink(0, name, args, m_ctx); }

 private:
  EventSink m_sink = nullptr;
  void* m_ctx = nullptr;
};

}  // namespace

// Each button of the page sends its command word: the viewer hears the
// call behind it (buttons the control has not enabled yet are enabled
// here, as the control does once a camera plays). A disabled button sends
// nothing.
TEST(LivePage, ButtonsSendThePagesCommandWords) {
  Page page(Offline());
  ASSERT_NE(page.control->Page(), nullptr);
  CSkinButton* play = page.Button("BUTTON_PLAY");
  ASSERT_NE(play, nullptr);
  EXPECT_FALSE(play->isEnabled()) << "the viewer starts the camera buttons disabled";
  EXPECT_TRUE(page.Button("BUTTON_LOGIN")->isEnabled());
  EXPECT_FALSE(page.Button("BUTTON_LOGOUT")->isEnabled());
  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_FALSE(page.Called("Play"));

  const struct {
    const char* button;
    const char* call;
  } kCases[] = {
      {"BUTTON_PLAY", "Play"},
      {"BUTTON_STOP", "Stop"},
      {"BUTTON_DROP", "Drop"},
      {"BUTTON_ZOOMIN", "DigitalZoomIn"},
      {"BUTTON_ZOOMOUT", "DigitalZoomOut"},
      {"BUTTON_LOGOUT", "Logout"},
      {"BUTTON_PREVIEW_AUTOSCAN", "AutoScan"},
      {"BUTTON_PLAYBACK", "Playback"},
      {"BUTTON_VIEWNxN", "ViewNxN"},
      {"BUTTON_PTZ_AUTO_FOCUS", "OnFocusCommand 33942"},
      {"BUTTON_PTZ_PRESET_SET", "ShowPresetSetMenu"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.button);
    CSkinButton* b = page.Button(c.button);
    ASSERT_NE(b, nullptr);
    b->setEnabled(true);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(page.Called(c.call));
  }

  // E-map, the recorder's map and Setup open their windows as the page's
  // method and words do; the map's word goes through the viewer's queue.
  QTest::mouseClick(page.Button("BUTTON_SETUP"), Qt::LeftButton);
  EXPECT_TRUE(page.Called("Config"));
  QTest::mouseClick(page.Button("BUTTON_EMAP"), Qt::LeftButton);
  EXPECT_TRUE(page.Called("OpenEMap"));
  QTest::mouseClick(page.Button("BUTTON_MAP"), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil(
      page.loop, [&] { return page.Called("ShowEMapMessage"); }, 5000));

  // A PTZ direction moves while it is held.
  CSkinButton* up = page.Button("BUTTON_PTZ_UP");
  ASSERT_NE(up, nullptr);
  EXPECT_FALSE(up->isEnabled()) << "no PTZ camera selected";
  up->setEnabled(true);
  QTest::mousePress(up, Qt::LeftButton);
  EXPECT_TRUE(page.Called("OnButtonDown BUTTON_PTZ_UP"));
  EXPECT_FALSE(page.Called("OnButtonUp BUTTON_PTZ_UP"));
  QTest::mouseRelease(up, Qt::LeftButton);
  EXPECT_TRUE(page.Called("OnButtonUp BUTTON_PTZ_UP"));
}

namespace {

// The live page around a control that only raises the test's events.
struct EventPage {
  Channel channel;
  CEventControl* events = nullptr;
  std::unique_ptr<CPageControl> control;

  EventPage() {
    clienttest::EnsureQtApp();
    auto inner = std::make_unique<CEventControl>();
    events = inner.get();
    control = std::make_unique<CPageControl>(
        std::move(inner), vistel::VistelMembers(), [](clientkit::IScriptControl&) -> QWidget* { return nullptr; },
        &vistel::MakeLivePage);
    control->SetEventSink(&Channel::Sink, &channel);
    EXPECT_EQ(control->CreateControlWindow(640, 480), 0);
  }
  CSkinButton* Button(const char* name) { return control->Page()->findChild<CSkinButton*>(name); }
};

}  // namespace

// A preview-window button the viewer reports (a start's restored layout,
// the joystick's cycle) presses the layout button that stands for the same
// layout and releases the others; released, it releases only its own.
TEST(LivePage, APreviewWindowButtonShowsItsLayout) {
  EventPage page;
  const struct {
    const char* preview;
    const char* layout;
  } kCases[] = {
      {"BUTTON_PREVIEW_WINDOW_1", "BUTTON_VIEW1x1"},  {"BUTTON_PREVIEW_WINDOW_3", "BUTTON_VIEW6"},
      {"BUTTON_PREVIEW_WINDOW_4", "BUTTON_VIEW3x3"},  {"BUTTON_PREVIEW_WINDOW_5", "BUTTON_VIEW10"},
      {"BUTTON_PREVIEW_WINDOW_7", "BUTTON_VIEW4x4"},  {"BUTTON_PREVIEW_WINDOW_8", "BUTTON_VIEWNxN"},
      {"BUTTON_PREVIEW_WINDOW_9", "BUTTON_VIEW12_1"}, {"BUTTON_PREVIEW_WINDOW_10", "BUTTON_VIEW16_1"},
  };
  const char* const kLayouts[] = {"BUTTON_VIEW1x1",  "BUTTON_VIEW2x2", "BUTTON_VIEW6",   "BUTTON_VIEW3x3",
                                  "BUTTON_VIEW10",   "BUTTON_VIEW13",  "BUTTON_VIEW4x4", "BUTTON_VIEWNxN",
                                  "BUTTON_VIEW12_1", "BUTTON_VIEW16_1"};
  const auto checked = [&] {
    std::string on;
    for (const char* name : kLayouts) {
      CSkinButton* b = page.Button(name);
      if (b == nullptr) return std::string("no ") + name;
      if (b->isChecked()) on += std::string(on.empty() ? "" : " ") + name;
    }
    return on;
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.preview);
    page.events->Raise("ButtonStatusChanged", {CtlValue::String(c.preview), CtlValue::Long(3)});
    EXPECT_EQ(checked(), c.layout);
  }
  page.events->Raise("ButtonStatusChanged", {CtlValue::String("BUTTON_PREVIEW_WINDOW_9"), CtlValue::Long(2)});
  EXPECT_EQ(checked(), "BUTTON_VIEW16_1") << "another's release leaves the pressed one";
  page.events->Raise("ButtonStatusChanged", {CtlValue::String("BUTTON_PREVIEW_WINDOW_11"), CtlValue::Long(3)});
  EXPECT_EQ(checked(), "BUTTON_VIEW16_1") << "no such layout";
  page.events->Raise("ButtonStatusChanged", {CtlValue::String("BUTTON_PREVIEW_WINDOW_10"), CtlValue::Long(2)});
  EXPECT_EQ(checked(), "");
}

// The PTZ pad follows EnablePTZControl's seven flags (pan, tilt, zoom,
// focus, preset, home, digital PTZ): a direction is on for pan, tilt or the
// digital PTZ, the zoom pair for zoom or the digital PTZ, the others each
// for their own flag.
TEST(LivePage, ThePtzPadFollowsThePtzFlags) {
  EventPage page;
  CPageControl& control = *page.control;
  CEventControl* events = page.events;
  const char* const kButtons[] = {"BUTTON_PTZ_UP",        "BUTTON_PTZ_DOWNLEFT",   "BUTTON_PTZ_ZOOM_TELE",
                                  "BUTTON_PTZ_ZOOM_WIDE", "BUTTON_PTZ_FOCUS_NEAR", "BUTTON_PTZ_AUTO_FOCUS",
                                  "BUTTON_PTZ_PRESET_GO", "BUTTON_PTZ_HOME"};
  const struct {
    const char* flags;
    const char* enabled;  // one letter a button of kButtons: 1 on, 0 off
  } kCases[] = {
      {"0000000", "00000000"}, {"1000000", "11000000"}, {"0100000", "11000000"}, {"0010000", "00110000"},
      {"0001000", "00001100"}, {"0000100", "00000010"}, {"0000010", "00000001"}, {"0000001", "11110000"},
      {"1111110", "11111111"}, {"0000000", "00000000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flags);
    std::vector<CtlValue> args;
    for (const char* f = c.flags; *f != '\0'; ++f) args.push_back(CtlValue::Bool(*f == '1'));
    events->Raise("EnablePTZControl", args);
    std::string enabled;
    for (const char* name : kButtons) {
      CSkinButton* b = control.Page()->findChild<CSkinButton*>(name);
      ASSERT_NE(b, nullptr) << name;
      enabled += b->isEnabled() ? '1' : '0';
    }
    EXPECT_EQ(enabled, c.enabled);
  }
}

// The layout buttons are pressed as the control reports its layout, the
// channel hearing the same reports; a layout chosen on the channel presses
// the page's button too (both go through one Invoke).
TEST(LivePage, LayoutButtonsArePressedAsTheControlSays) {
  Page page(Offline());
  CSkinButton* two = page.Button("BUTTON_VIEW2x2");
  CSkinButton* three = page.Button("BUTTON_VIEW3x3");
  ASSERT_NE(two, nullptr);
  ASSERT_NE(three, nullptr);
  QTest::mouseClick(two, Qt::LeftButton);
  EXPECT_TRUE(page.channel.Saw("ButtonStatusChanged BUTTON_VIEW2x2 3"));
  EXPECT_TRUE(two->isChecked());
  EXPECT_FALSE(three->isChecked());

  const clientkit::DispMember* send = vistel::FindVistelMember("SendWebCmd");
  ASSERT_NE(send, nullptr);
  CtlValue result;
  std::string error;
  ASSERT_TRUE(page.control->Invoke(*send, false, {CtlValue::String("view3x3")}, result, error)) << error;
  EXPECT_TRUE(three->isChecked());
  EXPECT_FALSE(two->isChecked());
  // The layout a start restores comes as its preview-window button.
  page.Viewer().SetButtonStatus("BUTTON_PREVIEW_WINDOW_2", 1);
  EXPECT_TRUE(two->isChecked());
  EXPECT_FALSE(three->isChecked());
  // A click alone does not press a button: the control's answer does.
  CSkinButton* nxn = page.Button("BUTTON_VIEWNxN");
  nxn->setEnabled(true);
  EXPECT_FALSE(nxn->isChecked());

  // Auto scan is the control's button of that name: pressed while it runs.
  CSkinButton* scan = page.Button("BUTTON_PREVIEW_AUTOSCAN");
  ASSERT_NE(scan, nullptr);
  QTest::mouseClick(scan, Qt::LeftButton);
  EXPECT_FALSE(scan->isChecked()) << "no recorder: no scan";
  page.Viewer().SetButtonStatus("BUTTON_PREVIEW_AUTOSCAN", 1);
  EXPECT_TRUE(scan->isChecked());
  page.Viewer().SetButtonStatus("BUTTON_PREVIEW_AUTOSCAN", 0);
  EXPECT_FALSE(scan->isChecked());
}

// The control's window takes the page's room as the page grows (never
// less than it was made with), so a larger page shows a larger picture.
TEST(LivePage, TheControlsWindowGrowsWithThePage) {
  Page page(Offline());
  QWidget* top = page.control->Page();
  QWidget* window = page.Viewer().GetWindow();
  ASSERT_NE(window, nullptr);
  top->show();
  // The window system answers a show with the size it gave the window; a
  // resize made before that answer came is undone by it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top, 10000));
  // The size is read once the page has it and has laid out for it.
  const auto sizeAt = [&](int w, int h) {
    top->resize(w, h);
    EXPECT_TRUE(PumpUntil(
        page.loop,
        [&] {
          return top->size() == QSize(w, h).expandedTo(top->minimumSize()) && top->layout()->geometry() == top->rect();
        },
        10000))
        << w << "x" << h;
    return window->size();
  };
  const QSize small = sizeAt(1268, 720), large = sizeAt(1580, 960);
  EXPECT_GT(large.width(), small.width());
  EXPECT_GT(large.height(), small.height());
  EXPECT_GE(sizeAt(400, 300).width(), 640) << "never below its made size";
}

// Closing the window leaves the page as the end of the channel does: the
// host's standard input reads as ended from then on.
TEST(LivePage, ClosingTheWindowEndsTheChannelsInput) {
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_GE(dup2(fds[0], STDIN_FILENO), 0);
  close(fds[0]);
  {
    Page page(Offline());
    page.control->Page()->close();
    // The channel's writer still holds the pipe, yet the input ended.
    pollfd p{STDIN_FILENO, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char c;
    EXPECT_EQ(read(STDIN_FILENO, &c, 1), 0);
  }
  close(fds[1]);
  dup2(saved, STDIN_FILENO);
  close(saved);
}

// Against the recorder: the page's parameters log in; the login and logout
// buttons follow; the tree lists the recorder's cameras by name; a double
// click connects the first, a drop onto the second pane of 2x2 the second;
// the logout button empties the tree and offers the login again.
TEST(LivePage, TheTreeConnectsByDoubleClickAndDropAgainstTheRecorder) {
  CRecorderRig rig(120);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.AddCamera(2, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();

  Page page({{"IP", "127.0.0.1"},
             {"Port", std::to_string(rig.daemon.livePort)},
             {"UserName", "viewer"},
             {"Password", "secret"},
             {"ViewType", "2"}});
  QTreeWidget* tree = page.Tree();
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(PumpUntil(
      page.loop, [&] { return tree->topLevelItemCount() >= 2; }, 60000))
      << page.channel.Joined() << rig.daemon.Output();
  EXPECT_TRUE(PumpUntil(page.loop, [&] { return page.Button("BUTTON_LOGOUT")->isEnabled(); }));
  EXPECT_FALSE(page.Button("BUTTON_LOGIN")->isEnabled());
  // Rows and states as a user reads them: the camera's name without the
  // view's "_1", the strip's words.
  EXPECT_FALSE(tree->topLevelItem(0)->text(0).endsWith("_1")) << tree->topLevelItem(0)->text(0).toStdString();
  EXPECT_FALSE(tree->topLevelItem(0)->text(0).isEmpty());
  EXPECT_EQ(tree->topLevelItem(0)->text(1).toStdString(), "Not Connected");

  // A double click on the first camera's row.
  QTreeWidgetItem* first = tree->topLevelItem(0);
  const QPoint firstAt = tree->visualItemRect(first).center();
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, firstAt);
  EXPECT_TRUE(page.Called("ConnectTreeItem 1"));
  EXPECT_TRUE(PumpUntil(
      page.loop, [&] { return first->text(1) == "Playing"; }, 60000))
      << first->text(1).toStdString() << rig.daemon.Output();
  // The selected pane's camera buttons as the control enables them.
  EXPECT_TRUE(PumpUntil(page.loop, [&] {
    return page.Button("BUTTON_DROP")->isEnabled() && page.Button("BUTTON_SNAPSHOT")->isEnabled();
  })) << page.channel.Joined();
  // The status strip shows the selected pane's recorder.
  QLabel* strip = page.control->Page()->findChild<QLabel*>("STATUS_SERVER");
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(PumpUntil(page.loop, [&] { return !strip->text().isEmpty(); })) << page.channel.Joined();

  // The second dragged from the tree onto the top right pane.
  QTreeWidgetItem* second = tree->topLevelItem(1);
  QWidget* window = page.Viewer().GetWindow();
  const QPoint drop(window->width() * 3 / 4, window->height() / 4);
  const QPoint from = tree->viewport()->mapToGlobal(tree->visualItemRect(second).center());
  const QPoint to = window->mapToGlobal(drop);
  TreeMouse(tree, QEvent::MouseButtonPress, from);
  TreeMouse(tree, QEvent::MouseMove, from + QPoint(30, 0));
  TreeMouse(tree, QEvent::MouseMove, to);
  TreeMouse(tree, QEvent::MouseButtonRelease, to);
  const std::string drag = "TrackDragPoint " + std::to_string(drop.x()) + " " + std::to_string(drop.y());
  EXPECT_TRUE(page.Called(drag)) << drag;
  EXPECT_TRUE(page.Called("DropTreeItem 2"));
  EXPECT_TRUE(PumpUntil(
      page.loop, [&] { return second->text(1) == "Playing"; }, 60000))
      << second->text(1).toStdString();

  QTest::mouseClick(page.Button("BUTTON_LOGOUT"), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil(
      page.loop, [&] { return tree->topLevelItemCount() == 0; }, 30000));
  EXPECT_TRUE(PumpUntil(page.loop, [&] { return page.Button("BUTTON_LOGIN")->isEnabled(); }));
  EXPECT_FALSE(page.Button("BUTTON_LOGOUT")->isEnabled());
}

// A camera dragged from the tree onto the pane of another (the first, put
// into pane 0 by a double click) takes its place there, and once the
// button is up no pane keeps the drag's grey highlight (before, the drop
// target stayed lit until the next drag).
TEST(LivePage, ADropOntoABusyPaneReplacesItsCameraAndLeavesNoHighlight) {
  CRecorderRig rig(120);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.AddCamera(2, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();

  Page page({{"IP", "127.0.0.1"},
             {"Port", std::to_string(rig.daemon.livePort)},
             {"UserName", "viewer"},
             {"Password", "secret"},
             {"ViewType", "2"}});
  QTreeWidget* tree = page.Tree();
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(PumpUntil(
      page.loop, [&] { return tree->topLevelItemCount() >= 2; }, 60000))
      << page.channel.Joined() << rig.daemon.Output();
  QTreeWidgetItem* first = tree->topLevelItem(0);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(first).center());
  ASSERT_TRUE(PumpUntil(
      page.loop, [&] { return first->text(1) == "Playing"; }, 60000))
      << first->text(1).toStdString() << rig.daemon.Output();

  QTreeWidgetItem* second = tree->topLevelItem(1);
  QWidget* window = page.Viewer().GetWindow();
  const QPoint from = tree->viewport()->mapToGlobal(tree->visualItemRect(second).center());
  const QPoint to = window->mapToGlobal(QPoint(window->width() / 4, window->height() / 4));
  TreeMouse(tree, QEvent::MouseButtonPress, from);
  TreeMouse(tree, QEvent::MouseMove, from + QPoint(30, 0));
  TreeMouse(tree, QEvent::MouseMove, to);
  vistel::CQvScreenModel& grid = page.Viewer().GetScreenWnd()->Model();
  int s = -1, before = -1, after = -1;
  EXPECT_TRUE(grid.GetPaneCamera(0, s, before));
  EXPECT_EQ(grid.GetDropTarget(), 0) << "lit while the camera is over it";
  TreeMouse(tree, QEvent::MouseButtonRelease, to);
  EXPECT_EQ(grid.GetDropTarget(), -1) << "still lit after the drop";
  EXPECT_TRUE(PumpUntil(
      page.loop, [&] { return second->text(1) == "Playing"; }, 60000))
      << second->text(1).toStdString();
  EXPECT_EQ(first->text(1).toStdString(), "Not Connected") << "the camera it replaced";
  EXPECT_TRUE(grid.GetPaneCamera(0, s, after));
  EXPECT_GE(after, 0);
  EXPECT_NE(after, before) << "the dropped camera in pane 0";
}

// However a camera comes to play (Connect All from the parameters, a double
// click or a drop from the tree), once its pane is selected the page has
// Stop, zoom, Drop and Snapshot and not Play; Stop pressed on the page
// offers Play and Drop only (the stopped camera keeps its pane but shows no
// picture to take), and Play brings them back.
TEST(LivePage, CameraButtonsFollowThePlayingCameraHoweverItConnected) {
  CRecorderRig rig(120);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  enum class Way { kConnectAll, kDoubleClick, kDrop };
  const struct {
    const char* name;
    Way way;
  } cases[] = {{"connect all", Way::kConnectAll}, {"double click", Way::kDoubleClick}, {"drop", Way::kDrop}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> params = {{"IP", "127.0.0.1"},
                                                               {"Port", std::to_string(rig.daemon.livePort)},
                                                               {"UserName", "viewer"},
                                                               {"Password", "secret"},
                                                               {"ViewType", "2"}};
    if (c.way == Way::kConnectAll) params.push_back({"ConnAllFromParam", "1"});
    Page page(params);
    QTreeWidget* tree = page.Tree();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(PumpUntil(
        page.loop, [&] { return tree->topLevelItemCount() >= 1; }, 60000))
        << page.channel.Joined() << rig.daemon.Output();
    QTreeWidgetItem* row = tree->topLevelItem(0);
    QWidget* window = page.Viewer().GetWindow();
    // The pane the camera plays in: the top left, or the top right it is dropped on.
    QPoint pane(window->width() / 4, window->height() / 4);
    if (c.way == Way::kDoubleClick) {
      QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(row).center());
    } else if (c.way == Way::kDrop) {
      pane = QPoint(window->width() * 3 / 4, window->height() / 4);
      const QPoint from = tree->viewport()->mapToGlobal(tree->visualItemRect(row).center());
      const QPoint to = window->mapToGlobal(pane);
      TreeMouse(tree, QEvent::MouseButtonPress, from);
      TreeMouse(tree, QEvent::MouseMove, from + QPoint(30, 0));
      TreeMouse(tree, QEvent::MouseMove, to);
      TreeMouse(tree, QEvent::MouseButtonRelease, to);
    }
    ASSERT_TRUE(PumpUntil(
        page.loop, [&] { return row->text(1) == "Playing"; }, 60000))
        << row->text(1).toStdString() << page.channel.Joined() << rig.daemon.Output();

    // The pane clicked, as a user selects it.
    QWidget* at = window->childAt(pane);
    if (at == nullptr) at = window;
    QTest::mouseClick(at, Qt::LeftButton, Qt::NoModifier, at->mapFrom(window, pane));
    const auto enabled = [&](std::initializer_list<const char*> on, std::initializer_list<const char*> off) {
      return PumpUntil(page.loop, [&] {
        for (const char* name : on)
          if (!page.Button(name)->isEnabled()) return false;
        for (const char* name : off)
          if (page.Button(name)->isEnabled()) return false;
        return true;
      });
    };
    EXPECT_TRUE(
        enabled({"BUTTON_STOP", "BUTTON_ZOOMIN", "BUTTON_ZOOMOUT", "BUTTON_DROP", "BUTTON_SNAPSHOT"}, {"BUTTON_PLAY"}))
        << page.channel.Joined();

    QTest::mouseClick(page.Button("BUTTON_STOP"), Qt::LeftButton);
    EXPECT_TRUE(
        enabled({"BUTTON_PLAY", "BUTTON_DROP"}, {"BUTTON_STOP", "BUTTON_ZOOMIN", "BUTTON_ZOOMOUT", "BUTTON_SNAPSHOT"}))
        << page.channel.Joined();
    QTest::mouseClick(page.Button("BUTTON_PLAY"), Qt::LeftButton);
    EXPECT_TRUE(
        enabled({"BUTTON_STOP", "BUTTON_ZOOMIN", "BUTTON_ZOOMOUT", "BUTTON_DROP", "BUTTON_SNAPSHOT"}, {"BUTTON_PLAY"}))
        << page.channel.Joined();
  }
}

// The page is left while a re-connection pass waits before its lost
// camera: the close ends the pass before it takes down the recorder list,
// the items and the engine the pass works on, and is not held by its wait.
TEST(LivePage, LeavingThePageEndsAReconnectionPassBeforeItsRecorders) {
  CRecorderRig rig(120);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.WriteConfig();
  // A "Connection Lost" rule, its supervision a tenth as long: the
  // recorder tells the viewer of the loss within seconds.
  std::ofstream(rig.root.Path("/etc/nvr/eventaction.ini"))
      << "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=50\nEnable=1\nAlwaysActivate=1\nActionCount=0\n";
  ASSERT_TRUE(rig.daemon.StartServing({"VIGIL_TEST_SUPERVISION_DIVISOR=10"})) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  Page page({{"IP", "127.0.0.1"},
             {"Port", std::to_string(rig.daemon.livePort)},
             {"UserName", "viewer"},
             {"Password", "secret"},
             {"ConnAllFromParam", "1"}});
  // Item ids are the process's: the playing one is read off the page.
  const std::string kItemStatus = "TreeItemStatusChanged ", kPlay = " CameraPlay";
  std::string item;
  ASSERT_TRUE(PumpUntil(
      page.loop,
      [&] {
        for (const std::string& l : page.channel.lines)
          if (l.rfind(kItemStatus, 0) == 0 && l.size() > kPlay.size() &&
              l.compare(l.size() - kPlay.size(), kPlay.size(), kPlay) == 0)
            item = l.substr(kItemStatus.size(), l.size() - kItemStatus.size() - kPlay.size());
        return !item.empty();
      },
      120000))
      << page.channel.Joined() << rig.daemon.Output();
  rig.StopServer(server);
  ASSERT_TRUE(PumpUntil(
      page.loop, [&] { return page.channel.Saw(kItemStatus + item + " CameraLost"); }, 120000))
      << page.channel.Joined() << rig.daemon.Output();

  // The timer's pass, held in its wait before the camera far longer than
  // the test runs.
  vistel::CViewerCameras& cameras = page.Viewer().Cameras();
  vistel::CRemoteServerMgr* servers = Page::Ctrl(page.control->Inner()).ServerMgr();
  ASSERT_NE(servers, nullptr);
  std::vector<int> serverIds, cameraIds;
  servers->GetServerIds(serverIds);
  ASSERT_FALSE(serverIds.empty());
  servers->GetCameraIds(serverIds[0], cameraIds);
  ASSERT_FALSE(cameraIds.empty());
  cameras.SetReconnectDelay(600000);
  cameras.StartReconnectPass();
  ASSERT_TRUE(PumpUntil(
      page.loop, [&] { return servers->IsCameraReconnecting(serverIds[0], cameraIds[0]); }, 30000))
      << page.channel.Joined();
  ASSERT_TRUE(cameras.IsReconnectPassRunning());

  const auto leaving = std::chrono::steady_clock::now();
  CtlValue result;
  page.control->Call("LeavePage", {}, &result);
  const auto leftMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - leaving).count();
  std::printf("the page left %lld ms after the call\n", static_cast<long long>(leftMs));
  EXPECT_LT(leftMs, 30000);
  EXPECT_EQ(Page::Ctrl(page.control->Inner()).Viewer(), nullptr);
}
