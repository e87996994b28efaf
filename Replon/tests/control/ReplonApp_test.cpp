// The application object on its own (a fresh object per test, not the
// module's): the server list at start, the event types, the language
// rule, the login time-out, the monitors and the accessors' bounds; and
// the privilege tests by server type.
#include <gtest/gtest.h>

#include <cstdio>

#include <QApplication>

#include "Replon/app/Privilege.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/tests/support/FastTimings.h"
#include "support/QtApp.h"
#include "support/ScriptedQvspPeer.h"
#include "support/TempFolder.h"

using namespace replon;

namespace {

// The object is not started here, so a test can look at it before start-up or change what start-up
// reads. The folder is declared before the object and therefore outlives it. Both exist before the
// constructor's body sets up Qt.
struct AppFixture : ::testing::Test {
  AppFixture() : module("replon-app") { clienttest::EnsureQtApp(); }
  void Start() { ASSERT_TRUE(app.InitInstance(module.Path())); }
  clienttest::CTempFolder module;
  CReplonApp app;
};

}  // namespace

TEST_F(AppFixture, StartsWithTheLocalEntryCurrent) {
  // Before start-up the list is empty, and asking for an entry gives null instead of reading
  // outside the list.
  EXPECT_EQ(app.GetServerCount(), 0);
  EXPECT_EQ(app.GetServer(0), nullptr);
  Start();
  ASSERT_EQ(app.GetServerCount(), 1);
  ASSERT_EQ(app.GetCurrentServer(), app.GetServer(0));
  const ServerEntry* local = app.GetServer(0);
  EXPECT_EQ(local->name, "localhost");
  EXPECT_EQ(local->address, "localhost");
  EXPECT_EQ(local->remotePlayback, 0);
  EXPECT_EQ(local->serverKind, kLocalServerType);
  EXPECT_EQ(local->port, 5160u);
  EXPECT_EQ(local->loggedIn, 0);
  EXPECT_EQ(app.GetLanguage(), 9);
  EXPECT_EQ(app.GetLanguageCode(), "");
  EXPECT_EQ(app.m_bLocalRecord, 0);
  EXPECT_EQ(app.DisplayDevice(), 0);
  // The path is put together from the folder and the id without looking for the file: it is given
  // although this folder holds no image. An id without an image gives null, so a caller has to
  // check before making a string of it.
  EXPECT_EQ(std::string(app.GetImagePathById(194)), app.ImageFolder() + "image_list.bmp");
  EXPECT_NE(app.ImageFolder().find("/images/Playback/"), std::string::npos) << app.ImageFolder();
  EXPECT_EQ(app.GetImagePathById(999), nullptr);
  EXPECT_TRUE(app.ImageList().empty()) << "no strip in a fresh resource folder";
  EXPECT_EQ(app.NormalFont().family(), "Tahoma");
  EXPECT_EQ(app.NormalFont().pointSize(), 10);
  EXPECT_EQ(app.SmallFont().family(), "Arial");
  EXPECT_EQ(app.SmallFont().pointSize(), 9);
  // The second call still reports success; the unchanged count shows that no second local entry
  // was added.
  ASSERT_TRUE(app.InitInstance(module.Path()));
  EXPECT_EQ(app.GetServerCount(), 1) << "a second start-up does nothing";
}

TEST_F(AppFixture, EventTypes) {
  const struct {
    int id;
    int gotId;
    const char* name;
    const char* description;
  } cases[] = {
      {0, 0, "General Motion", "Detection of any movement"},
      {1, 1, "Foreign Object", "Detect foreign object in defined area(s)"},
      {2, 2, "Missing Object", "Missing/being moved of defined object(s)"},
      {3, 3, "Focus Lost", "Camera focus lost detector"},
      {4, 4, "Camera Occlusion", "Camera blocked or damaged"},
      {7, 5, "", ""},
      {-1, 5, "", ""},
      {5, 5, "", ""},
  };
  // Ids from 0 to 4 have an entry. Anything else, negative ids included, gives the id 5 with empty
  // texts, so a caller gets a usable value back and no error.
  for (const auto& c : cases) {
    const EventTypeInfo t = app.GetEventType(c.id);
    EXPECT_EQ(t.id, c.gotId) << c.id;
    EXPECT_EQ(t.name, c.name) << c.id;
    EXPECT_EQ(t.description, c.description) << c.id;
  }
}

TEST_F(AppFixture, LanguageRule) {
  const struct {
    int id;
    int stored;
  } cases[] = {{0x0404, 0x0404}, {0x0804, 0x0804}, {0x0411, 9},  {0x0407, 7}, {0x0419, 25}, {0x0416, 22},
               {0x0816, 22},     {17, 9},          {2052, 2052}, {31, 31},    {0x0C1A, 26}, {0x0409, 9}};
  // 0x0404 and 0x0804 are kept whole. Other ids are cut to their low ten bits, the primary
  // language: 0x0416 and 0x0816 both give 22, and 0x0C1A gives 26. Japanese, 0x0411 or plain 17,
  // is stored as 9.
  for (const auto& c : cases) {
    app.SetLanguage(c.id);
    EXPECT_EQ(app.GetLanguage(), c.stored) << std::hex << c.id;
  }
  EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
  // 0x0429 is cut to 41 and is the one id in this test that turns the layout to right to left.
  app.SetLanguage(0x0429);
  EXPECT_EQ(app.GetLanguage(), 41);
  EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
  // The direction belongs to the whole Qt application and not to this object, so it has to be put
  // back for the tests that follow.
  QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(AppFixture, LoginTimeout) {
  // The result tells whether there is a time-out, and the minutes come back through the argument.
  // Both an unset text and "N/A" count as having none.
  int minutes = -1;
  EXPECT_EQ(app.GetLoginTimeout(minutes), 0);
  app.SetLoginTimeout("30");
  EXPECT_EQ(app.GetLoginTimeout(minutes), 1);
  EXPECT_EQ(minutes, 30);
  app.SetLoginTimeout("N/A");
  EXPECT_EQ(app.GetLoginTimeout(minutes), 0);
}

TEST_F(AppFixture, TheFirstTwoMonitorsAreKept) {
  // The source has to be in place before start-up, which reads it. A rectangle holds edges and not
  // sizes: the second monitor begins at 1920 and ends at 3200. The third one, left of the origin,
  // is dropped.
  CReplonApp::SetMonitorSource([] {
    return std::vector<MonitorRect>{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}, {-1280, 0, 0, 1024}};
  });
  Start();
  // The source is static and would otherwise serve later application objects as well, so it is
  // taken out again before the checks, where a failed assertion could end the test.
  CReplonApp::SetMonitorSource(nullptr);
  ASSERT_EQ(app.Monitors().size(), 2u);
  EXPECT_EQ(app.Monitors()[0].right, 1920);
  EXPECT_EQ(app.Monitors()[1].left, 1920);
  EXPECT_EQ(app.Monitors()[1].bottom, 1024);
}

TEST_F(AppFixture, CurrentEntryAndBounds) {
  Start();
  // The entry is handed to the application and not deleted here. The pointer is kept to see what
  // the setters change.
  auto* remote = new ServerEntry;
  remote->address = "10.0.0.9";
  const int index = app.AddServer(remote);
  EXPECT_EQ(index, 1);
  app.SetCurrentServerIndex(index);
  app.SetCurrentServerSession(77);
  // The low half comes first: the two words join to 0x80000000 shifted up by 32 bits, plus 0x1001.
  app.SetCurrentServerPrivileges(0x00001001, 0x80000000);
  app.SetCurrentServerType(1);
  app.SetCurrentServerEventLog(0);
  app.SetCurrentServerUser("viewer");
  app.SetLoggedIn(1);
  EXPECT_EQ(remote->sessionNo, 77u);
  EXPECT_EQ(remote->privilege, 0x8000000000001001ull);
  EXPECT_EQ(remote->serverKind, 1);
  EXPECT_EQ(remote->lastValue, 0);
  EXPECT_EQ(remote->user, "viewer");
  EXPECT_EQ(remote->loggedIn, 1);
  EXPECT_EQ(app.GetServer(0)->sessionNo, 0u) << "only the current entry";
  EXPECT_EQ(app.GetServer(-1), nullptr);
  EXPECT_EQ(app.GetServer(2), nullptr);
  app.SetCurrentServerIndex(5);  // no entry: the setters change nothing
  app.SetLoggedIn(0);
  app.SetCurrentServerDayLogs(true);
  EXPECT_EQ(remote->loggedIn, 1);

  app.Cameras() = {{1, 10001, 0, "Door"}, {2, 10002, 0, "Yard"}};
  // The argument is an index from 0 and the result the channel stored in that record, so index 1
  // gives channel 2. An index outside the list gives 0, which no record here uses as its channel.
  EXPECT_EQ(app.GetCameraChannel(1), 2);
  EXPECT_EQ(app.GetCameraChannel(2), 0);
  EXPECT_EQ(app.GetCameraChannel(-1), 0);
  app.SetCameraName(0, "Gate");
  // An index just past the end must be ignored and must not add a record; the size check below
  // would notice one.
  app.SetCameraName(2, "None");
  app.SetCameraId(1, 42);
  app.SetCameraId(-1, 43);
  EXPECT_EQ(app.Cameras()[0].name, "Gate");
  EXPECT_EQ(app.Cameras()[1].cameraId, 42);
  EXPECT_EQ(app.Cameras().size(), 2u);

  clienttest::CTempFolder records("replon-local");
  EXPECT_EQ(app.CheckLocalRecordFolder(records.Path()), FALSE) << "nothing recorded there";
  // The file's presence is what counts: it is closed again without a byte written, and the folder
  // is still accepted.
  std::FILE* log = std::fopen((records.Path() + "/record.log").c_str(), "w");
  ASSERT_NE(log, nullptr);
  std::fclose(log);
  EXPECT_EQ(app.CheckLocalRecordFolder(records.Path()), TRUE) << "a recorder's day folder";
  app.ExitInstance();
  EXPECT_EQ(app.GetServerCount(), 2) << "slots stay, emptied";
  EXPECT_EQ(app.GetServer(1), nullptr);
}

TEST_F(AppFixture, PosSettingsOfTheCurrentServer) {
  // Two old records are put in first to show that a query without a current entry fails and also
  // empties the list, so no settings of an earlier server remain.
  app.PosSettings().resize(2);
  EXPECT_EQ(app.QueryPosSettings(), FALSE) << "no current entry before start-up";
  EXPECT_TRUE(app.PosSettings().empty());
  Start();
  clienttest::CScriptedQvspPeer peer;
  auto* e = new ServerEntry;
  e->address = "127.0.0.1";
  e->port = static_cast<DWORD>(peer.Port());
  e->sessionNo = 77;
  e->timings = playertest::FastQvppTimings();
  app.SetCurrentServerIndex(app.AddServer(e));
  const std::string block = "PosId: 9\r\nName: Till 9\r\nContent-Length: 0\r\n\r\n";
  // The reply is queued before the query is made, because the query has its result when it
  // returns. The outer length covers the whole block, 45 bytes here, and is computed so that it
  // follows a change of the block.
  peer.Push(clienttest::QvspReplyHead("QVPP/2.0 200 OK",
                                      {"CSeq: 0", "Pos-Count: 1", "Content-Length: " + std::to_string(block.size())}) +
            block);
  ASSERT_EQ(app.QueryPosSettings(), TRUE);
  ASSERT_EQ(app.PosSettings().size(), 1u);
  EXPECT_EQ(app.PosSettings()[0].Name, "Till 9");
  const auto sent = peer.Wait(1);
  ASSERT_EQ(sent.size(), 1u);
  // Just the beginning of the request is compared, so headers after the session number are left
  // open.
  EXPECT_EQ(sent[0].bytes.rfind("QUERYPOSSETTING QVPP://127.0.0.1 QVPP/2.0\r\nCSeq: 0\r\nUser-Session-No: 77\r\n", 0),
            0u)
      << sent[0].bytes;
}

TEST(Privileges, BitsByServerType) {
  const uint64_t all = GetDefaultPrivileges(1);
  const DWORD lo = 1u << 12, hi = 0;
  const struct {
    const char* what;
    BOOL (*test)(DWORD, DWORD, int);
    DWORD low, high;
    int id;
    BOOL granted;
  } cases[] = {
      {"other 1012 is bit 12", &HasPrivilegeOther, lo, hi, 1012, TRUE},
      {"other 12", &HasPrivilegeOther, lo, hi, 12, TRUE},
      {"other 1013", &HasPrivilegeOther, lo, hi, 1013, FALSE},
      {"other 1064", &HasPrivilegeOther, 0xFFFFFFFF, 0xFFFFFFFF, 1064, FALSE},
      {"sentrio 15", &HasPrivilegeSentrio, 1u << 15, 0, 15, TRUE},
      {"sentrio 115", &HasPrivilegeSentrio, 1u << 15, 0, 115, TRUE},
      {"sentrio 215", &HasPrivilegeSentrio, 1u << 15, 0, 215, TRUE},
      {"sentrio 116", &HasPrivilegeSentrio, 1u << 15, 0, 116, FALSE},
      {"sentrio 263 high", &HasPrivilegeSentrio, 0, 0x80000000, 263, TRUE},
      {"plain 63 high", &HasPrivilege, 0, 0x80000000, 63, TRUE},
      {"plain 64", &HasPrivilege, 0xFFFFFFFF, 0xFFFFFFFF, 64, FALSE},
      {"plain -1", &HasPrivilege, 0xFFFFFFFF, 0xFFFFFFFF, -1, FALSE},
      {"plain INT_MIN", &HasPrivilege, 0xFFFFFFFF, 0xFFFFFFFF, -2147483647 - 1, FALSE},
      {"sentrio -5", &HasPrivilegeSentrio, 0xFFFFFFFF, 0xFFFFFFFF, -5, FALSE},
      {"other -1", &HasPrivilegeOther, 0xFFFFFFFF, 0xFFFFFFFF, -1, FALSE},
  };
  // The Sentrio test brings 15, 115 and 215 to the same bit 15, and 263 to bit 63, the top bit of
  // the high word. The other test takes 1012 as 12. Ids that end up outside 0 to 63 are refused
  // even with all bits set, and so are negative ones, which must not reach a shift.
  for (const auto& c : cases) EXPECT_EQ(c.test(c.low, c.high, c.id), c.granted) << c.what;

  // 0xF803 sets bits 0, 1 and 11 to 15; 0xFEC7 sets bits 0 to 2, 6, 7 and 9 to 15. Types outside 0
  // to 2 get no default privileges at all.
  EXPECT_EQ(GetDefaultPrivileges(0), 0xF803u);
  EXPECT_EQ(GetDefaultPrivileges(2), 0xFEC7u);
  EXPECT_EQ(GetDefaultPrivileges(3), 0u);
  EXPECT_EQ(GetDefaultPrivileges(-1), 0u);
  // Goes through all 64 bits for each mapping: type 0 takes the id as it is, type 1 accepts it
  // raised by 200 and type 2 raised by 1000. Type -1 falls back to the plain id. It also proves
  // that the defaults of type 1 have all bits set.
  for (int id = 0; id < 64; ++id) {
    EXPECT_TRUE(HasPrivilegeOfType(0, all, id)) << id;
    EXPECT_TRUE(HasPrivilegeOfType(1, all, id + 200)) << id;
    EXPECT_TRUE(HasPrivilegeOfType(2, all, id + 1000)) << id;
    EXPECT_TRUE(HasPrivilegeOfType(-1, all, id)) << id;
  }
  // The type picks the mapping: 1012 is bit 12 only for type 2.
  EXPECT_TRUE(HasPrivilegeOfType(2, 1u << 12, 1012));
  EXPECT_FALSE(HasPrivilegeOfType(0, 1u << 12, 1012));
  EXPECT_FALSE(HasPrivilegeOfType(1, 1u << 12, 1012));
}
