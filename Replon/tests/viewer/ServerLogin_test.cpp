// The login dialog's OK without its window, against a scripted playback
// peer: what a login fills in, the logout before a new login, the
// server's codes, the third failure, the local entry, and what the dialog
// shows when it opens; and the worker that logs a lost session in again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include <memory>

#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/tests/support/FastTimings.h"
#include "Replon/tests/support/QvppPeer.h"
#include "Replon/viewer/LoginDlg.h"
#include "Replon/viewer/ServerLogin.h"
#include "Replon/viewer/SessionRegain.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/ScriptedQvspPeer.h"
#include "support/TempFolder.h"

using namespace replon;
using clienttest::QvspReplyHead;

namespace {

const char kOk[] = "QVPP/1.0 200 OK";

std::string LoginReply(const std::vector<std::string>& extra) {
  std::vector<std::string> lines = {"CSeq: 0",
                                    "Server-Type: NVR",
                                    "Server-Version: 3.1",
                                    "OEM-Name: Tolmo_HSX-860-4",
                                    "User-Valid: 1",
                                    "User-Session-No: 77",
                                    "User-Privilege: 9223372036854779904",  // bits 63 and 12
                                    "Channel-Numbers: 1,2,3",
                                    "Camera-Names: Door,:::,Yard",
                                    "Camera-Models: A,B,C",
                                    "Camera-ID: 10001,10002,10003"};
  lines.insert(lines.end(), extra.begin(), extra.end());
  return QvspReplyHead(kOk, lines);
}

struct LoginFixture : ::testing::Test {
  LoginFixture() : module("replon-login") {
    clienttest::EnsureQtApp();
    ReplonApp().InitInstance(module.Path());
    PlaybackLoginServices().setCameraList = [this](const std::string& n, const std::string& na, const std::string& m,
                                                   const std::string& i) {
      cameraTexts = {n, na, m, i};
    };
    PlaybackLoginServices().serverErrorText = [this](int code, const std::string& address) {
      codes.push_back(code);
      return "error " + std::to_string(code) + " at " + address;
    };
  }
  ~LoginFixture() override { PlaybackLoginServices() = LoginServices(); }

  // A remote entry for the peer, its index.
  int AddEntry(int port) {
    auto* e = new ServerEntry;
    e->name = "Shop";
    e->address = "127.0.0.1";
    e->port = static_cast<DWORD>(port);
    e->timings = playertest::FastQvppTimings();
    entry = e;
    return ReplonApp().AddServer(e);
  }

  clienttest::CTempFolder module;
  ServerEntry* entry = nullptr;
  std::vector<std::string> cameraTexts;
  std::vector<int> codes;
};

// A peer that answers USERLOGIN with the next scripted reply (the last one
// again once they run out) and USERLOGOUT with 200.
struct ScriptedLogins {
  explicit ScriptedLogins(std::vector<std::string> replies)
      : replies(std::move(replies)), peer([this](const std::string& head) { return Answer(head); }) {}
  std::string Answer(const std::string& head) {
    if (head.compare(0, 11, "USERLOGOUT ") == 0) return QvspReplyHead(kOk, {"CSeq: 0"});
    std::lock_guard<std::mutex> lock(mu);
    const std::string r = replies[std::min(next, replies.size() - 1)];
    ++next;
    return r;
  }
  std::mutex mu;
  std::vector<std::string> replies;
  size_t next = 0;
  playertest::CQvppPeer peer;
};

}  // namespace

TEST_F(LoginFixture, ALoginFillsTheEntry) {
  ScriptedLogins server({LoginReply({"Remote-Login-Timeout: 30"})});
  const int index = AddEntry(server.peer.Port());
  InstanceSwitches* s = GetInstanceSwitches(5);
  ResetInstanceSwitches(*s);
  entry->password = "kept";
  CServerLoginModel login(index, 5);
  ASSERT_EQ(login.OnOK("viewer", "secret"), CServerLoginModel::kLoggedIn);
  EXPECT_EQ(ReplonApp().GetCurrentServerIndex(), index);
  EXPECT_EQ(entry->loggedIn, 1);
  EXPECT_EQ(entry->sessionNo, 77u);
  EXPECT_EQ(entry->privilege, 0x8000000000001000ull);
  EXPECT_EQ(entry->serverKind, 1);
  EXPECT_EQ(entry->lastValue, 0) << "one playback channel: no event log";
  EXPECT_EQ(entry->user, "viewer");
  EXPECT_EQ(entry->password, "kept") << "the login stores no password";
  EXPECT_EQ(login.ChannelCount(), 1);
  EXPECT_EQ(s->generalMotion, 0);
  EXPECT_EQ(s->intelligentSearch, 0);
  EXPECT_EQ(cameraTexts, (std::vector<std::string>{"1,2,3", "Door,:::,Yard", "A,B,C", "10001,10002,10003"}));
  int minutes = 0;
  EXPECT_EQ(ReplonApp().GetLoginTimeout(minutes), 1);
  EXPECT_EQ(minutes, 30);
  EXPECT_EQ(server.peer.Count("USERLOGIN"), 1u);
  EXPECT_EQ(server.peer.Count("USERLOGOUT"), 0u);

  // OK again on the logged-in entry: its session is logged out first; a
  // login that then fails leaves the entry logged out.
  ScriptedLogins second({QvspReplyHead("QVPP/1.0 603 Forbidden", {"CSeq: 0"})});
  entry->port = static_cast<DWORD>(second.peer.Port());
  CServerLoginModel again(index);
  EXPECT_EQ(again.OnOK("viewer", "secret"), CServerLoginModel::kRetry);
  const std::vector<std::string> heads = second.peer.Heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].compare(0, 11, "USERLOGOUT "), 0) << heads[0];
  EXPECT_NE(heads[0].find("User-Session-No: 77"), std::string::npos) << heads[0];
  EXPECT_EQ(heads[1].compare(0, 10, "USERLOGIN "), 0) << heads[1];
  EXPECT_EQ(entry->loggedIn, 0);
  EXPECT_EQ(entry->sessionNo, 0u);
  EXPECT_EQ(again.Message(), "error 603 at 127.0.0.1");
  EXPECT_EQ(again.Caption(), "Error");
  ReplonApp().SetLoginTimeout("N/A");
}

TEST_F(LoginFixture, ServerCodesAndTheThirdFailure) {
  const struct {
    const char* what;
    std::string reply;  // empty: no peer listens
    std::string password;
    int code;
    int channels;
  } cases[] = {
      {"no server", "", "pw", 600, 0},
      {"user not valid", QvspReplyHead(kOk, {"CSeq: 0", "OEM-Name: HSX-860", "User-Valid: 0"}), "pw", 601, 1},
      {"password too long", LoginReply({}), std::string(256, 'p'), 602, 0},
      {"603", QvspReplyHead("QVPP/1.0 603 Denied", {"CSeq: 0"}), "pw", 603, 0},
      {"604", QvspReplyHead("QVPP/1.0 604 Busy", {"CSeq: 0"}), "pw", 604, 0},
      {"605", QvspReplyHead("QVPP/1.0 605 Limit", {"CSeq: 0"}), "pw", 605, 0},
      {"606", QvspReplyHead("QVPP/1.0 606 Expired", {"CSeq: 0"}), "pw", 606, 0},
      {"no recorder", QvspReplyHead(kOk, {"CSeq: 0", "OEM-Name: Other", "User-Valid: 1"}), "pw", 600, 0},
  };
  for (const auto& c : cases) {
    codes.clear();
    int port = 1;  // nothing listens on port 1 of loopback
    std::unique_ptr<ScriptedLogins> server;
    if (!c.reply.empty()) {
      server = std::make_unique<ScriptedLogins>(std::vector<std::string>{c.reply});
      port = server->peer.Port();
    }
    const int index = AddEntry(port);
    CServerLoginModel login(index);
    EXPECT_EQ(login.OnOK("viewer", c.password), CServerLoginModel::kRetry) << c.what;
    EXPECT_EQ(codes, std::vector<int>{c.code}) << c.what;
    EXPECT_EQ(login.ChannelCount(), c.channels) << c.what;
    EXPECT_EQ(entry->loggedIn, 0) << c.what;
  }

  // Three failed OKs of one dialog: the third cancels it.
  ScriptedLogins server({QvspReplyHead("QVPP/1.0 603 Denied", {"CSeq: 0"})});
  CServerLoginModel login(AddEntry(server.peer.Port()));
  EXPECT_EQ(login.OnOK("viewer", "a"), CServerLoginModel::kRetry);
  EXPECT_EQ(login.OnOK("viewer", "b"), CServerLoginModel::kRetry);
  EXPECT_EQ(login.OnOK("viewer", "c"), CServerLoginModel::kCancel);
  EXPECT_EQ(login.FailureCount(), 3);
  EXPECT_EQ(server.peer.Count("USERLOGIN"), 3u);
}

TEST_F(LoginFixture, TheLocalEntryAndNoEntry) {
  // Entry 0 is the local machine: never a request, always the dialog's text.
  ReplonApp().GetServer(0)->loggedIn = 1;
  CServerLoginModel local(0);
  EXPECT_EQ(local.OnOK("viewer", "secret"), CServerLoginModel::kRetry);
  EXPECT_EQ(local.Message(), "Login denied. Please enter user name and password again.");
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(ReplonApp().GetServer(0)->loggedIn, 0);
  EXPECT_EQ(ReplonApp().GetServerCount() > 0, true);

  const int current = ReplonApp().GetCurrentServerIndex();
  CServerLoginModel none(ReplonApp().GetServerCount());
  EXPECT_EQ(none.OnOK("viewer", "secret"), CServerLoginModel::kNoEntry);
  EXPECT_EQ(none.FailureCount(), 0);
  EXPECT_EQ(ReplonApp().GetCurrentServerIndex(), current);
  EXPECT_FALSE(none.Open().hasEntry);
}

TEST_F(LoginFixture, WhatTheDialogShowsWhenItOpens) {
  const int index = AddEntry(1);
  entry->password = "secret";
  CServerLoginModel::Opening o = CServerLoginModel(index).Open();
  EXPECT_TRUE(o.hasEntry);
  EXPECT_EQ(o.title, "Login - Shop 127.0.0.1");
  EXPECT_EQ(o.user, "");
  EXPECT_EQ(o.password, "") << "not kept";
  EXPECT_TRUE(o.focusUser);
  entry->user = "viewer";
  entry->savePassword = 1;
  o = CServerLoginModel(index).Open();
  EXPECT_EQ(o.password, "secret");
  EXPECT_FALSE(o.focusUser);
}

// The title is never cut: the window is as wide as its text and the title
// bar's buttons.
TEST_F(LoginFixture, TheWindowIsWideEnoughForItsTitle) {
  const int index = AddEntry(1);
  entry->name = entry->address = "127.0.0.1";
  for (const std::string& name : {std::string("127.0.0.1"), std::string(60, 'n')}) {
    entry->name = name;
    CLoginDlg dlg(index);
    dlg.show();
    const QString title = dlg.windowTitle();
    EXPECT_EQ(title.toStdString(), "Login - " + name + " 127.0.0.1");
    EXPECT_GE(dlg.width(), QFontMetrics(QApplication::font()).horizontalAdvance(title) + 150) << name;
  }
}

// The window over the model: it opens with the entry's account, a failed
// OK shows the server's text in an error box and stays open with the
// focus on the password, the third box ends it with Cancel; a login ends
// it with OK and the channel count.
TEST_F(LoginFixture, TheWindowShowsEachFailureAndCancelsAfterTheThird) {
  clienttest::CRecordingUiServices ui;
  ScriptedLogins refusing({QvspReplyHead("QVPP/1.0 603 Denied", {"CSeq: 0"})});
  const int index = AddEntry(refusing.peer.Port());
  entry->user = "viewer";
  CLoginDlg dlg(index);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Login - Shop 127.0.0.1");
  EXPECT_EQ(dlg.UserEdit()->text().toStdString(), "viewer");
  EXPECT_EQ(dlg.UserEdit()->objectName().toStdString(), "1110");
  EXPECT_EQ(dlg.PasswordEdit()->objectName().toStdString(), "1111");
  dlg.PasswordEdit()->setText("wrong");
  for (int i = 1; i <= 3; ++i) {
    dlg.OkButton()->click();
    EXPECT_EQ(ui.Calls().size(), static_cast<size_t>(i));
    EXPECT_EQ(dlg.isVisible(), i < 3) << "try " << i;
  }
  EXPECT_EQ(ui.Calls().back(), "MessageBox|Error|error 603 at 127.0.0.1|16");
  EXPECT_EQ(dlg.result(), QDialog::Rejected);

  ScriptedLogins accepting({LoginReply({})});
  entry->port = static_cast<DWORD>(accepting.peer.Port());
  CLoginDlg ok(index);
  ok.show();
  ok.PasswordEdit()->setText("secret");
  ok.OkButton()->click();
  EXPECT_FALSE(ok.isVisible());
  EXPECT_EQ(ok.result(), QDialog::Accepted);
  EXPECT_EQ(ok.ChannelCount(), 1);
  EXPECT_EQ(entry->loggedIn, 1);
}

// The lost session's regain: attempts until the recorder answers, the
// granted login handed to the poster; a refusal ends the attempts; a stop
// while nothing answers ends them too, and nothing is handed on.
namespace {

struct PostedLogins {
  std::mutex mu;
  std::vector<std::function<void()>> calls;
  CSessionRegain::Poster Poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard<std::mutex> lock(mu);
      calls.push_back(std::move(fn));
    };
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mu);
    return calls.size();
  }
  void RunAll() {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard<std::mutex> lock(mu);
      due.swap(calls);
    }
    for (auto& f : due) f();
  }
};

CSessionRegain::Account AccountAt(int port) {
  CSessionRegain::Account a;
  a.address = "127.0.0.1";
  a.port = port;
  a.timings = playertest::FastQvppTimings();
  a.user = "viewer";
  a.password = "secret";
  return a;
}

}  // namespace

TEST(SessionRegain, TriesUntilTheRecorderAnswersThenHandsTheLoginOn) {
  // Silence first (no reply within the wait), then the login.
  ScriptedLogins server({"", LoginReply({})});
  PostedLogins posted;
  CSessionRegain regain(posted.Poster(), 10);
  int granted = 0;
  DWORD session = 0;
  regain.Start(AccountAt(server.peer.Port()), [&](const QvppLoginInfo& info, int kind) {
    ++granted;
    session = info.sessionNo;
    EXPECT_EQ(kind, 1);
  });
  for (int i = 0; i < 3000 && posted.Count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(posted.Count(), 1u) << server.peer.Heads().size() << " requests, the last " << server.peer.Heads().back();
  EXPECT_EQ(granted, 0) << "applied on the poster's thread only";
  posted.RunAll();
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(session, 77u);
  EXPECT_GE(server.peer.Count("USERLOGIN"), 2u);
  EXPECT_NE(server.peer.Heads().back().find("viewer"), std::string::npos);
  regain.Stop();
}

TEST(SessionRegain, ARefusalOrAStopEndsTheAttempts) {
  {
    ScriptedLogins server({QvspReplyHead("QVPP/1.0 602 Forbidden", {"CSeq: 0"})});
    PostedLogins posted;
    CSessionRegain regain(posted.Poster(), 10);
    regain.Start(AccountAt(server.peer.Port()), [](const QvppLoginInfo&, int) { ADD_FAILURE() << "granted"; });
    for (int i = 0; i < 3000 && server.peer.Count("USERLOGIN") == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.peer.Count("USERLOGIN"), 1u) << "no second attempt after the recorder's refusal";
    regain.Stop();
    EXPECT_EQ(posted.Count(), 0u);
  }
  {
    // A login granted after the stop is not applied.
    ScriptedLogins server({LoginReply({})});
    PostedLogins posted;
    CSessionRegain regain(posted.Poster(), 10);
    regain.Start(AccountAt(server.peer.Port()), [](const QvppLoginInfo&, int) { ADD_FAILURE() << "applied"; });
    for (int i = 0; i < 3000 && posted.Count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    regain.Stop();
    posted.RunAll();
  }
  {
    // Nothing listens: stopped while it tries.
    PostedLogins posted;
    CSessionRegain regain(posted.Poster(), 10);
    regain.Start(AccountAt(1), [](const QvppLoginInfo&, int) { ADD_FAILURE() << "granted"; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(regain.Running());
    regain.Stop();
    EXPECT_FALSE(regain.Running());
    EXPECT_EQ(posted.Count(), 0u);
  }
}

// Asked to, the regain tells a refusal on the poster, once, and nothing
// tries any more; after a stop nothing is told.
TEST(SessionRegain, ARefusalIsToldWhenAsked) {
  for (const bool stopFirst : {false, true}) {
    SCOPED_TRACE(stopFirst ? "stopped before the poster ran" : "told");
    ScriptedLogins server({QvspReplyHead("QVPP/1.0 602 Forbidden", {"CSeq: 0"})});
    PostedLogins posted;
    CSessionRegain regain(posted.Poster(), 10);
    int refused = 0;
    regain.Start(
        AccountAt(server.peer.Port()), [](const QvppLoginInfo&, int) { ADD_FAILURE() << "granted"; },
        [&] { ++refused; });
    for (int i = 0; i < 3000 && posted.Count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(posted.Count(), 1u);
    EXPECT_EQ(refused, 0) << "told on the poster's thread only";
    if (stopFirst) regain.Stop();
    posted.RunAll();
    EXPECT_EQ(refused, stopFirst ? 0 : 1);
    EXPECT_EQ(server.peer.Count("USERLOGIN"), 1u);
    regain.Stop();
  }
}

namespace {

// A recorder held up: every request waits at the gate until the test opens
// it (or the bound passes), then is answered as ScriptedLogins answers.
struct HeldRecorder {
  HeldRecorder() : peer([this](const std::string& head) { return Answer(head); }) {}
  ~HeldRecorder() { Open(); }
  std::string Answer(const std::string& head) {
    {
      std::unique_lock<std::mutex> lock(mu);
      gate.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
    }
    if (head.compare(0, 11, "USERLOGOUT ") == 0) return QvspReplyHead(kOk, {"CSeq: 0"});
    return LoginReply({});
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mu);
      open = true;
    }
    gate.notify_all();
  }
  std::mutex mu;
  std::condition_variable gate;
  bool open = false;
  playertest::CQvppPeer peer;
};

// A worker's timings: each answer is waited for well past the byte wait.
CSessionRegain::Account HeldAccountAt(int port) {
  CSessionRegain::Account a = AccountAt(port);
  a.timings.replyMs = 15000;
  return a;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

// The lost session goes first, and its answer is waited for, so it never
// counts against the recorder's limit when the login comes; the login then
// waits for its own answer however long the recorder is held, and no other
// is sent meanwhile.
TEST(SessionRegain, LogsTheLostSessionOutFirstThenWaitsOnOneLogin) {
  HeldRecorder server;
  PostedLogins posted;
  CSessionRegain regain(posted.Poster(), 10);
  CSessionRegain::Account account = HeldAccountAt(server.peer.Port());
  account.lostSession = 55;
  regain.Start(account, [](const QvppLoginInfo&, int) {});
  ASSERT_TRUE(WaitFor([&] { return server.peer.Heads().size() == 1; }, 5000));
  // Held five times the byte wait: still the one request.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::vector<std::string> heads = server.peer.Heads();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].rfind("USERLOGOUT ", 0), 0u) << heads[0];
  EXPECT_NE(heads[0].find("User-Session-No: 55\r\n"), std::string::npos) << heads[0];
  server.Open();
  ASSERT_TRUE(WaitFor([&] { return posted.Count() == 1; }, 10000));
  heads = server.peer.Heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[1].rfind("USERLOGIN ", 0), 0u) << heads[1];
}

// A stop while the login waits ends that login at once, and the regain's
// destruction joins its worker without waiting out the recorder.
TEST(SessionRegain, AStopEndsTheLoginUnderWay) {
  HeldRecorder server;
  PostedLogins posted;
  auto regain = std::make_unique<CSessionRegain>(posted.Poster(), 10);
  regain->Start(HeldAccountAt(server.peer.Port()), [](const QvppLoginInfo&, int) { ADD_FAILURE() << "granted"; });
  ASSERT_TRUE(WaitFor([&] { return server.peer.Count("USERLOGIN") == 1; }, 5000));
  const auto stopped = std::chrono::steady_clock::now();
  regain->Stop();
  EXPECT_FALSE(regain->Running());
  regain.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5)) << "not the answer's 15 s";
  server.Open();
  posted.RunAll();
  EXPECT_EQ(server.peer.Count("USERLOGIN"), 1u);
}

// The user moving on at once (a local file opened, another range chosen)
// stops the logins, not the lost session's logout: cut off, that session
// would hold one of the recorder's places until it expires. Going for
// good ends that logout too, without waiting out a held recorder.
TEST(SessionRegain, AStopLeavesTheLostSessionsLogoutAndTheEndEndsIt) {
  {
    HeldRecorder server;
    server.Open();
    PostedLogins posted;
    auto regain = std::make_unique<CSessionRegain>(posted.Poster(), 10);
    CSessionRegain::Account account = HeldAccountAt(server.peer.Port());
    account.lostSession = 55;
    regain->Start(account, [](const QvppLoginInfo&, int) { ADD_FAILURE() << "granted"; });
    regain->Stop();
    ASSERT_TRUE(WaitFor([&] { return server.peer.Count("USERLOGOUT") == 1; }, 10000)) << "the logout went out";
    EXPECT_NE(server.peer.Heads()[0].find("User-Session-No: 55\r\n"), std::string::npos) << server.peer.Heads()[0];
    regain.reset();
    EXPECT_EQ(server.peer.Count("USERLOGIN"), 0u) << "no login after the stop";
    EXPECT_EQ(posted.Count(), 0u);
  }
  {
    HeldRecorder server;
    PostedLogins posted;
    auto regain = std::make_unique<CSessionRegain>(posted.Poster(), 10);
    CSessionRegain::Account account = HeldAccountAt(server.peer.Port());
    account.lostSession = 55;
    regain->Start(account, [](const QvppLoginInfo&, int) { ADD_FAILURE() << "granted"; });
    ASSERT_TRUE(WaitFor([&] { return server.peer.Count("USERLOGOUT") == 1; }, 5000));
    regain->Stop();
    const auto ending = std::chrono::steady_clock::now();
    regain.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(5)) << "not the answer's 15 s";
    server.Open();
    EXPECT_EQ(server.peer.Count("USERLOGIN"), 0u);
  }
}
