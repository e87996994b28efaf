// The playback control through its scripting bridge: members by name and
// DISPID, SendWebCmd's words reaching the viewer, the methods with logic
// of their own, the host of the page address, the language, the login
// path, instance numbers, events, the saved properties and bad input.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/control/ReplonCtrl.h"
#include "Replon/engine/H264Player.h"
#include "Replon/control/ReplonDispatch.h"
#include "Replon/control/ReplonPropPage.h"
#include "Replon/app/VolumeOutMaster.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/ViewerDlg.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"
#include "support/QtApp.h"

using namespace replon;

namespace {

// One event as the page would receive it. The arguments are copied, because the sink just gets a
// reference to them.
struct Fired {
  int dispid;
  std::string name;
  std::vector<CtlValue> args;
};

// Calls go through the member table as a script's would, and fired events are collected in order.
// The message loop is declared before the controls, so it is still there while they are destroyed.
struct ControlFixture : ::testing::Test {
  ControlFixture() { clienttest::EnsureQtApp(); }

  // A control as a page makes it; the viewer's own login waits for the
  // page: no test here reaches a recorder.
  CReplonCtrl* Make(const std::vector<std::pair<std::string, std::string>>& params = {{"IP", "127.0.0.1"}}) {
    std::string error;
    std::unique_ptr<IScriptControl> c = CreateReplonControl("REPLON.ReplonCtrl.1", error);
    EXPECT_TRUE(c) << error;
    if (!c) return nullptr;
    // Set before the caller's parameters and before any window exists. A test that wants the
    // viewer's own login sets it to "1" afterwards, ahead of creating the window.
    c->SetObjectParam("LoginFromParam", "0");
    for (const auto& p : params) EXPECT_TRUE(c->SetObjectParam(p.first, p.second)) << p.first;
    // The sink is a plain function with a context pointer, so the lambda cannot capture anything
    // and reaches the fixture through the last argument.
    c->SetEventSink(
        [](int dispid, const char* name, const std::vector<CtlValue>& args, void* ctx) {
          static_cast<ControlFixture*>(ctx)->events.push_back({dispid, name, args});
        },
        this);
    // The fixture takes ownership here and callers get a plain pointer. It stays valid when the
    // vector grows, since just the owning pointers move, and ends when a test resets that entry.
    controls.emplace_back(static_cast<CReplonCtrl*>(c.release()));
    return controls.back().get();
  }

  // Looks the member up by name and invokes it. An unknown name returns false before result and
  // lastError are touched; in other cases both are written, whether the call succeeds or not.
  bool Call(IScriptControl& c, const std::string& member, const std::vector<CtlValue>& args, CtlValue* result = nullptr,
            bool put = false) {
    const DispMember* m = clientkit::FindMember(ReplonMembers(), member);
    if (m == nullptr) return false;
    CtlValue r;
    std::string error;
    const bool ok = c.Invoke(*m, put, args, r, error);
    if (result) *result = r;
    lastError = error;
    return ok;
  }

  clientkit::CMessageLoop loop;
  std::vector<std::unique_ptr<CReplonCtrl>> controls;
  std::vector<Fired> events;
  std::string lastError;
};

// A master output that just remembers the last value it was given. It starts at -100, outside its
// own range of 0 to 100, so a volume that was not set cannot be taken for a real one.
class CFakeVolume : public IVolume {
 public:
  BOOL IsReady() override { return TRUE; }
  void EnableLine() override {}
  void DisableLine() override {}
  int GetStepCount() override { return 100; }
  int GetMinimum() override { return 0; }
  int GetMaximum() override { return 100; }
  int GetVolume() override { return set; }
  void SetVolume(int value) override { set = value; }
  void SetChangeCallback(VolumeChangeProc, void*) override {}
  int set = -100;
};

}  // namespace

TEST_F(ControlFixture, MembersByNameAndDispid) {
  const struct {
    const char* name;
    int dispid;
  } cases[] = {{"SendWebCmd", 7}, {"sendwebcmd", 7},   {"ShowTrackbar", 2},     {"IP", 14},
               {"Port", 1},       {"VC2005Check", 12}, {"SetPlaybackPort", 15}, {"GoToURLCheck", 13}};
  // Names are found whatever their case, as the two spellings of SendWebCmd show. Looking up by
  // DISPID must give the very same table entry, so both ways share one table.
  for (const auto& c : cases) {
    const DispMember* m = clientkit::FindMember(ReplonMembers(), c.name);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->dispid, c.dispid) << c.name;
    EXPECT_EQ(clientkit::FindMember(ReplonMembers(), c.dispid), m) << c.dispid;
  }
  EXPECT_EQ(clientkit::FindMember(ReplonMembers(), "AboutBox"), nullptr) << "declared, not built";
  EXPECT_EQ(clientkit::FindMember(ReplonMembers(), -552), nullptr);
  EXPECT_EQ(ReplonMembers().size(), 15u);
  EXPECT_EQ(ReplonEvents().size(), 6u);

  CReplonCtrl* c = Make();
  CtlValue v;
  // By DISPID 2 and 14: the trackbar flag and the address the window uses.
  const DispMember* trackbar = clientkit::FindMember(ReplonMembers(), 2);
  std::string error;
  ASSERT_TRUE(c->Invoke(*trackbar, true, {CtlValue::Bool(true)}, v, error)) << error;
  ASSERT_TRUE(c->Invoke(*trackbar, false, {}, v, error));
  EXPECT_EQ(v.n, TRUE);
  EXPECT_TRUE(c->IsModified());
  // Has to come before the window is created, because that is where the control settles its host
  // and passes the trackbar flag to the viewer.
  ASSERT_TRUE(c->Invoke(*clientkit::FindMember(ReplonMembers(), 14), true, {CtlValue::String("10.1.2.3")}, v, error));
  ASSERT_EQ(c->CreateControlWindow(800, 600), 0);
  EXPECT_EQ(c->Host(), "10.1.2.3");
  EXPECT_EQ(c->Viewer()->ShowTrackbar(), TRUE);
  EXPECT_EQ(c->Viewer()->ClientWidth(), 800);
  EXPECT_EQ(c->Viewer()->Embedded(), 1);

  const struct {
    const char* member;
    std::vector<CtlValue> args;
    bool put;
    const char* error;
  } bad[] = {
      {"SendWebCmd", {CtlValue::Long(1)}, false, "argument 1 must be a string"},
      {"SendWebCmd", {}, false, "expects 1 argument(s)"},
      {"Port", {CtlValue::String("x")}, true, "argument 1 must be a number"},
      {"SetPlaybackPort", {CtlValue::Long(1)}, true, "a method cannot be put"},
      {"Port", {CtlValue::Long(1)}, false, "a property get takes no argument"},
  };
  // Wrong count, wrong type and wrong kind of access are refused with a text of their own. The
  // comparison is exact, so a change of wording in the bridge shows up here.
  for (const auto& b : bad) {
    EXPECT_FALSE(Call(*c, b.member, b.args, nullptr, b.put)) << b.member;
    EXPECT_EQ(lastError, b.error) << b.member;
  }
}

TEST_F(ControlFixture, WordsReachTheViewer) {
  // The output commands' own windows would wait for a user here.
  struct QuietOutputs {
    // Replaces all the window-opening commands at once: the setting window answers as if cancelled
    // and the other four do nothing. It must be in place before the first word is sent.
    QuietOutputs() {
      ViewerDialogs d;
      d.setting = [](CViewerDlg&, int, GeneralSettings&) { return clientkit::IDCANCEL; };
      d.saveAvi = d.saveImage = d.print = d.backup = [](CViewerDlg&) {};
      SetViewerDialogs(std::move(d));
    }
    // Done in a destructor so that the built-in windows come back for later tests even when an
    // assertion leaves this one early.
    ~QuietOutputs() { SetViewerDialogs(BuiltInViewerDialogs()); }
  } quiet;
  CReplonCtrl* c = Make();
  ASSERT_EQ(c->CreateControlWindow(800, 600), 0);
  const struct {
    const char* word;
    const char* call;  // "" for nothing
  } cases[] = {
      {"play", "OnPlay"},
      {"Play", ""},
      {"PLAY", ""},
      {"play ", ""},
      {"", ""},
      {"stop", "OnStop"},
      {"pause", "OnPause"},
      {"stepforward", "OnStepForward"},
      {"stepbackward", "OnStepBackward"},
      {"previous", "OnPrevious"},
      {"next", "OnNext"},
      {"cuein", "OnCueIn"},
      {"cueout", "OnCueOut"},
      {"speeddown", "OnSpeedDown"},
      {"speedup", "OnSpeedUp"},
      {"zoomin", "OnZoomIn"},
      {"zoomout", "OnZoomOut"},
      {"view1x1", "OnView1x1"},
      {"view2x2", "OnView2x2"},
      {"view3x3", "OnView3x3"},
      {"view4x4", "OnView4x4"},
      {"fullscreen", "OnFullScreen"},
      {"view_actual", "OnViewActual"},
      {"openrecord", "OnOpenRecord"},
      {"mute", "OnMute"},
      {"setting", "OnSetting"},
      {"browse_mode", "OnBrowseMode"},
      {"search_mode", "OnSearchMode"},
      {"saveavi", "OnSaveAvi"},
      {"saveimage", "OnSaveImage"},
      {"print", "OnPrint"},
      {"backup", "OnBackup"},
      {"postprocess", "OnShowPostProcess"},
      {"logviewer", ""},
      {"volumeup", ""},
      {"volumedown", ""},
  };
  // Words are compared exactly, unlike member names: "Play" and "play " with a blank are refused.
  // Each word that leads to a call adds exactly one entry to the viewer's list, so the length is
  // taken before sending.
  for (const auto& w : cases) {
    const size_t before = c->Viewer()->Calls().size();
    // A word it does not know is refused by name; a known one without a
    // call of its own ("logviewer", the volume) is answered.
    const bool known = w.call[0] != '\0' || w.word == std::string("logviewer") || w.word == std::string("volumeup") ||
                       w.word == std::string("volumedown");
    EXPECT_EQ(Call(*c, "SendWebCmd", {CtlValue::String(w.word)}), known) << w.word << ": " << lastError;
    if (!known) {
      EXPECT_EQ(lastError, "unknown command \"" + std::string(w.word) + "\"");
    }
    const std::vector<std::string>& calls = c->Viewer()->Calls();
    if (w.call[0] == '\0') {
      EXPECT_EQ(calls.size(), before) << "\"" << w.word << "\"";
    } else {
      // The length has to be right before the last entry means anything; otherwise it would be the
      // call of an earlier word.
      ASSERT_EQ(calls.size(), before + 1) << w.word;
      EXPECT_EQ(calls.back(), w.call);
    }
  }
  // With the viewer's master output: one step from the viewer's volume.
  CFakeVolume volume;
  c->Viewer()->SetVolumeOut(&volume);
  // Both steps start from this 40: up sends 41, and down then sends 39 and not 40. The step goes
  // to the output and does not change the value the next step starts from.
  c->Viewer()->SetVolume(40);
  Call(*c, "SendWebCmd", {CtlValue::String("volumeup")});
  EXPECT_EQ(volume.set, 41);
  Call(*c, "SendWebCmd", {CtlValue::String("volumedown")});
  EXPECT_EQ(volume.set, 39);
  // The fake output lives in this function while the viewer lives on in the fixture, so the viewer
  // must let go of it first.
  c->Viewer()->SetVolumeOut(nullptr);

  CtlValue r;
  ASSERT_TRUE(Call(*c, "SeekToPosition", {CtlValue::String("SLIDER_PLAY"), CtlValue::Long(300)}, &r));
  EXPECT_EQ(r.n, TRUE);
  // The two methods share one viewer call and differ in the code they pass: 4 for a seek and 5 for
  // a drag.
  EXPECT_EQ(c->Viewer()->Calls().back(), "OnSliderRequest SLIDER_PLAY 4 300");
  // The position is cut to 16 bits on its way: 70000 - 65536 = 4464.
  ASSERT_TRUE(Call(*c, "DragToPosition", {CtlValue::String("SLIDER_SPEED"), CtlValue::Long(70000)}, &r));
  EXPECT_EQ(c->Viewer()->Calls().back(), "OnSliderRequest SLIDER_SPEED 5 4464") << "a short's position";

  // After LeavePage: nothing reaches anything, the answers stay.
  ASSERT_TRUE(Call(*c, "GoToURLCheck", {}, &r));
  EXPECT_EQ(r.n, TRUE);
  // Leaving takes down the viewer and the engine and clears this instance's slot in both global
  // tables, so nobody can reach the deleted engine through its number.
  ASSERT_TRUE(Call(*c, "LeavePage", {}));
  EXPECT_EQ(c->Viewer(), nullptr);
  EXPECT_EQ(c->Engine(), nullptr);
  EXPECT_EQ(g_Engines[static_cast<size_t>(c->Instance())], nullptr);
  EXPECT_EQ(g_ViewerEngines[static_cast<size_t>(c->Instance())], nullptr);
  ASSERT_TRUE(Call(*c, "GoToURLCheck", {}, &r));
  EXPECT_EQ(r.n, FALSE);
  ASSERT_TRUE(Call(*c, "SendWebCmd", {CtlValue::String("play")}));
  ASSERT_TRUE(Call(*c, "SeekToPosition", {CtlValue::String("SLIDER_PLAY"), CtlValue::Long(1)}, &r));
  EXPECT_EQ(r.n, TRUE);
  // A page may leave more than once; with nothing left to take down, the second call still
  // succeeds.
  ASSERT_TRUE(Call(*c, "LeavePage", {}));
}

TEST_F(ControlFixture, MethodsOfTheirOwn) {
  CReplonCtrl* c = Make();
  CtlValue r;
  // The answer is the same for null, negative and ordinary values, so the argument is just a
  // number here.
  for (long view : {0L, -1L, 123456L}) {
    ASSERT_TRUE(Call(*c, "VC2005Check", {CtlValue::Long(view)}, &r));
    EXPECT_EQ(r.s, "2005!");
  }
  const struct {
    long port;
    long after;
  } ports[] = {{65535, 5160}, {5161, 5161}, {0, 5161}, {-1, 5161}, {70000, 5161}, {65534, 65534}, {1, 1}};
  // The rows run in order on one control, and a refused port leaves the one before it. 65535 keeps
  // the starting 5160; after 5161 is taken, 0, -1 and 70000 change nothing. The accepted range
  // goes from 1 to 65534.
  for (const auto& p : ports) {
    ASSERT_TRUE(Call(*c, "SetPlaybackPort", {CtlValue::Long(p.port)}));
    ASSERT_TRUE(Call(*c, "Port", {}, &r));
    EXPECT_EQ(r.n, p.after) << p.port;
  }
}

TEST_F(ControlFixture, HostOfThePageAddress) {
  const struct {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://192.168.1.5:8080/playback.htm", "192.168.1.5"},
      {"HTTPS://nvr.example:443/x", "nvr.example"},
      {"http://nvr/page:8080", "nvr"},
      {"http://nvr/a/b:c/d", "nvr"},
      {"http://a:b:8080/x", "a:b"},
      {"file:///C:/pages/playback.htm", "localhost"},
      {"file://anything", "localhost"},
      {"FILE:///x", ""},
      {"http://nvr", ""},
      {"http://", ""},
      {"http:///x", ""},
      {"http://:8080/", ""},
      {"ftp://nvr/x", ""},
      {"", ""},
      {"about:blank", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CReplonCtrl::GetPageHost(c.url), c.host) << c.url;

  // The window takes the page's host when IP is empty, and the entry
  // becomes current with it.
  CReplonCtrl* c = Make({{"Port", "5170"}, {"UserName", "viewer"}, {"Password", "secret"}});
  // Make was given no IP here, which leaves the page address as the one source of the host. It
  // must be set before the window is created.
  c->SetPageUrl("http://10.9.8.7:8080/playback.htm");
  ASSERT_EQ(c->CreateControlWindow(640, 480), 0);
  EXPECT_EQ(c->Host(), "10.9.8.7");
  // The control adds an entry of its own and makes it current. The local entry at index 0 stays as
  // it was, and the remotePlayback flag tells the two apart.
  const ServerEntry* e = ReplonApp().GetCurrentServer();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->address, "10.9.8.7");
  EXPECT_EQ(e->name, "10.9.8.7");
  EXPECT_EQ(e->port, 5170u);
  EXPECT_EQ(e->user, "viewer");
  EXPECT_EQ(e->password, "secret");
  EXPECT_EQ(e->remotePlayback, 1);
  EXPECT_EQ(ReplonApp().GetServer(0)->address, "localhost");
  EXPECT_EQ(c->CreateControlWindow(640, 480), -1) << "once";
}

TEST_F(ControlFixture, LanguageWords) {
  const struct {
    const char* word;
    int app;
    int translator;
  } cases[] = {{"russian", 25, 25}, {"ru", 25, 25},      {"RU", 9, 9},          {"japan", 9, 17},
               {"ja", 9, 17},       {"", 9, 9},          {"de", 7, 7},          {"zh_TW", 4, 4},
               {"pt", 22, 2070},    {"pt_BR", 22, 1046}, {"zh_CN", 2052, 2052}, {"serbian_latin", 26, 2074},
               {"German", 9, 9}};
  // The application and the translator keep separate ids. "pt" is 2070 for the translator, and its
  // low ten bits give the application 22; "pt_BR", 1046, gives 22 as well. "japan" stays 9 for the
  // application but is 17 for the translator. Words must match exactly, so "RU" and "German" fall
  // back to 9.
  for (const auto& w : cases) {
    CReplonCtrl* c = Make({{"IP", "127.0.0.1"}, {"Language", w.word}});
    // The language word takes effect when the window is created, so each row needs a control of
    // its own.
    ASSERT_EQ(c->CreateControlWindow(320, 240), 0);
    EXPECT_EQ(ReplonApp().GetLanguage(), w.app) << w.word;
    EXPECT_EQ(c->TranslatorLanguage(), w.translator) << w.word;
  }
  QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(ControlFixture, LoginPathAndEvents) {
  // LoginFromParam 1: the viewer logs in by itself; UserLoginServer
  // changes nothing and no CreateComplete fires.
  CReplonCtrl* own = Make({{"IP", "0.0.0.0"}, {"UserName", "u1"}, {"Password", "p1"}});
  // Overrides the "0" that Make has set, while the window does not exist yet.
  own->SetObjectParam("LoginFromParam", "1");
  ASSERT_EQ(own->CreateControlWindow(320, 240), 0);
  EXPECT_FALSE(own->Viewer()->WaitsForPageLogin());
  const ServerEntry* entry = ReplonApp().GetCurrentServer();
  // Taken after the window is up, so the calls of the viewer's own login are already counted and
  // just those of UserLoginServer would show.
  const size_t calls = own->Viewer()->Calls().size();
  ASSERT_TRUE(Call(*own, "UserLoginServer", {CtlValue::String("other"), CtlValue::String("pw")}));
  EXPECT_EQ(entry->user, "u1");
  EXPECT_EQ(entry->password, "p1");
  EXPECT_EQ(own->Viewer()->Calls().size(), calls);
  // The viewer's window tells the page its first button states; nothing else.
  const auto dropButtonStates = [&] {
    // How many button states the viewer reports at start is not the subject here, so they are
    // removed and the checks below can count the remaining events exactly.
    events.erase(
        std::remove_if(events.begin(), events.end(), [](const Fired& f) { return f.name == "ButtonStatusChanged"; }),
        events.end());
  };
  dropButtonStates();
  EXPECT_TRUE(events.empty());

  // LoginFromParam 0: CreateComplete, then the page's account goes to the
  // current entry with the control's port and the viewer's timer 1 runs.
  CReplonCtrl* page = Make({{"IP", "0.0.0.0"}, {"Port", "5299"}});
  ASSERT_EQ(page->CreateControlWindow(320, 240), 0);
  EXPECT_TRUE(page->Viewer()->WaitsForPageLogin());
  dropButtonStates();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "CreateComplete");
  EXPECT_EQ(events[0].dispid, 4);
  // The port is changed after the window was made with 5299. UserLoginServer copies the control's
  // port at the time of the call, so the entry must end up with 5300.
  ASSERT_TRUE(Call(*page, "SetPlaybackPort", {CtlValue::Long(5300)}));
  ASSERT_TRUE(Call(*page, "UserLoginServer", {CtlValue::String("viewer"), CtlValue::String("secret")}));
  const ServerEntry* current = ReplonApp().GetCurrentServer();
  EXPECT_EQ(current->user, "viewer");
  EXPECT_EQ(current->password, "secret");
  EXPECT_EQ(current->port, 5300u);
  EXPECT_EQ(page->Viewer()->Calls().back(), "SetStartupTimer 1");

  // The viewer's reports come back as the page's events.
  events.clear();
  CViewerDlg* v = page->Viewer();
  // The status reaches the page as its number, 2 for released, in the second argument.
  v->ReportButton("BUTTON_PLAY", clientkit::ButtonStatus::kReleased);
  v->ReportStatus("2026/12/18", "10:00:00", "00:01", "1x", "in", "out", "1");
  // Cut to 16 bits like the positions the page sends, so the page hears 4464.
  v->ReportSlider("SLIDER_PLAY", 70000);
  v->ReportLanguageFolder("/x");
  ASSERT_EQ(events.size(), 3u) << "UpdateImgLanDir never fires";
  EXPECT_EQ(events[0].name, "ButtonStatusChanged");
  EXPECT_EQ(events[0].args[1].n, 2);
  EXPECT_EQ(events[1].name, "StatusWndChanged");
  ASSERT_EQ(events[1].args.size(), 7u);
  EXPECT_EQ(events[1].args[6].s, "1");
  EXPECT_EQ(events[2].name, "UpdateSliderPos");
  EXPECT_EQ(events[2].args[1].n, 4464);

  // Reported again unchanged, the status line and the track bar say
  // nothing; a change of either, or another track bar, is heard once.
  events.clear();
  // The values are those last reported above, so even the first round is a repetition and must
  // stay silent.
  for (int i = 0; i < 3; ++i) {
    v->ReportStatus("2026/12/18", "10:00:00", "00:01", "1x", "in", "out", "1");
    v->ReportSlider("SLIDER_PLAY", 70000);
  }
  EXPECT_TRUE(events.empty());
  // Of the five reports three are heard: the new time once, the track bar's step from 70000 to
  // 70001, and the other track bar. The last report is silent because the last position is kept
  // for each track bar; with one shared value it would have been a fourth event.
  v->ReportStatus("2026/12/18", "10:00:01", "00:01", "1x", "in", "out", "1");
  v->ReportStatus("2026/12/18", "10:00:01", "00:01", "1x", "in", "out", "1");
  v->ReportSlider("SLIDER_PLAY", 70001);
  v->ReportSlider("TRACKBAR_VOLUME", 70001);
  v->ReportSlider("SLIDER_PLAY", 70001);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].args[1].s, "10:00:01");
  EXPECT_EQ(events[1].args[0].s, "SLIDER_PLAY");
  EXPECT_EQ(events[2].args[0].s, "TRACKBAR_VOLUME");
}

TEST_F(ControlFixture, TheTimerFollowsTheMonitor) {
  CReplonCtrl* c = Make();
  ASSERT_EQ(c->CreateControlWindow(320, 240), 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits for the second check itself and not for a fixed time. The 30 seconds just keep a broken
  // timer from hanging the test, and a steady clock is not moved by changes of the system time.
  while (c->Viewer()->MonitorChecks() < 2 && std::chrono::steady_clock::now() < end) {
    loop.DispatchPending();
    const int wait = loop.NextTimerMs();
    // Sleeps until the next timer is due but for 20 ms at most: 7 stays 7, while 250 or a negative
    // value gives 20. The limit keeps the loop looking at the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(wait < 0 || wait > 20 ? 20 : wait));
  }
  EXPECT_GE(c->Viewer()->MonitorChecks(), 2);
  EXPECT_EQ(c->Viewer()->Calls().size(), 0u) << "the login waits for the page";
}

TEST_F(ControlFixture, InstanceNumbersAreNeverReused) {
  CReplonCtrl* a = Make();
  CReplonCtrl* b = Make();
  // Numbers are compared relative to this one, because earlier tests in the same process have
  // already used some.
  const int first = a->Instance();
  EXPECT_EQ(b->Instance(), first + 1);
  EXPECT_EQ(ReplonApp().Controls()[static_cast<size_t>(first)], a);
  EXPECT_EQ(g_Engines[static_cast<size_t>(first)], a->Engine());
  EXPECT_EQ(a->Engine()->GetRecordDb(), &ReplonApp().RecordDb()) << "every engine gets the one index";
  EXPECT_EQ(b->Engine()->GetRecordDb(), &ReplonApp().RecordDb());
  // The plain pointer is dangling from here on, so the checks below use the number taken earlier.
  controls.front().reset();  // a goes
  EXPECT_EQ(ReplonApp().Controls()[static_cast<size_t>(first)], nullptr) << "slot kept, emptied";
  EXPECT_EQ(g_Engines[static_cast<size_t>(first)], nullptr);
  CReplonCtrl* c = Make();
  // The first slot is free again, yet the new control gets the next number: an old number held
  // somewhere cannot lead to a different control.
  EXPECT_EQ(c->Instance(), first + 2);
  // The switches take their start values with the window only.
  const InstanceSwitches* s = GetInstanceSwitches(c->Instance());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->maxPlaybackChannels, 0);
  ASSERT_EQ(c->CreateControlWindow(320, 240), 0);
  // Read through the pointer fetched before the window was created, so the function gives the live
  // entry and not a copy. Valid numbers end at kMaxInstances - 1.
  EXPECT_EQ(s->maxPlaybackChannels, 16);
  EXPECT_EQ(s->intelligentSearch, 1);
  EXPECT_EQ(s->backupDvd, 0);
  EXPECT_EQ(s->backupCd, 1);
  EXPECT_EQ(GetInstanceSwitches(kMaxInstances), nullptr);
  EXPECT_EQ(GetInstanceSwitches(-1), nullptr);
}

// A grid can show an engine of its own through the viewers' table; a
// control made after such grids still finds its own engine at its instance
// number, and going clears only that slot.
TEST_F(ControlFixture, TheViewerTableFollowsTheInstanceNumber) {
  // One grid's slot already given back, another's still in use.
  CH264Player own;
  // The two extra slots can put the table's length ahead of the instance numbers. A control that
  // simply appended its engine would then be found under the wrong number.
  g_ViewerEngines.push_back(nullptr);
  const size_t ownSlot = g_ViewerEngines.size();
  g_ViewerEngines.push_back(&own);
  CReplonCtrl* a = Make();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(g_ViewerEngines[static_cast<size_t>(a->Instance())], a->Engine());
  // Kept for comparison alone. The control deletes this engine in the next line, so the pointer
  // must not be followed afterwards.
  const CH264Player* gone = a->Engine();
  controls.back().reset();
  for (const CH264Player* e : g_ViewerEngines) EXPECT_NE(e, gone) << "no slot keeps the deleted engine";
  EXPECT_EQ(g_ViewerEngines[ownSlot], &own) << "the grid's engine stays";
  // The engine is a local object and the table is global. The slot is emptied and not removed,
  // since removing it would shift the positions behind it.
  g_ViewerEngines[ownSlot] = nullptr;
}

// In a child process: it spends every instance number of its module.
TEST(ReplonControlLimit, CreationBeyondTheTablesFails) {
  // This style starts the test program anew for the child, so the numbers used up there are not
  // missing from the tests running in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        clienttest::EnsureQtApp();
        std::string error;
        int made = static_cast<int>(ReplonApp().Controls().size());
        while (made < kMaxInstances) {
          // Each control is destroyed at the end of its round, but its number stays spent. The
          // limit is therefore on controls ever made and not on those alive together.
          std::unique_ptr<IScriptControl> c = CreateReplonControl("REPLON.ReplonCtrl.1", error);
          // Exit code 1 means that a creation failed before the limit. At the end, 2 means that
          // the limit did not hold or that its message lacks the number 128, and 0 is success.
          // Leaving this way skips all destructors.
          if (!c) std::_Exit(1);
          ++made;
        }
        std::unique_ptr<IScriptControl> last = CreateReplonControl("REPLON.ReplonCtrl.1", error);
        std::_Exit(last == nullptr && error.find("128") != std::string::npos ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
  std::string error;
  EXPECT_EQ(CreateReplonControl("REPLON.ReplonPropPage.1", error), nullptr);
  EXPECT_NE(error.find("makes no control"), std::string::npos) << error;
  EXPECT_EQ(CreateReplonControl("replon.replonctrl.1", error), nullptr) << "exact, as registered";
}

TEST_F(ControlFixture, SavedPropertiesAndBadInput) {
  const std::string huge(1024 * 1024, 'h');
  CReplonCtrl* c = Make({{"IP", huge}, {"Language", huge}, {"UserName", huge}, {"Password", "secret"}});
  // A number must be valid from end to end: digits followed by a letter are refused, and so is a
  // value too large to hold. An unknown parameter name is refused too.
  EXPECT_FALSE(c->SetObjectParam("Port", "51x"));
  EXPECT_FALSE(c->SetObjectParam("Port", "99999999999999999999"));
  EXPECT_FALSE(c->SetObjectParam("NoSuch", "1"));
  c->SetPageUrl("http://" + huge);
  ASSERT_EQ(c->CreateControlWindow(320, 240), 0);
  EXPECT_EQ(c->Host(), huge);
  EXPECT_EQ(ReplonApp().GetLanguage(), 9);
  CtlValue r;
  // Two megabytes go in and the same length comes out, so the property is not cut to any buffer
  // size.
  ASSERT_TRUE(Call(*c, "Language", {CtlValue::String(huge + huge)}, nullptr, true));
  ASSERT_TRUE(Call(*c, "Language", {}, &r));
  EXPECT_EQ(r.s.size(), 2 * huge.size());
  const std::vector<std::string> order = {"Port",           "UserName", "Password", "ShowTrackbar",
                                          "LoginFromParam", "Language", "IP"};
  // The order is fixed, and the checks below rely on it by position: index 1 is the user name and
  // index 2 the password, which keeps its place in the list with an empty value.
  const auto saved = c->SaveObjectParams();
  ASSERT_EQ(saved.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(saved[i].first, order[i]);
  EXPECT_EQ(saved[2].second, "") << "the password is never saved";
  EXPECT_EQ(saved[1].second, huge);
  // Goes back to the control's own defaults: LoginFromParam becomes 1 although Make had set it to
  // 0, and the texts become empty.
  c->ResetState();
  EXPECT_EQ(c->m_Port, 5160);
  EXPECT_EQ(c->m_LoginFromParam, 1);
  EXPECT_TRUE(c->m_IP.empty() && c->m_Password.empty() && c->m_Language.empty());

  std::string error;
  EXPECT_FALSE(c->DoVerb("Open", error));
  EXPECT_TRUE(c->DoVerb("properties", error)) << error;
  // Checked before use, because the page is reached through a pointer, and it is the verb accepted
  // above that brings it up.
  ASSERT_NE(c->PropertyPage(), nullptr);
  EXPECT_TRUE(c->PropertyPage()->isVisible());
}
