// The skin buttons: the refresh as a table of item kinds and pane states,
// one event per real change, and the timer periods as settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/ViewerButtons.h"
#include "Vistel/viewer/ViewerTimings.h"

using namespace vistel;

namespace {

// Collects button events as "NAME=status" text, so a test can compare a whole sequence at once.
// Each sink from Sink() holds a pointer to this object and appends to the same list, so the object
// must stay alive and in place while a model may still call the sink.
struct Events {
  CLiveViewerModel::ButtonSink Sink() {
    return [this](const std::string& name, clientkit::ButtonStatus status) {
      seen.push_back(name + "=" + std::to_string(static_cast<int>(status)));
    };
  }
  std::vector<std::string> seen;
};

// Flattens the states into one string in the order they are stored, so the comparison covers order
// as well as values: DROP comes before ZOOMIN in the "off" rows but after ZOOMOUT for a playing
// camera. substr(7) cuts the "BUTTON_" prefix, turning BUTTON_LOGIN into "LOGIN=1 "; a name
// shorter than seven characters would throw.
std::string States(const ButtonOutputs& out) {
  std::string s;
  for (const auto& [name, state] : out.states) s += name.substr(7) + "=" + std::to_string(state) + " ";
  return s;
}

}  // namespace

TEST(Buttons, RefreshOfItemKindsAndPaneStates) {
  struct Case {
    const char* name;
    ButtonInputs in;
    std::string states;
    bool ptz;
    bool enabled, home;
    int capability;
  };
  ButtonInputs base;
  base.firstServerLoggedIn = true;
  base.hasPaneRecord = true;
  base.cameraKnown = true;
  base.itemShown = true;
  base.cameraCapability = 0x7;
  base.homeSupported = true;
  base.isPtz = true;
  // Applies one row's changes to a fresh copy of base, so no row can affect another and each
  // lambda lists only what differs.
  auto with = [&](auto f) {
    ButtonInputs in = base;
    f(in);
    return in;
  };
  const std::string loggedIn = "LOGIN=0 LOGOUT=1 ";
  const std::vector<Case> cases = {
      {"no pane record: the camera buttons off", with([](ButtonInputs& i) {
         i.hasPaneRecord = false;
         // This flag alone accounts for LOGIN=1 LOGOUT=0 here; the other rows keep it true and
         // expect the opposite pair.
         i.firstServerLoggedIn = false;
       }),
       "LOGIN=1 LOGOUT=0 PLAY=0 STOP=0 DROP=0 ZOOMIN=0 ZOOMOUT=0 SNAPSHOT=0 ", true, false, false, 0},
      {"pane of an unknown camera", with([](ButtonInputs& i) { i.cameraKnown = false; }),
       loggedIn + "PLAY=0 STOP=0 DROP=0 ZOOMIN=0 ZOOMOUT=0 SNAPSHOT=0 ", true, false, false, 0},
      {"playing PTZ camera", with([](ButtonInputs& i) { i.itemKind = TreeItemKind::kPlaying; }),
       loggedIn + "PLAY=0 STOP=1 ZOOMIN=1 ZOOMOUT=1 DROP=1 SNAPSHOT=1 ", true, true, true, 0x7},
      {"stopped camera", with([](ButtonInputs& i) { i.itemKind = TreeItemKind::kStopped; }),
       loggedIn + "PLAY=1 STOP=0 ZOOMIN=0 ZOOMOUT=0 DROP=1 SNAPSHOT=1 ", true, true, true, 0x7},
      {"dropped camera", with([](ButtonInputs& i) {
         i.itemKind = TreeItemKind::kDropped;
         // The PTZ controls are still reported, but disabled and with capability 0, although base
         // holds 0x7.
         i.itemShown = false;
       }),
       loggedIn + "PLAY=0 STOP=0 ZOOMIN=0 ZOOMOUT=0 DROP=0 SNAPSHOT=0 ", true, false, false, 0},
      {"digital PTZ on a fixed camera", with([](ButtonInputs& i) {
         i.itemKind = TreeItemKind::kPlaying;
         i.isPtz = false;
         // The expected capability is 0x1C, not the camera's own 0x7, and home is off even though
         // base supports it.
         i.digitalPtz = true;
       }),
       loggedIn + "PLAY=0 STOP=1 ZOOMIN=1 ZOOMOUT=1 DROP=1 SNAPSHOT=1 ", true, true, false, 0x1C},
      {"fisheye PTZ with area zoom", with([](ButtonInputs& i) {
         i.itemKind = TreeItemKind::kPlaying;
         // isPtz stays true from base, so this row also checks that the fisheye result replaces
         // the camera's own 0x7. 0x21C is 0x1C plus 0x200.
         i.fisheyePtz = true;
         i.areaZoom = true;
       }),
       loggedIn + "PLAY=0 STOP=1 ZOOMIN=1 ZOOMOUT=1 DROP=1 SNAPSHOT=1 ", true, true, false, 0x21C},
      {"fixed camera without flags", with([](ButtonInputs& i) {
         i.itemKind = TreeItemKind::kPlaying;
         // PTZ is disabled, yet 0x7 is still passed on, unlike the dropped camera's 0.
         i.isPtz = false;
       }),
       loggedIn + "PLAY=0 STOP=1 ZOOMIN=1 ZOOMOUT=1 DROP=1 SNAPSHOT=1 ", true, false, false, 0x7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ButtonOutputs out = ComputeButtons(c.in);
    EXPECT_EQ(States(out), c.states);
    EXPECT_EQ(out.ptzReported, c.ptz);
    EXPECT_EQ(out.ptzEnabled, c.enabled);
    EXPECT_EQ(out.home, c.home);
    EXPECT_EQ(out.capability, c.capability);
  }
}

TEST(Buttons, OneEventPerChangeAndNoneWithoutASink) {
  CLiveViewerModel model;
  Events events;
  model.SetButtonSink(events.Sink());
  EXPECT_FALSE(model.EnableButton("BUTTON_LOGIN", true)) << "enabled from the start";
  EXPECT_TRUE(model.EnableButton("BUTTON_MANUALRECORD", true)) << "new names start disabled";
  EXPECT_FALSE(model.EnableButton("BUTTON_MANUALRECORD", true));
  EXPECT_TRUE(model.EnableButton("BUTTON_MANUALRECORD", false));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"BUTTON_MANUALRECORD=1", "BUTTON_MANUALRECORD=0"}));

  // Without the page's callback the state is not taken: the first event
  // once it is set still comes.
  model.SetButtonSink(nullptr);
  EXPECT_FALSE(model.EnableButton("BUTTON_LOGOUT", true));
  model.SetButtonSink(events.Sink());
  EXPECT_TRUE(model.EnableButton("BUTTON_LOGOUT", true));

  // The tick refresh twice in a row: events only the first time, the PTZ
  // controls each time, between the login buttons and the others.
  ButtonInputs in;
  // BUTTON_LOGOUT was left enabled above and no login is set here, so the first refresh has
  // exactly one change to send: LOGOUT=0.
  in.hasPaneRecord = true;
  events.seen.clear();
  std::vector<std::string> order;
  auto ptz = [&](bool, bool, int) { order.push_back("ptz"); };
  // Writes names into the same list as the PTZ callback, which shows how the two interleave, and
  // forwards to events to keep the status values.
  auto sink = [&](const std::string& name, clientkit::ButtonStatus status) {
    order.push_back(name);
    events.Sink()(name, status);
  };
  model.SetButtonSink(sink);
  RefreshButtons(model, in, ptz);
  RefreshButtons(model, in, ptz);
  EXPECT_EQ(events.seen, std::vector<std::string>{"BUTTON_LOGOUT=0"});
  EXPECT_EQ(order, (std::vector<std::string>{"BUTTON_LOGOUT", "ptz", "ptz"}));
}

TEST(Buttons, TimerPeriodsAreSettings) {
  ViewerTimings t;
  EXPECT_EQ(t.CreationTimers(true),
            (std::vector<std::pair<int, unsigned>>{
                {0, 1}, {1, 33}, {2, 30000}, {3, 100}, {4, 500}, {7, 1000}, {5, 1000}, {9, 500}, {8, 2000}}));
  t.reconnectMs = 40;
  t.textCheckMs = 7;
  // Taken after the edits above. Without the login timer, id 0 is left out and the list starts at
  // id 1.
  const auto fast = t.CreationTimers(false);
  EXPECT_EQ(fast.front().first, 1) << "no start-up login asked";
  EXPECT_EQ(t.PeriodOf(2), 40u);
  EXPECT_EQ(t.PeriodOf(7), 7u);
  // Id 10 has a period although it is not among the timers started at creation; an id without a
  // period, such as 11, gives 0.
  EXPECT_EQ(t.PeriodOf(10), 50u);
  EXPECT_EQ(t.PeriodOf(11), 0u);
}
