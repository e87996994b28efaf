// The viewer's login session against a scripted QVSP peer: kicks as a
// table (reasons 0 and 3 queue one re-login, 1 and 2 log out for good),
// the login worker that has the login dialog asked on the window's thread
// and is stopped without waiting on it, logout, a cancelled login, the
// start-up sequence and the manual-recording push.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/ViewerButtons.h"
#include "Vistel/viewer/UiRequest.h"
#include "Vistel/viewer/ViewerSession.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/res/ServerErrorText.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/ScriptedQvspPeer.h"
#include "UiQueue.h"

namespace ck = clientkit;
using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;
using namespace vistel;

namespace {

// Server 1 logged in (its USERLOGOUT goes to the scripted peer), two
// items of it, and every seam writing into one log.
class Session : public testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    ck::QvTrans();
    AddServer("R1", true);
    for (int i = 0; i < 2; ++i) {
      auto* item = new TreeItemInfo;
      item->nServerId = 1;
      item->nCameraId = i;
      item->nItemId = 10 + i;
      item->nKind = 0;
      item->nDisplay2 = 1;
      item->nStream = 1;
      items.AddItem(item);
    }
  }
  void TearDown() override {
    session.reset();
    MarkLoggedIn(false);  // no logout of the record at the end
  }

  void AddServer(const std::string& name, bool loggedIn) {
    CRemoteServer r("127.0.0.1");
    r.m_nServerId = 1;
    r.m_nPort = peer.Port();
    r.m_Client.SetSettings(clienttest::FastQvspSettings());
    r.m_strName = name;
    r.m_bLoggedIn = loggedIn ? 1 : 0;
    r.m_strLoginUser = "admin";
    r.m_strLoginPassword = "pw";
    servers.AddServer(r);
  }
  // What a login dialog that logs in does to the model.
  void MarkLoggedIn(bool on) {
    CRemoteServer copy;
    servers.GetServer(1, copy);
    copy.m_bLoggedIn = on ? 1 : 0;
    servers.UpdateServer(copy);
  }

  void Make() {
    ViewerSessionSeams s;
    s.postToUi = ui.Poster();
    s.runLoginDialog = [this](int id, std::function<void(int)> done) {
      Log("dialog " + std::to_string(id));
      if (holdDialog) return void(held = std::move(done));
      if (dialogLogsIn) MarkLoggedIn(true);
      done(dialogLogsIn ? ck::IDOK : ck::IDCANCEL);
    };
    s.runConnectDialog = [this](std::function<void()> done) {
      Log("connect dialog");
      done();
    };
    s.refreshServerCameras = [this](int id) { Log("refresh " + std::to_string(id)); };
    s.disconnectServerCameras = [this](int id) { Log("disconnect " + std::to_string(id)); };
    s.resetServerItems = [this](int id) { Log("reset items " + std::to_string(id)); };
    s.reconnectLostCameras = [this] { Log("reconnect"); };
    s.loseServerCameras = [this](int id) { Log("lose cameras " + std::to_string(id)); };
    s.closeLoginDialogs = [this](int id) { Log("close login dialogs " + std::to_string(id)); };
    s.connectAll = [this] { Log("connect all"); };
    s.stopAutoScan = [this] { return std::exchange(scanning, false); };
    s.saveSettings = [this] { Log("save"); };
    s.postItemStatus = [this](int id) { Log("item status " + std::to_string(id)); };
    s.updateLayoutButtons = [this](int l) { Log("layout buttons " + std::to_string(l)); };
    s.buttonStatus = [this](const std::string& n, clientkit::ButtonStatus st) {
      Log(n + " " + std::to_string(static_cast<int>(st)));
    };
    model.SetButtonSink([this](const std::string& name, clientkit::ButtonStatus v) {
      Log(name + "=" + std::to_string(static_cast<int>(v)));
    });
    s.setButtonState = [this](const std::string& n, int st) { model.EnableButton(n, st == 1); };
    s.cameraInfoChanged = [this](int n, const std::string& info) {
      Log("CameraInfoChanged " + std::to_string(n) + " \"" + info + "\"");
    };
    s.loginUserAccount = [this](const std::string& u, const std::string& p) { Log("account " + u + "/" + p); };
    s.closeErrorBox = [this](const std::string& text) { Log("close box " + text); };
    ViewerTimings t;
    t.retrySleepMs = 5;
    session = std::make_unique<CViewerSession>(&servers, &items, s, t);
  }
  void Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMu);
    log.push_back(line);
  }
  std::vector<std::string> TakeLog() {
    std::lock_guard<std::mutex> lock(logMu);
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  bool Logged(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMu);
    for (const auto& l : log)
      if (l == line) return true;
    return false;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const std::string& c : boxes.Calls())
      if (c.rfind("MessageBox", 0) == 0) out.push_back(c);
    return out;
  }

  CScriptedQvspPeer peer;
  // Outlives the servers, whose logouts still in flight post to it.
  viewertest::CUiQueue ui;
  CRemoteServerMgr servers;
  CTreeItemMgr items;
  CLiveViewerModel model;
  clienttest::CRecordingUiServices boxes;
  std::unique_ptr<CViewerSession> session;
  bool dialogLogsIn = false;
  bool holdDialog = false;  // the dialog stays open until held runs
  std::function<void(int)> held;
  bool scanning = false;
  std::mutex logMu;
  std::vector<std::string> log;
};

}  // namespace

TEST_F(Session, KickReasonsAsATable) {
  struct Case {
    int reason;
    const char* name;  // the server's; empty: the address names it
    int code;          // of the text; 0: none
    bool queued;
  } cases[] = {
      {0, "R1", 608, true}, {1, "R1", 609, false}, {2, "", 610, false}, {3, "R1", 606, true}, {7, "R1", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("reason " + std::to_string(c.reason));
    servers.RemoveAllServers();
    AddServer(c.name, true);
    peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
    Make();
    TakeLog();
    const size_t before = Boxes().size();
    session->OnServerKicked(1, c.reason);
    EXPECT_FALSE(servers.IsServerLogin(1));
    EXPECT_EQ(session->PendingServers(), c.queued ? std::vector<int>{1} : std::vector<int>{});
    const std::vector<std::string> got = TakeLog();
    EXPECT_EQ(std::count(got.begin(), got.end(), "disconnect 1"), c.queued ? 0 : 1)
        << "a re-login keeps the items, a logout for good disconnects them";
    EXPECT_EQ(got.back(), "CameraInfoChanged 0 \"\"");
    const std::string server = std::string("(Server: ") + (c.name[0] ? c.name : "127.0.0.1") + ")";
    const std::string text = (c.code ? ck::GetServerErrorText(c.code) : std::string()) + server;
    ASSERT_EQ(Boxes().size(), before + 1) << "one box, also for a failed quiet logout";
    // A recorder gone away is told without holding the window: its panes
    // say "Lost" too.
    const unsigned style = ck::MB_ICONERROR | (c.reason == 3 ? ck::MB_MODELESS : 0);
    EXPECT_EQ(Boxes().back(), "MessageBox|Error|" + text + "|" + std::to_string(style));
    // The items written back whole after a re-login's logout.
    TreeItemInfo item;
    ASSERT_TRUE(items.GetItem(10, item));
    EXPECT_EQ(item.nDisplay2, 1);
    session.reset();
  }
}

TEST_F(Session, TwoKicksQueueOnceAndTheWorkerAsksTheWindowForTheDialog) {
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
  Make();
  session->OnServerKicked(1, kKickedByRecorder);
  session->OnServerKicked(1, kKickedByRecorder);
  EXPECT_EQ(session->PendingServers(), std::vector<int>{1});
  EXPECT_TRUE(session->IsWorkerRunning());
  // The worker's pass waits for the window's thread to run the dialog.
  ASSERT_TRUE(viewertest::WaitUntil([&] { return ui.Size() == 1; }));
  EXPECT_FALSE(Logged("dialog 1")) << "never on the worker's thread";
  int saved = -1;
  servers.GetSavePassword(1, saved);
  EXPECT_EQ(saved, 1) << "set for the login";
  TakeLog();
  dialogLogsIn = true;
  ui.Pump();
  ASSERT_TRUE(viewertest::WaitUntil([&] { return Logged("reconnect"); }));
  ASSERT_TRUE(viewertest::WaitUntil([&] { return !session->IsWorkerRunning(); })) << "the list is worked off";
  EXPECT_TRUE(session->PendingServers().empty());
  servers.GetSavePassword(1, saved);
  EXPECT_EQ(saved, 0) << "restored";
  const std::vector<std::string> got = TakeLog();
  EXPECT_EQ(got, (std::vector<std::string>{"reset items 1", "dialog 1", "account admin/pw", "refresh 1",
                                           "close login dialogs 1", "BUTTON_PREVIEW_AUTOSCAN 2", "reconnect"}));
}

// The box that told of a lost recorder closes once it is logged in to
// again; a kick's box stays for the user. Only a lost recorder's cameras
// are lost with it (a kick disconnects them).
TEST_F(Session, TheBoxOfALostRecorderClosesWhenItIsBack) {
  for (const int reason : {kKeepAliveLost, kKickedByRecorder}) {
    SCOPED_TRACE(reason);
    MarkLoggedIn(true);
    peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
    Make();
    const size_t before = Boxes().size();
    session->OnServerKicked(1, reason);
    ASSERT_EQ(Boxes().size(), before + 1);
    const std::string text = session->KickMessage(1, reason);
    EXPECT_EQ(Logged("lose cameras 1"), reason == kKeepAliveLost);
    session->StopWorker();
    TakeLog();
    dialogLogsIn = true;
    session->Login();
    ASSERT_TRUE(servers.IsServerLogin(1));
    EXPECT_TRUE(Logged("close login dialogs 1")) << "a dialog left open would log in again";
    EXPECT_EQ(Logged("close box " + text), reason == kKeepAliveLost) << testing::PrintToString(TakeLog());
    session.reset();
  }
}

TEST_F(Session, StoppingTheWorkerCancelsTheQuestionItWaitsOn) {
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
  Make();
  // A kick asks through the dialog (a lost keep-alive tries the last
  // account first).
  session->OnServerKicked(1, kKickedByRecorder);
  ASSERT_TRUE(viewertest::WaitUntil([&] { return ui.Size() == 1; }));
  // The window stops the worker while its question is still queued: the
  // join returns, and the question, run later, shows no dialog.
  const auto start = std::chrono::steady_clock::now();
  session->StopWorker();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ui.Pump();
  EXPECT_FALSE(Logged("dialog 1"));

  // The page's Login meanwhile takes the server off the list: the queued
  // question shows no second dialog and the worker ends.
  session.reset();
  MarkLoggedIn(true);
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
  Make();
  session->OnServerKicked(1, kKickedByRecorder);
  ASSERT_TRUE(viewertest::WaitUntil([&] { return ui.Size() == 1; }));
  TakeLog();
  session->Login();
  EXPECT_TRUE(session->PendingServers().empty());
  ui.Pump();
  const std::vector<std::string> got = TakeLog();
  EXPECT_EQ(std::count(got.begin(), got.end(), "dialog 1"), 1);
  EXPECT_FALSE(session->IsWorkerRunning());
}

// Before the setup dialog only a pending server is taken off the list:
// the items of a server that plays stay as they are.
TEST_F(Session, ForgettingPendingServersLeavesTheOthersItems) {
  Make();
  session->ForgetPendingServers();
  EXPECT_TRUE(TakeLog().empty()) << "not pending: nothing reset";
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
  session->OnServerKicked(1, kKickedByRecorder);
  ASSERT_EQ(session->PendingServers(), std::vector<int>{1});
  TakeLog();
  session->ForgetPendingServers();
  EXPECT_TRUE(session->PendingServers().empty());
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"reset items 1"});
}

TEST_F(Session, LogoutAndACancelledLogin) {
  Make();
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
  scanning = true;
  session->Logout();
  EXPECT_FALSE(servers.IsServerLogin(1));
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"reset items 1", "save", "disconnect 1", "BUTTON_PREVIEW_AUTOSCAN 2",
                                                 "CameraInfoChanged 0 \"\""}));
  EXPECT_TRUE(Boxes().empty()) << "the recorder took the logout";
  EXPECT_NE(peer.Wait(1).at(0).bytes.find("USERLOGOUT"), std::string::npos);
  session->Logout();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"reset items 1"}) << "not logged in: nothing more";

  // The page's Login: the dialog is cancelled, the button seen released
  // and pressed again.
  session->Login();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"reset items 1", "reset items 1", "dialog 1", "BUTTON_LOGIN=0",
                                                 "BUTTON_LOGIN=1", "BUTTON_PREVIEW_AUTOSCAN 2"}));

  // A logout the recorder does not answer shows 606, unless quiet.
  MarkLoggedIn(true);
  peer.Push(clienttest::ScriptedReply{"", true, 100});
  session->LogoutServer(1, false, false);
  EXPECT_FALSE(servers.IsServerLogin(1)) << "at once, the request still waiting";
  EXPECT_TRUE(Boxes().empty()) << "the window's thread does not wait for the answer";
  ASSERT_TRUE(viewertest::WaitUntil([&] {
    ui.Pump();
    return !Boxes().empty();
  }));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "MessageBox|Error|" + ck::GetServerErrorText(606) + "|16");
}

TEST_F(Session, StartupConnectsAllOnlyWhenTheFirstServerLoggedIn) {
  struct Case {
    bool loggedIn, flag, connectAll;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.loggedIn) + std::to_string(c.flag));
    MarkLoggedIn(c.loggedIn);
    Make();
    session->RunStartup(c.flag, 6);
    const std::vector<std::string> got = TakeLog();
    std::vector<std::string> want = {"connect dialog", "item status 10", "item status 11", "layout buttons 6"};
    if (c.connectAll) want.push_back("connect all");
    if (c.loggedIn) want.push_back("account admin/pw");
    EXPECT_EQ(got, want);
  }
}

TEST_F(Session, ManualRecordingPushSetsItsButtonOnChange) {
  Make();
  session->OnManualRecordState(1);
  session->OnManualRecordState(1);
  session->OnManualRecordState(0);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"BUTTON_MANUALRECORD=1", "BUTTON_MANUALRECORD=0"}));
}

TEST_F(Session, OneLoginDialogAtATime) {
  MarkLoggedIn(false);
  Make();
  holdDialog = true;
  session->Login();
  session->Login();
  std::vector<std::string> got = TakeLog();
  EXPECT_EQ(std::count(got.begin(), got.end(), "dialog 1"), 1) << "the open dialog is the answer";
  ASSERT_TRUE(held);
  held(ck::IDCANCEL);
  got = TakeLog();
  EXPECT_EQ(got, (std::vector<std::string>{"BUTTON_LOGIN=0", "BUTTON_LOGIN=1", "BUTTON_PREVIEW_AUTOSCAN 2"}));
  session->Login();
  got = TakeLog();
  EXPECT_EQ(std::count(got.begin(), got.end(), "dialog 1"), 1) << "closed: the next Login opens it again";
  // The session goes while its dialog is open: the late answer finds none.
  session.reset();
  held(ck::IDOK);
  EXPECT_TRUE(TakeLog().empty());
}

// The question a worker puts to the window's thread: answered, cancelled
// while queued (never asked), cancelled while a dialog is open (the worker
// goes on; the late answer is dropped), and refused after a cancel.
TEST(UiRequest, AnswersCancelsAndRefuses) {
  viewertest::CUiQueue ui;
  CUiRequest request;
  int answer = -1, asked = 0;
  std::function<void(int)> open;  // a dialog still open
  auto question = [&](std::function<void(int)> reply) {
    ++asked;
    open = std::move(reply);
  };
  bool got = false;
  std::thread worker([&] { got = request.Ask(ui.Poster(), question, answer); });
  ASSERT_TRUE(viewertest::WaitUntil([&] { return ui.Size() == 1; }));
  ui.Pump();
  open(7);
  worker.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(answer, 7);

  // Cancelled while the dialog is open: the worker goes on at once.
  answer = -1;
  worker = std::thread([&] { got = request.Ask(ui.Poster(), question, answer); });
  ASSERT_TRUE(viewertest::WaitUntil([&] { return ui.Size() == 1; }));
  ui.Pump();
  request.Cancel();
  worker.join();
  EXPECT_FALSE(got);
  open(1);
  EXPECT_EQ(answer, -1) << "the late answer is dropped";
  EXPECT_EQ(asked, 2);

  // After a cancel nothing more is asked, and a queued question never runs.
  EXPECT_FALSE(request.Ask(ui.Poster(), question, answer));
  EXPECT_EQ(ui.Size(), 0u);
  CUiRequest second;
  worker = std::thread([&] { got = second.Ask(ui.Poster(), question, answer); });
  ASSERT_TRUE(viewertest::WaitUntil([&] { return ui.Size() == 1; }));
  second.Cancel();
  worker.join();
  ui.Pump();
  EXPECT_EQ(asked, 2);
}
