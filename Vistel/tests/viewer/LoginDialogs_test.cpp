// The login dialog against a scripted QVSP peer (three wrong passwords
// close it and tell the viewer the server id; a server removed under it
// makes OK do nothing; a held reply never holds the window's thread) and
// the connect worker (a recorder that cannot be
// reached is reported once; a refused automatic login asks the dialog on
// the window's thread; cancel during the automatic logins resets the items
// and asks nothing).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "UiQueue.h"
#include "base/Sanitizers.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TextSessionClient.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/ConnectDlg.h"
#include "Vistel/viewer/LiveConnWorker.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/LoginDlg.h"
#include "Vistel/viewer/ViewerSession.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/res/ServerErrorText.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/ScriptedQvspPeer.h"

namespace ck = clientkit;
using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;
using namespace vistel;

namespace {

#if VIGIL_TSAN()
// Under ThreadSanitizer on two loaded cores one turn of the window's thread
// took up to 231 ms; the wait this guards against held it for the login's
// whole exchange, 1.2 s and more.
constexpr long kLoginHeldBoundMs = 600;
#else
constexpr long kLoginHeldBoundMs = 200;
#endif

constexpr int kLoginInstance = 6;

// A loopback port nothing listens on.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

void Fill(CRemoteServer& r, int id, int port, bool autoLogin) {
  r.m_nServerId = id;
  r.m_nPort = port;
  r.m_Client.SetSettings(clienttest::FastQvspSettings());
  r.m_strName = "R" + std::to_string(id);
  r.m_strUserName = "admin";
  r.m_strPassword = "pw";
  r.m_bAutoLogin = r.m_bSavePassword = autoLogin ? 1 : 0;
}

void Add(CRemoteServerMgr& servers, int id, int port, bool autoLogin) {
  CRemoteServer r("127.0.0.1");
  Fill(r, id, port, autoLogin);
  servers.AddServer(r);
}

void AddItem(CTreeItemMgr& items, int server, int camera, int id) {
  auto* item = new TreeItemInfo;
  item->nServerId = server;
  item->nCameraId = camera;
  item->nItemId = id;
  item->nKind = 0;
  item->nDisplay2 = 1;
  item->nStream = 1;
  items.AddItem(item);
}

class Dialogs : public testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    ck::QvTrans();
    SetInstanceServerMgr(kLoginInstance, &servers);
    hwnd = ck::CreateMessageWindow(loop, [this](ck::HWND, UINT m, ck::WPARAM w, ck::LPARAM) -> ck::LRESULT {
      posted.push_back(std::to_string(m) + " " + std::to_string(w));
      return 0;
    });
  }
  void TearDown() override {
    ck::DestroyMessageWindow(hwnd);
    SetInstanceServerMgr(kLoginInstance, nullptr);
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const std::string& c : ui.Calls())
      if (c.rfind("MessageBox", 0) == 0) out.push_back(c);
    return out;
  }
  // Presses OK with password and waits until the login's end is applied
  // (the dialog may go with it).
  void PressOk(CLoginDlg* dlg, const char* password) {
    QPointer<CLoginDlg> d(dlg);
    d->PasswordEdit()->setText(password);
    QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(Pump([&] { return d.isNull() || !d->Model().IsLoggingIn(); }));
  }
  // Runs the window's thread (the test's loop and Qt) until f holds.
  template <typename F>
  bool Pump(F f, int ms = 10000) {
    return viewertest::WaitUntil(
        [&] {
          loop.DispatchPending();
          QApplication::processEvents();
          return f();
        },
        ms);
  }
  // Runs the dialog modally while act drives it; its DoModal answer.
  int RunDialog(CLoginDlg& dlg, std::function<void()> act) {
    QTimer::singleShot(0, &dlg, [&] {
      act();
      if (dlg.isVisible()) dlg.reject();
    });
    return dlg.DoModal();
  }

  CScriptedQvspPeer peer;
  CRemoteServerMgr servers;
  CTreeItemMgr items;
  clienttest::CRecordingUiServices ui;
  ck::CMessageLoop loop;
  ck::HWND hwnd = 0;
  std::vector<std::string> posted;
};

}  // namespace

TEST_F(Dialogs, ThreeWrongPasswordsCloseTheLoginDialogAndNameTheServer) {
  Add(servers, 3, peer.Port(), false);
  for (int i = 0; i < 3; ++i) peer.Push(QvspReplyHead("QVSP/1.0 602 Wrong Password", {"CSeq: 0"}));
  CLoginDlg dlg(3, nullptr, hwnd);
  dlg.SetMgrIndex(kLoginInstance);
  dlg.SetNotifyOnCancel();
  int shownAfterSecond = -1;
  const int answer = RunDialog(dlg, [&] {
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Login - R3 127.0.0.1");
    EXPECT_EQ(dlg.UserEdit()->text().toStdString(), "admin") << "the stored user name";
    EXPECT_EQ(dlg.focusWidget(), dlg.PasswordEdit());
    for (int i = 0; i < 3; ++i) {
      PressOk(&dlg, "wrong");
      EXPECT_TRUE(dlg.PasswordEdit()->text().isEmpty()) << "a refused password is not kept";
      if (i == 1) shownAfterSecond = dlg.isVisible() ? 1 : 0;
      // Asking again, it says why.
      if (i < 2) EXPECT_EQ(dlg.findChild<QLabel*>("1023")->text().toStdString(), ck::GetServerErrorText(602)) << i;
    }
  });
  EXPECT_EQ(answer, ck::IDCANCEL);
  EXPECT_EQ(shownAfterSecond, 1) << "two failures keep it open";
  EXPECT_EQ(dlg.Model().Failures(), 3);
  EXPECT_EQ(Boxes(), std::vector<std::string>(3, "MessageBox|Error|" + ck::GetServerErrorText(602) + "|16"));
  EXPECT_EQ(peer.Wait(3).size(), 3u);
  loop.DispatchPending();
  EXPECT_EQ(posted, std::vector<std::string>{"3224 3"});
}

// The viewer's dialog does not leave the user at an empty window after the
// third refusal: a new one opens with the refusal in place of its prompt,
// and done comes once, when the user cancels that one.
TEST_F(Dialogs, AfterThreeRefusalsTheDialogAsksAgainWithTheReason) {
  Add(servers, 3, peer.Port(), false);
  for (int i = 0; i < 3; ++i) peer.Push(QvspReplyHead("QVSP/1.0 602 Wrong Password", {"CSeq: 0"}));
  std::vector<int> answers;
  CLoginDlg* first = OpenLoginDialog(3, kLoginInstance, nullptr, hwnd, [&](int a) { answers.push_back(a); });
  ASSERT_NE(first, nullptr);
  QPointer<CLoginDlg> gone(first);
  EXPECT_EQ(first->findChild<QLabel*>("1023")->text().toStdString(),
            "Please enter user name and password for live server");
  for (int i = 0; i < 3; ++i) PressOk(first, "wrong");
  for (int i = 0; i < 2000 && !gone.isNull(); ++i) QTest::qWait(10);
  ASSERT_TRUE(gone.isNull());
  EXPECT_TRUE(answers.empty()) << "still asking";
  CLoginDlg* again = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<CLoginDlg*>(w); d != nullptr && d->isVisible()) again = d;
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->findChild<QLabel*>("1023")->text().toStdString(), ck::GetServerErrorText(602));
  EXPECT_EQ(again->Model().Failures(), 0) << "a fresh count";
  for (QPushButton* b : again->findChildren<QPushButton*>())
    if (b->text() == "Cancel") QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(answers, std::vector<int>{ck::IDCANCEL});
  EXPECT_EQ(Boxes().size(), 3u);
}

// The title names the recorder once: the control names its one recorder
// by its address.
TEST_F(Dialogs, TheTitleNamesTheRecorderOnce) {
  const struct {
    const char* name;
    const char* title;
  } cases[] = {{"R3", "Login - R3 127.0.0.1"}, {"127.0.0.1", "Login - 127.0.0.1"}, {"", "Login - 127.0.0.1"}};
  for (const auto& c : cases) {
    CRemoteServer r("127.0.0.1");
    Fill(r, 3, peer.Port(), false);
    r.m_strName = c.name;
    servers.RemoveAllServers();
    servers.AddServer(r);
    CLoginDlgModel model(3, hwnd);
    model.SetMgrIndex(kLoginInstance);
    EXPECT_EQ(model.Title(), c.title) << c.name;
  }
}

// A dialog still open when the viewer logged its recorder in by itself
// closes as cancelled, telling nobody (the viewer would drop the server's
// re-login), and its login under way is not undone.
TEST_F(Dialogs, AnOpenDialogClosesWhenTheViewerLogsInByItself) {
  Add(servers, 3, peer.Port(), false);
  std::vector<int> answers;
  QPointer<CLoginDlg> dlg = OpenLoginDialog(3, kLoginInstance, nullptr, hwnd, [&](int a) { answers.push_back(a); });
  ASSERT_FALSE(dlg.isNull());
  CloseLoginDialogs(4, kLoginInstance);      // another server's
  CloseLoginDialogs(3, kLoginInstance + 1);  // another instance's
  QApplication::processEvents();
  ASSERT_FALSE(dlg.isNull());
  EXPECT_TRUE(dlg->isVisible());
  CloseLoginDialogs(3, kLoginInstance);
  EXPECT_TRUE(Pump([&] { return dlg.isNull(); }));
  EXPECT_EQ(answers, std::vector<int>{ck::IDCANCEL});
  loop.DispatchPending();
  EXPECT_TRUE(posted.empty()) << "no cancel notice";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Dialogs, OkDoesNothingOnceTheServerIsGone) {
  Add(servers, 3, peer.Port(), false);
  CLoginDlg dlg(3, nullptr, hwnd);
  dlg.SetMgrIndex(kLoginInstance);
  bool open = false;
  const int answer = RunDialog(dlg, [&] {
    servers.RemoveAllServers();
    dlg.UserEdit()->setText(QString(1000, 'u'));
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    open = dlg.isVisible();
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(answer, ck::IDCANCEL);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(dlg.Model().m_strUser.size(), 255u) << "as the field holds it";
  loop.DispatchPending();
  EXPECT_TRUE(posted.empty()) << "no notice without the flag";
  EXPECT_TRUE(peer.Wait(1, 200).empty());
}

// The recorder holds the login's reply: the window's thread runs on (a
// message posted to it meanwhile is answered within 200 ms) and OK is off,
// so pressing it again sends no second login. The end is applied when it
// comes: a refusal as before; Cancel closes the dialog at once, and a login
// that gets in after it is logged out; a server removed meanwhile leaves
// the dialog as it was.
TEST_F(Dialogs, TheWindowRunsWhileTheRecorderHoldsTheLoginsReply) {
  using Clock = std::chrono::steady_clock;
  enum Act { kRefused, kCancelled, kRemoved };
  const struct Case {
    const char* name;
    Act act;
  } cases[] = {{"refused", kRefused}, {"cancelled, then let in", kCancelled}, {"server removed", kRemoved}};
  std::atomic<bool> answered{false};
  const ck::HWND probe = ck::CreateMessageWindow(loop, [&](ck::HWND, UINT, ck::WPARAM, ck::LPARAM) -> ck::LRESULT {
    answered = true;
    return 0;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedQvspPeer peer;
    servers.RemoveAllServers();
    {
      CRemoteServer r("127.0.0.1");
      Fill(r, 3, peer.Port(), false);
      auto settings = clienttest::FastQvspSettings();
      settings.loginWaitMs = 5000;  // the reply is held longer than the fast wait
      r.m_Client.SetSettings(settings);
      servers.AddServer(r);
    }
    std::promise<void> go;
    std::shared_future<void> goNow = go.get_future().share();
    std::atomic<long long> heldMs{-1};
    clienttest::ScriptedReply login{c.act == kCancelled ? modeltest::Login20({"11:0:0:Front:x"})
                                                        : QvspReplyHead("QVSP/1.0 602 Wrong Password", {"CSeq: 0"})};
    if (c.act == kRemoved) login = clienttest::ScriptedReply{"", true, 1500};
    const bool release = c.act != kRemoved;
    login.beforeReply = [&answered, &heldMs, goNow, probe, release] {
      const auto sent = Clock::now();
      answered = false;
      ck::PostMessage(probe, ck::WM_USER + 1, 0, 0);
      viewertest::WaitUntil([&] { return answered.load(); }, 2000);
      heldMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
      if (release) goNow.wait_for(std::chrono::seconds(5));
    };
    peer.Push(login);
    if (c.act == kCancelled)  // the rest of the login, and its logout
      for (int i = 0; i < 3; ++i) peer.Push(QvspReplyHead("QVSP/2.0 200 OK", {"CSeq: " + std::to_string(i + 1)}));
    const size_t boxes = Boxes().size();
    posted.clear();
    std::vector<int> answers;
    QPointer<CLoginDlg> dlg(OpenLoginDialog(3, kLoginInstance, nullptr, hwnd, [&](int a) { answers.push_back(a); }));
    dlg->PasswordEdit()->setText("pw");
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(Pump([&] { return heldMs.load() >= 0; })) << "the login never reached the recorder";
    EXPECT_LT(heldMs.load(), kLoginHeldBoundMs) << "the window's thread was held";
    ASSERT_FALSE(dlg.isNull());
    EXPECT_FALSE(dlg->OkButton()->isEnabled()) << "while the login runs";
    QTest::keyClick(dlg->PasswordEdit(), Qt::Key_Return);
    dlg->accept();

    switch (c.act) {
      case kRefused:
        go.set_value();
        ASSERT_TRUE(Pump([&] { return !dlg->Model().IsLoggingIn(); }));
        EXPECT_EQ(Boxes().size(), boxes + 1);
        EXPECT_EQ(Boxes().back(), "MessageBox|Error|" + ck::GetServerErrorText(602) + "|16");
        EXPECT_EQ(dlg->Model().Failures(), 1);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(dlg->OkButton()->isEnabled());
        EXPECT_EQ(dlg->focusWidget(), dlg->PasswordEdit());
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(peer.Wait(2, 300).size(), 1u) << "one login for all the presses";
        break;
      case kCancelled:
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
          if (b->text() == "Cancel") QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(answers, std::vector<int>{ck::IDCANCEL}) << "at once";
        go.set_value();
        EXPECT_TRUE(Pump([&] {
          for (const auto& r : peer.Wait(4, 0))  // login, profiles, devices, logout
            if (r.bytes.rfind("USERLOGOUT", 0) == 0) return true;
          return false;
        })) << "the login that got in after Cancel is logged out";
        EXPECT_FALSE(servers.IsServerLogin(3));
        EXPECT_EQ(Boxes().size(), boxes);
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_EQ(posted, std::vector<std::string>{"3224 3"});
        break;
      case kRemoved:
        servers.RemoveAllServers();
        ASSERT_TRUE(Pump([&] { return !dlg->Model().IsLoggingIn(); }));
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(dlg->OkButton()->isEnabled());
        EXPECT_EQ(Boxes().size(), boxes);
        EXPECT_EQ(dlg->Model().Failures(), 0);
        EXPECT_TRUE(answers.empty());
        break;
    }
    if (!dlg.isNull() && dlg->isVisible()) dlg->reject();
    EXPECT_TRUE(Pump([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return dlg.isNull();
    })) << "the dialog goes when closed";
  }
  ck::DestroyMessageWindow(probe);
}

namespace {

// The connect worker's reports in the order the window's thread ran them.
struct WorkerRig {
  explicit WorkerRig(CRemoteServerMgr& servers, CTreeItemMgr& items) {
    ConnectWorkerSeams s;
    s.postToUi = ui.Poster();
    s.progress = [this](const std::string& t) { Log("progress " + t); };
    s.serverLoggedIn = [this](int id) { Log("logged in " + std::to_string(id)); };
    s.serverUnreachable = [this](int id) { Log("606 " + std::to_string(id)); };
    s.askLogin = [this](int id, int code, std::function<void(int)> done) {
      Log("login dialog " + std::to_string(id) + " " + std::to_string(code));
      done(ck::IDCANCEL);
    };
    s.finished = [this] { Log("finished"); };
    s.connectTreeItem = [this](int id) { Log("connect " + std::to_string(id)); };
    worker = std::make_unique<CLiveConnWorker>(&servers, &items, s);
  }
  void Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(mu);
    log.push_back(line);
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> lock(mu);
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  // Pumps the window's thread until the worker said it finished.
  bool RunToEnd() {
    return viewertest::WaitUntil(
        [&] {
          ui.Pump();
          return Has("finished");
        },
        20000);
  }

  viewertest::CUiQueue ui;
  std::mutex mu;
  std::vector<std::string> log;
  std::unique_ptr<CLiveConnWorker> worker;
};

}  // namespace

TEST_F(Dialogs, ConnectWorkerReportsUnreachableOnceAndAsksForRefusedLogins) {
  const int closed = ClosedPort();
  Add(servers, 1, closed, true);
  Add(servers, 2, closed, true);
  Add(servers, 3, peer.Port(), true);
  peer.Push(QvspReplyHead("QVSP/1.0 601 Unknown User", {"CSeq: 0"}));
  // A logged-in recorder whose connected camera's item is shown, and one
  // whose camera is idle.
  CRemoteServer in("127.0.0.1");
  Fill(in, 4, ClosedPort(), false);
  in.m_bLoggedIn = 1;
  for (int camera : {0, 1}) {
    auto* c = new CRemoteCamera;
    c->m_nCameraId = camera;
    c->m_pServer = &in;
    c->m_nState = camera == 0 ? 1 : 0;
    in.m_Cameras.push_back(c);
  }
  servers.AddServer(in);
  AddItem(items, 4, 0, 40);
  AddItem(items, 4, 1, 41);
  AddItem(items, 1, 0, 10);
  WorkerRig rig(servers, items);
  rig.worker->Start();
  ASSERT_TRUE(rig.RunToEnd());
  EXPECT_EQ(rig.log,
            (std::vector<std::string>{
                "progress Login Server R1 (127.0.0.1)", "606 1", "progress Login Server R2 (127.0.0.1)", "606 2",
                "progress Login Server R3 (127.0.0.1)", "login dialog 3 601", "connect 40", "finished"}));
  EXPECT_EQ(servers.GetCameraState(4, 0), 0) << "connected cameras are connected afresh";
  TreeItemInfo item;
  ASSERT_TRUE(items.GetItem(10, item));
  EXPECT_EQ(item.nDisplay2, 0) << "the item of a server not logged in is reset";
  rig.worker->Cancel();
  servers.RemoveAllServers();
}

TEST_F(Dialogs, CancelDuringAutomaticLoginsResetsItemsAndAsksNothing) {
  Add(servers, 1, peer.Port(), true);
  Add(servers, 2, peer.Port(), true);
  peer.Push(clienttest::ScriptedReply{"", true, 250});
  AddItem(items, 1, 0, 10);
  AddItem(items, 2, 0, 20);
  WorkerRig rig(servers, items);
  rig.worker->Start();
  ASSERT_TRUE(viewertest::WaitUntil([&] { return rig.ui.Size() == 1; })) << "the first login is under way";
  EXPECT_EQ(rig.worker->Cancel(), 1);
  rig.worker->ResetUnreachableItems();
  rig.ui.Pump();
  // The login under way ends (the stalled peer closes: not reached); then
  // nothing more: no second login, no dialog, no end report.
  EXPECT_EQ(rig.log, (std::vector<std::string>{"progress Login Server R1 (127.0.0.1)", "606 1"}));
  EXPECT_EQ(peer.Wait(2, 300).size(), 1u) << "the second recorder was not tried";
  for (int id : {10, 20}) {
    TreeItemInfo item;
    ASSERT_TRUE(items.GetItem(id, item));
    EXPECT_EQ(item.nDisplay2, 0);
  }
}

TEST_F(Dialogs, StartupSaysOncePerServerThatItCannotBeReached) {
  const int closed = ClosedPort();
  Add(servers, 1, closed, true);
  Add(servers, 2, closed, true);
  SetInstanceTreeItemMgr(kLoginInstance, &items);
  {
    CLiveViewerDlg viewer;
    viewer.SetMgrIndex(kLoginInstance);
    viewer.SetClientRect(0, 0, 160, 120);
    ASSERT_TRUE(viewer.Create(183, 0));
    const std::string text = "MessageBox|Error|" + ck::GetServerErrorText(606) + "|16";
    ASSERT_TRUE(viewertest::WaitUntil(
        [&] {
          loop.DispatchPending();
          QApplication::processEvents();
          return Boxes().size() >= 2;
        },
        20000));
    // The connect dialog closes and nothing more is said.
    auto connectOpen = [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<CConnectDlg*>(w)) return true;
      return false;
    };
    EXPECT_TRUE(viewertest::WaitUntil([&] {
      loop.DispatchPending();
      QApplication::processEvents();
      return !connectOpen();
    }));
    for (int i = 0; i < 20; ++i) {
      loop.DispatchPending();
      QApplication::processEvents();
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>(2, text));
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible() && qobject_cast<CLoginDlg*>(w));
  }
  SetInstanceTreeItemMgr(kLoginInstance, nullptr);
}

namespace {
std::vector<std::string> g_buttons;
void OnButton(const char* name, clientkit::ButtonStatus status, void*) {
  g_buttons.push_back(std::string(name) + " " + std::to_string(static_cast<int>(status)));
}
}  // namespace

TEST_F(Dialogs, TheViewersMessagesReachTheSession) {
  {
    CRemoteServer r("127.0.0.1");
    Fill(r, 1, peer.Port(), false);
    r.m_bLoggedIn = 1;
    servers.AddServer(r);
  }
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
  g_buttons.clear();
  CLiveViewerDlg viewer;
  viewer.SetMgrIndex(kLoginInstance);
  viewer.m_nDeferLogin = 1;
  viewer.SetButtonStatusCallback(&OnButton, nullptr);
  ASSERT_TRUE(viewer.Create(183, 0));
  const ck::HWND hwnd = viewer.GetSafeHwnd();
  // The text session's manual-recording pushes, twice the same state.
  for (int state : {1, 1, 0}) ck::PostMessage(hwnd, 2037, static_cast<ck::WPARAM>(state), 0);
  // A kick for good (account removed): logged out, said with the name.
  ck::PostMessage(hwnd, 2026, 1, 2);
  loop.DispatchPending();
  EXPECT_EQ(g_buttons, (std::vector<std::string>{"BUTTON_MANUALRECORD 1", "BUTTON_MANUALRECORD 0"}));
  EXPECT_FALSE(servers.IsServerLogin(1));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"MessageBox|Error|" + ck::GetServerErrorText(610) + "(Server: R1)|16"});
  EXPECT_TRUE(viewer.Session().PendingServers().empty());
}

// KICKBYSERVER from a scripted text-session peer, through the text
// session, the viewer's window and its login session, one case a reason.
TEST_F(Dialogs, KicksFromTheTextSessionAsATable) {
  struct Case {
    int reason;
    const char* name;  // empty: the address names the server
    int code;
    bool queued;
  } cases[] = {{0, "R1", 608, true}, {1, "R1", 609, false}, {2, "", 610, false}, {3, "R1", 606, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("reason " + std::to_string(c.reason));
    servers.RemoveAllServers();
    {
      CRemoteServer r("127.0.0.1");
      Fill(r, 1, peer.Port(), false);
      r.m_strName = c.name;
      r.m_bLoggedIn = 1;
      servers.AddServer(r);
    }
    peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
    const size_t before = Boxes().size();
    CLiveViewerDlg viewer;
    viewer.SetMgrIndex(kLoginInstance);
    viewer.m_nDeferLogin = 1;
    ASSERT_TRUE(viewer.Create(183, 0));
    modeltest::CScriptedTextPeer text;
    CTextSessionClient session;
    session.SetServerKey(1);
    session.SetNotifyWindow(viewer.GetSafeHwnd());
    session.Assign(text.ClientEnd());
    session.SetHasTextSession(1);
    ASSERT_TRUE(session.Create());
    ASSERT_TRUE(viewertest::WaitUntil([&] { return session.IsRunning(); }));
    text.Send(modeltest::Push("KICKBYSERVER", "", "KickReason:" + std::to_string(c.reason) + "\r\n"));
    ASSERT_TRUE(viewertest::WaitUntil([&] {
      loop.DispatchPending();
      return Boxes().size() > before;
    }));
    EXPECT_FALSE(servers.IsServerLogin(1));
    // Queued: the login worker soon has the window open the login dialog.
    auto dialogOpen = [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<CLoginDlg*>(w)) return true;
      return false;
    };
    if (c.queued) {
      EXPECT_TRUE(viewertest::WaitUntil([&] {
        loop.DispatchPending();
        return dialogOpen();
      }));
    } else {
      EXPECT_TRUE(viewer.Session().PendingServers().empty());
      loop.DispatchPending();
      EXPECT_FALSE(dialogOpen());
    }
    const std::string server = std::string("(Server: ") + (c.name[0] ? c.name : "127.0.0.1") + ")";
    const unsigned style = ck::MB_ICONERROR | (c.reason == 3 ? ck::MB_MODELESS : 0);
    EXPECT_EQ(Boxes().back(),
              "MessageBox|Error|" + ck::GetServerErrorText(c.code) + server + "|" + std::to_string(style));
  }
  servers.RemoveAllServers();
}
