// The recorder model against a scripted QVSP peer: logins merging the
// camera list in both forms, profiles choosing live addresses, copies that
// share the login, and the tree item table that follows the merge marks.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "ModelTestSupport.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "support/ScriptedQvspPeer.h"

using namespace modeltest;
using namespace vistel;
using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;
using clienttest::ScriptedReply;

namespace {

// The record's lock taken on one path and not another, which the analysis
// does not follow.
void LockUnchecked(clientkit::CCriticalSection& cs) NO_THREAD_SAFETY_ANALYSIS { cs.Lock(); }
// Counterpart of LockUnchecked. The queued login test takes the lock in one of two branches and
// gives it back after both, on the same thread.
void UnlockUnchecked(clientkit::CCriticalSection& cs) NO_THREAD_SAFETY_ANALYSIS { cs.Unlock(); }

// Builds the second reply of a 2.0 login. Content-Length is computed from the body, so a test can
// change the profile text without counting bytes by hand.
std::string Profiles(const std::string& body) {
  return QvspReplyHead("QVSP/2.0 200 OK\r\nCSeq: 1", {"Content-Length: " + std::to_string(body.size())}) + body;
}

// The third reply of a 2.0 login, with no I/O devices to add.
const std::string kNoDevices = QvspReplyHead("QVSP/2.0 200 OK\r\nCSeq: 2", {"DeviceCount: 0"});

// Finds the first camera with this identifier, or null. Tests assert on null before they use a
// camera that might be absent.
CRemoteCamera* Camera(CRemoteServer& s, int id) {
  for (CRemoteCamera* c : s.m_Cameras)
    if (c->m_nCameraId == id) return c;
  return nullptr;
}

// Puts a camera into the list as if an earlier login had left it there, with the back pointer set.
// The list takes the raw pointer and the tests do not delete it.
CRemoteCamera* AddKnownCamera(CRemoteServer& s, int id) {
  auto* c = new CRemoteCamera;
  c->m_nCameraId = id;
  c->m_pServer = &s;
  s.m_Cameras.push_back(c);
  return c;
}

// The peer is declared before the server, so it is destroyed after it and can still receive the
// logout of a server that ends while logged in.
class RemoteServerTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureTranslator();
    server.m_nPort = peer.Port();
    server.m_nServerId = 5;
    // Short waits, so that a reply a test did not script ends a call soon.
    server.m_Client.SetSettings(clienttest::FastQvspSettings());
  }
  CScriptedQvspPeer peer;
  CRemoteServer server{"127.0.0.1"};
};

}  // namespace

TEST_F(RemoteServerTest, Login20MergesByIdentifierAndProfilesGiveLiveAddresses) {
  // Mount 2 is a value the login reply does not give this camera, so finding it afterwards shows
  // that the merge kept it.
  AddKnownCamera(server, 11)->m_IMVPosition.nMount = 2;
  AddKnownCamera(server, 12);
  AddKnownCamera(server, 13);
  // One Login takes three replies in this order: the camera list, the profiles, the I/O devices.
  // The list leaves out the known camera 13 and brings the unknown 14.
  peer.Push(Login20({"11:0:0:Front:Floor", "12:1:3:Back:Ceiling", "14:2:1:New:Wall"}));
  // Device 99 is no camera of this server. Its profiles are passed over and add no camera, so the
  // list below still has four.
  peer.Push(
      Profiles("Device-Count: 2\r\nDevice-ID_0: 11\r\nProfile-Count_0: 2\r\nProfile-Name_0_0: Minimum\r\n"
               "Profile-Name_0_1: Original\r\nDevice-ID_1: 99\r\nProfile-Count_1: 1\r\nProfile-Name_1_0: H.264\r\n"));
  peer.Push(kNoDevices);
  ASSERT_EQ(server.Login("admin", "pw", nullptr, 0), 0);
  EXPECT_TRUE(server.m_bLoggedIn);
  EXPECT_EQ(server.m_dwSessionNo, 77u);
  EXPECT_EQ(server.m_strLoginUser, "admin");
  struct Want {
    // The mark says what the merge found: 0 for a camera known before and listed again, 1 for a
    // new one, 2 for one no longer listed.
    int id, mark, channel, imv, mount;
    const char* uri;
  };
  const Want wants[] = {
      {11, 0, 0, 0, 2, "qvsp://127.0.0.1/live#11_Original"},  // a position not named keeps the mount
      {12, 0, 1, 1, 1, ""},                                   // no profile list: no address
      {13, 2, -1, 0, 0, ""},                                  // not listed: stale
      {14, 1, 2, 1, 0, ""},                                   // new
  };
  // The stale camera 13 is still counted: the login marks it but leaves it in the list.
  ASSERT_EQ(server.m_Cameras.size(), 4u);
  for (const Want& w : wants) {
    SCOPED_TRACE(w.id);
    CRemoteCamera* c = Camera(server, w.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_nUpdateMark, w.mark);
    EXPECT_EQ(c->m_nChannel, w.channel);
    EXPECT_EQ(c->m_bIMV, w.imv);
    EXPECT_EQ(c->m_IMVPosition.nMount, w.mount);
    EXPECT_EQ(c->m_strUri, w.uri);
    EXPECT_EQ(c->m_pServer, &server);
  }
  EXPECT_EQ(Camera(server, 11)->m_Profiles.size(), 2u);
  EXPECT_EQ(Camera(server, 11)->m_strActiveProfile, "Original");
  EXPECT_EQ(Camera(server, 14)->m_strName, "New");

  // A second login sends nothing.
  const size_t before = peer.Wait(3).size();
  EXPECT_EQ(server.Login("admin", "pw", nullptr, 0), 0);
  // Asks for one request more than there were, so the wait runs its 300 ms and would catch a late
  // one.
  EXPECT_EQ(peer.Wait(before + 1, 300).size(), before);
}

TEST_F(RemoteServerTest, Login10ListsGiveShortIdentifierListsIdentifierZero) {
  // The old name shows whether the merge overwrites it with the empty one of the reply.
  AddKnownCamera(server, 102)->m_strName = "old";
  // The lists are matched by position. Position 1 joins channel 2, the name ":::", model m2, PTZ
  // 1, identifier 102 and Ground. Position 2 has a channel, a name and a PTZ flag but no
  // identifier, model or camera position.
  peer.Push(QvspReplyHead(
      "QVSP/1.0 200 OK\r\nCSeq: 0",
      {"Server-Type: HSX-860", "User-Valid: 1", "Version: 2.3", "Channel-Numbers: 1,2,3", "Camera-Names: A,:::,C",
       "Camera-Models: m1,m2", "Camera-PTZs: 0,1,1", "Camera-ID: 101,102", "ImmerVision-CameraPosition: None,Ground"}));
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK\r\nCSeq: 1", {"Device-Count: 0"}));
  ASSERT_EQ(server.Login("admin", "pw", nullptr, 0), 0);
  ASSERT_EQ(server.m_Cameras.size(), 3u);
  // The known camera keeps its place at the front although the reply lists it second; the new ones
  // follow it.
  const CRemoteCamera* kept = server.m_Cameras[0];
  EXPECT_EQ(kept->m_nCameraId, 102);
  EXPECT_EQ(kept->m_nUpdateMark, 0);
  EXPECT_EQ(kept->m_strName, "") << "\":::\" is an empty name";
  // The 1.0 address ends in the channel number, 2, and not in the identifier, 102.
  EXPECT_EQ(kept->m_strUri, "qvsp://127.0.0.1/live#2");
  EXPECT_EQ(kept->m_bIMV, 1);
  EXPECT_EQ(kept->m_IMVPosition.nMount, 2);
  EXPECT_EQ(server.m_Cameras[1]->m_nCameraId, 101);
  EXPECT_EQ(server.m_Cameras[1]->m_nUpdateMark, 1);
  EXPECT_EQ(server.m_Cameras[2]->m_nCameraId, 0) << "more channels than identifiers";
  EXPECT_EQ(server.m_Cameras[2]->m_strModel, "");
  EXPECT_EQ(server.m_Cameras[2]->m_bPTZ, 1);
  EXPECT_EQ(server.m_Cameras[2]->m_strUri, "qvsp://127.0.0.1/live#3");
}

TEST_F(RemoteServerTest, RefusedLoginLeavesNoSessionAndACopyNeverLogsOut) {
  // A refused login ends after this one exchange: the replies pushed next are taken by the second
  // login.
  peer.Push(QvspReplyHead("QVSP/1.0 602 Wrong Password\r\nCSeq: 0", {}));
  EXPECT_EQ(server.Login("admin", "bad", nullptr, 0), 602);
  EXPECT_EQ(server.m_nLoginResult, 602);
  EXPECT_FALSE(server.m_bLoggedIn);
  EXPECT_EQ(server.m_pTextSession, nullptr);

  peer.Push(Login20({"11:0:0:Front:x"}));
  peer.Push(Profiles("Device-Count: 0\r\n"));
  peer.Push(kNoDevices);
  ASSERT_EQ(server.Login("admin", "pw", nullptr, 0), 0);
  // One request for the refused login and three for the accepted one.
  const size_t requests = peer.Wait(4).size();
  {
    CRemoteServer copy;
    copy = server;
    // Must be cleared before the copy goes out of scope. The copy is marked logged in like its
    // source, and this flag is what keeps its end from logging out the shared session.
    copy.m_bOwnsLogin = 0;
    EXPECT_TRUE(copy.m_bLoggedIn);
    ASSERT_EQ(copy.m_Cameras.size(), 1u);
    // The cameras are copied too and must point to the new server, or they would refer to the
    // source after it is gone.
    EXPECT_EQ(copy.m_Cameras[0]->m_pServer, &copy);
    EXPECT_EQ(copy.m_Cameras[0]->m_bReconnecting, 1);
  }
  EXPECT_EQ(peer.Wait(requests + 1, 300).size(), requests) << "the copy sent no logout";
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK\r\nCSeq: 3", {}));
  EXPECT_TRUE(server.Logout());
  const std::vector<clienttest::RecordedRequest> all = peer.Wait(requests + 1);
  ASSERT_EQ(all.size(), requests + 1);
  // rfind with position 0 compares the start of the request and nothing after it.
  EXPECT_EQ(all.back().bytes.rfind("USERLOGOUT qvsp://127.0.0.1/ QVSP/1.0", 0), 0u) << all.back().bytes;
  EXPECT_FALSE(server.m_bLoggedIn);
  EXPECT_FALSE(server.Logout()) << "not logged in";
}

TEST(CameraModel, ActiveProfileRewritesTheAddressTail) {
  CRemoteCamera c;
  c.m_strUri = "qvsp://h/live#7_Original";
  c.m_strActiveProfile = "Original";
  c.SetActiveProfile("Original", false);
  EXPECT_EQ(c.m_strUri, "qvsp://h/live#7_Original");
  // What follows "#7_" is replaced; the host and the identifier stay.
  c.SetActiveProfile("Minimum", false);
  EXPECT_EQ(c.m_strUri, "qvsp://h/live#7_Minimum");
  c.SetActiveProfile("Minimum", true);
  EXPECT_EQ(c.m_strUri, "qvsp://h/live#7_Minimum") << "same name, other flag: the same address rewritten";
  EXPECT_EQ(c.m_bAutoProfile, 1);

  // Default profile by camera type; an old name still offered wins.
  struct Case {
    int type;
    std::vector<std::string> offered;
    std::string active;
    std::string want;
  };
  // Type 0 takes "Original", type 1 "Normal" and type 3 "H.264" when the active name is empty. The
  // last case offers type 2 only "Minimum", which is not taken, so the active "Old" stays although
  // it is not offered.
  const Case cases[] = {
      {0, {"Minimum", "Original"}, "", "Original"},
      {1, {"Normal", "H.264"}, "", "Normal"},
      {3, {"Normal", "H.264"}, "", "H.264"},
      {3, {"Normal", "H.264"}, "Normal", "Normal"},
      {2, {"Minimum"}, "Old", "Old"},
  };
  for (const Case& k : cases) {
    CRemoteCamera cam;
    cam.m_nCameraId = 9;
    cam.m_nCameraType = k.type;
    cam.m_strActiveProfile = k.active;
    // A marker and no real address, so that an untouched address can be told from a rewritten one.
    cam.m_strUri = "keep";
    for (const std::string& n : k.offered) {
      clientkit::SProfileInfo p;
      p.strProfileName = n;
      cam.m_Profiles.push_back(p);
    }
    cam.ChooseDefaultProfile("qvsp://h/");
    EXPECT_EQ(cam.m_strActiveProfile, k.want);
    EXPECT_EQ(cam.m_strUri, k.want == "Old" ? "keep" : "qvsp://h/live#9_" + k.want);
  }
}

TEST(CameraModel, PresetGetReloadsAndTheVersionPicksTheForm) {
  EnsureTranslator();
  struct Case {
    const char* version;
    const char* command;
    const char* wantLine;
  };
  // Version 2.3 still gets the 1.0 form and 2.4 the 2.0 form. Commands starting with "PresetGet"
  // become PTZGETPRESET and PresetGo becomes PTZCONTROL.
  const Case cases[] = {
      {"2.3", "PresetGo 1", "PTZCONTROL qvsp://127.0.0.1/live#1 QVSP/1.0"},
      {"2.4", "PresetGo 1", "PTZCONTROL qvsp://127.0.0.1/live#1 QVSP/2.0"},
      {"2.4", "PresetGetAll", "PTZGETPRESET qvsp://127.0.0.1/live#1 QVSP/2.0"},
      {"2.3", "PresetGet", "PTZGETPRESET qvsp://127.0.0.1/live#1 QVSP/1.0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    CScriptedQvspPeer peer;
    CRemoteServer server("127.0.0.1");
    server.m_nPort = peer.Port();
    // No login runs in this test, so the client's own port is set here beside m_nPort.
    server.m_Client.SetPort(peer.Port());
    server.m_Client.SetSettings(clienttest::FastQvspSettings());
    server.m_ServerInfo.SetServerInfo("Sentrio", k.version);
    CRemoteCamera* cam = AddKnownCamera(server, 1);
    cam->m_strUri = "qvsp://127.0.0.1/live#1";
    // The answer does not matter here: what is checked is the request that went out.
    peer.Push(QvspReplyHead("QVSP/2.0 404 Not Found", {}));
    cam->SendPTZCommand(k.command);
    const auto requests = peer.Wait(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes.rfind(k.wantLine, 0), 0u) << requests[0].bytes;
    // Both sides are truth values and must agree: PresetGo carries a "Control:" line, PresetGet
    // and PresetGetAll carry none.
    EXPECT_EQ(requests[0].bytes.find("Control:") != std::string::npos,
              std::string(k.command).rfind("PresetGet", 0) != 0);
  }
}

TEST(TreeItems, LookupsCopiesAndMarkedRemoval) {
  CTreeItemMgr items;
  // Makes an item on the heap; AddItem is handed the pointer and the test does not delete it.
  auto item = [](int server, int camera, int id, int stream) {
    auto* t = new TreeItemInfo;
    t->nServerId = server;
    t->nCameraId = camera;
    t->nItemId = id;
    t->nStream = stream;
    return t;
  };
  items.AddItem(item(1, 10, 100, 1));
  items.AddItem(item(1, 11, 101, 1));
  items.AddItem(item(2, 10, 102, 1));
  items.AddItem(item(1, 10, 103, 2));
  items.AddItem(item(1, 12, 101, 1));  // same item id: the first wins
  EXPECT_EQ(items.GetServerId(999), -1);
  EXPECT_EQ(items.GetCameraId(999), -1);
  EXPECT_EQ(items.FindItem(3, 3, 3), -1);
  EXPECT_EQ(items.GetCameraId(101), 11);
  // The stream tells apart two items of one camera: stream 1 of camera 10 is item 100, stream 2 is
  // 103.
  EXPECT_EQ(items.FindItem(1, 10, 2), 103);
  TreeItemInfo t;
  ASSERT_TRUE(items.GetItem(101, t));
  EXPECT_EQ(t.nCameraId, 11);
  // A change to the test's own copy; SetItem is what writes it back.
  t.nDisplay1 = 42;
  ASSERT_TRUE(items.SetItem(101, t));
  EXPECT_FALSE(items.SetItem(999, t));
  EXPECT_EQ(items.GetCameraId(101), 11);

  // Marks from the instance's manager: camera 10 of server 1 is stale.
  CRemoteServerMgr mgr;
  // The item table finds its server manager by instance number, so this entry has to exist before
  // RemoveMarkedItems looks for the marks.
  SetInstanceServerMgr(3, &mgr);
  items.SetInstance(3);
  CRemoteServer record("10.0.0.1");
  record.m_nServerId = 1;
  for (int id : {10, 11, 12}) AddKnownCamera(record, id)->m_nUpdateMark = id == 10 ? 2 : 0;
  mgr.AddServer(record);
  // Removes items 100 and 103, both streams of camera 10 on server 1. Item 102 stays: it has the
  // same camera identifier but belongs to server 2.
  ASSERT_TRUE(items.RemoveMarkedItems(1));
  std::vector<TreeItemInfo*> all;
  items.GetAllItems(all);
  std::vector<int> ids;
  for (TreeItemInfo* p : all) {
    ids.push_back(p->nItemId);
    // The caller owns the items it got from GetAllItems. The table goes on being used below, so
    // these are not its own.
    delete p;
  }
  // 101 appears twice since both items with that identifier, of cameras 11 and 12, are still
  // stored, although a lookup finds the first.
  EXPECT_EQ(ids, (std::vector<int>{101, 102, 101})) << "only server 1's stale items go, the rest keep their order";
  EXPECT_TRUE(items.SetAllItems({}));
  EXPECT_EQ(items.GetServerId(101), -1);
  // mgr is local to this test; left registered, instance 3 would point to a destroyed manager.
  SetInstanceServerMgr(3, nullptr);
}

// A queued login whose lock is held by one who destroys the server, from
// before the exchange or taken during it: the worker gives the login up
// instead of waiting forever, and logs out a login it made.
TEST(RemoteServerLogin, AQueuedLoginGivesWayToTheServersEnd) {
  for (const bool takenDuringExchange : {false, true}) {
    SCOPED_TRACE(takenDuringExchange ? "lock taken during the exchange" : "lock held before the exchange");
    CScriptedQvspPeer peer;
    clientkit::CCriticalSection held;
    CQvEvent done(TRUE);
    // asked tells the test that the login has reached the peer, and go lets the peer answer it.
    std::promise<void> asked, go;
    std::shared_future<void> goNow = go.get_future().share();
    // A promise can be set once and throws the second time, so the end of the test has to know
    // whether go was already set.
    bool goSet = false;
    ScriptedReply login{Login20({"11:0:0:Front:x"})};
    // Runs on the peer's side before it answers, which holds the login in the middle of its
    // exchange.
    login.beforeReply = [&asked, goNow] {
      asked.set_value();
      goNow.wait();
    };
    peer.Push(login);
    peer.Push(QvspReplyHead("QVSP/1.0 200 OK\r\nCSeq: 1", {}));  // the logout of the login given up
    auto settings = clienttest::FastQvspSettings();
    settings.loginWaitMs = 5000;  // the reply is held while the test takes the lock
    auto s = std::make_unique<CRemoteServer>("127.0.0.1");
    s->m_nPort = peer.Port();
    s->m_Client.SetSettings(settings);
    // Taken before the login is queued, so the worker cannot get ahead and start the exchange.
    if (!takenDuringExchange) LockUnchecked(held);
    s->QueueLogin("admin", "pw", &done, &held);
    if (takenDuringExchange) {
      // Bounded, so a login that does not arrive fails the test instead of hanging it.
      const bool reached = asked.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
      EXPECT_TRUE(reached) << "the login never reached the peer";
      LockUnchecked(held);
      // Set after the lock is taken: when the reply arrives, the worker finds the lock held and
      // has a login it must undo.
      go.set_value();
      goSet = true;
      if (reached) {
        EXPECT_EQ(peer.Wait(1, 10000).size(), 1u);
      }
    } else {
      EXPECT_TRUE(peer.Wait(1, 300).empty()) << "nothing is read or sent while the record's lock is held";
    }
    s.reset();  // with the lock held, as RemoveAllServers does
    UnlockUnchecked(held);
    // On the other path the peer was not asked; go is set so that nothing could stay waiting on
    // it.
    if (!goSet) go.set_value();
    // The event is set for a login given up as well, so whoever waits on it is released.
    EXPECT_TRUE(done.Check());
    // Two requests are the login and its logout. On the other path the short wait is there to show
    // that none comes.
    const auto requests = peer.Wait(takenDuringExchange ? 2 : 1, takenDuringExchange ? 10000 : 300);
    if (takenDuringExchange) {
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].bytes.rfind("USERLOGOUT", 0), 0u) << requests[1].bytes;
    } else {
      EXPECT_TRUE(requests.empty()) << "a login given up before its exchange logs nothing out";
    }
  }
}

// The POS text of a camera is the session's draw text, read and changed in
// place under its lines lock.
TEST(ServerPosText, DrawTextOfTheSessionAndDevicesOfPosSettings) {
  EnsureTranslator();
  // Replaces the running time with one the test advances, as the scroll position depends on it.
  CClockScope clock;
  CScriptedTextPeer text;
  CTextSessionClient session;
  session.Assign(text.ClientEnd());
  ASSERT_TRUE(session.Create());
  // The session has to be reading before the peer sends its pushes.
  ASSERT_TRUE(WaitUntil([&] { return session.IsRunning(); }));
  // The second push has a method the session does not know. It is answered after the first was
  // handled, so reading that answer below means the draw text is in place.
  text.Send(Push("TEXTTRANSACTION",
                 "CameraID:3\r\nUseDefaultRect:0\r\nTop:100\r\nBottom:600\r\nLeft:0\r\nRight:500\r\n"
                 "Codepage:950\r\n",
                 "l1\r\nl2\r\nl3\r\nl4") +
            Push("NOPE", ""));
  text.ReadUntil(Ack(false, "WRONGMETHOD"));

  CRemoteServerMgr mgr;
  {
    CRemoteServer r("10.0.0.1");
    r.m_nServerId = 1;
    r.m_pTextSession = &session;  // not logged in: the manager never closes it
    clientkit::EPOS_Setting pos;
    pos.PosId = 300;
    r.m_PosSettings.push_back(pos);
    // The same object goes in again as a second setting, now with camera 12 attached; the first
    // stored one keeps 300 and no camera.
    pos.PosId = 301;
    pos.vAssociation.push_back(clientkit::ECamera_Association{});
    pos.vAssociation.back().CameraId = 12;
    r.m_PosSettings.push_back(pos);
    mgr.AddServer(r);
    // The session is a local of this test, so the record lets go of it before it ends.
    r.m_pTextSession = nullptr;
  }
  // The stored record got its POS settings only from a login: none here.
  EXPECT_EQ(mgr.FindDevice(1, 301), -1);
  std::string s;
  ASSERT_TRUE(mgr.GetPosText(1, 3, s));
  EXPECT_EQ(s, "l1\r\nl2\r\nl3\r\nl4");
  // A camera with no draw text is no error: the call succeeds with an empty text.
  ASSERT_TRUE(mgr.GetPosText(1, 4, s));
  EXPECT_EQ(s, "");
  DWORD cp = 0;
  ASSERT_TRUE(mgr.GetPosCodePage(1, 3, cp));
  EXPECT_EQ(cp, 950u);
  clientkit::RECT rect{0, 0, 1000, 1000};
  clientkit::POINT origin{0, 0};
  int scroll = -1, first = -1;
  // rect goes in as the whole area and comes back as the text's part of it. That is 600 - 100 =
  // 500 high, which holds two whole lines of 200.
  ASSERT_TRUE(mgr.GetPosOverlayRect(1, 3, 0, 200, scroll, first, rect, origin));
  EXPECT_EQ(rect.top, 100);
  EXPECT_EQ(rect.bottom, 600);
  EXPECT_EQ(rect.right, 500);
  EXPECT_EQ(origin.y, 100);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(scroll, 0) << "two lines fit, four scroll from now";
  clock.clock.Advance(2000);
  // The call before narrowed rect, so it is made whole again for the next one.
  rect = {0, 0, 1000, 1000};
  ASSERT_TRUE(mgr.GetPosOverlayRect(1, 3, 0, 200, scroll, first, rect, origin));
  // Two seconds give two lines, which is also as far as four lines can move when two fit.
  EXPECT_EQ(scroll, 2) << "one line a second";
  // Read from the session and not from the manager: the overlay call changed the session's own
  // draw text, not a copy.
  EXPECT_TRUE(session.GetDrawText(3).bStartToScroll) << "changed in place";
  EXPECT_FALSE(mgr.GetPosOverlayRect(2, 3, 0, 200, scroll, first, rect, origin)) << "unknown server";
  mgr.RemoveAllServers();
}
