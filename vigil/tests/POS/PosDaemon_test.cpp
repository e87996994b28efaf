// The daemon as a child process: a viewer's text session connects a fake
// serial box and receives its text, tests boxes, and replaces one box by
// another; a playback client's backup carries the POS rows of every day of
// its range.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "POS/PosRecord.h"
#include "formats/PosSetting.h"
#include "core/DaemonProcess.h"
#include "core/DbTestSupport.h"
#include "core/UserAccount.h"
#include "support/FakeSerialBox.h"
#include "support/QvspTestClient.h"
#include "support/TestRoot.h"

namespace postest {
namespace {

std::string Scrambled(const std::string& password) {
  std::string s = password;
  CUserAccount::Crypt(&s[0], static_cast<DWORD>(s.size()), nullptr, 0);
  return s;
}

std::string Ack(bool ok, const std::string& body) {
  return std::string("ACK QVTEXTSESSION/1.0 ") + (ok ? "200 OK" : "606 FAIL") +
         "\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Relay(const std::string& text) {
  return "TEXTCONNECTDATA QVTEXTSESSION/1.0\r\nContent-Length:" + std::to_string(text.size()) + "\r\n\r\n" + text;
}

std::string BoxRequest(const char* method, const vigiltest::CFakeSerialBox& box) {
  return std::string(method) + " QVTEXTSESSION/1.0\r\nIP:" + box.Address() + "\r\nPort:" + std::to_string(box.Port()) +
         "\r\nSerialBox-Type:KTX-R47\r\nContent-Length:0\r\n\r\n";
}

// The next push or acknowledgement ("" when none came within ms), past the
// cameras' recording states, which the recorder pushes whenever they change
// (the first time once it is up, which may be after the login).
std::string Next(vigiltest::CQvspClient& c, int ms = 8000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::string();
    vigiltest::QvspReply r = c.ReadReply(static_cast<int>(left.count()));
    if (!r.ok) return std::string();
    // The recording states are the event types 500-503.
    if (r.raw.compare(0, 16, "EVENTACTIONINFO ") != 0 || r.raw.find("\r\nEventType:50") == std::string::npos) {
      return r.raw;
    }
  }
}

TEST(PosDaemonTest, ViewerTextSessionRelaysASerialBox) {
  vigiltest::CTestRoot root;
  // The appliance's administrator holds every right, the point-of-sale one included.
  ASSERT_TRUE(vigiltest::WriteAdminAccount(root, "secret"));
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();

  vigiltest::CQvspClient viewer(daemon.livePort);
  ASSERT_TRUE(viewer.Connected());
  viewer.Send(vigiltest::QvspRequestText("USERLOGIN", "qvsp://127.0.0.1/", "QVSP/1.0", 1,
                                         "Username: admin\r\nPassword-Length: 6\r\nHasTextSession: 1\r\n") +
              Scrambled("secret"));
  ASSERT_EQ(200, viewer.ReadReply(5000).code);

  vigiltest::CFakeSerialBox first, second;
  ASSERT_TRUE(first.Ok() && second.Ok());
  ASSERT_TRUE(viewer.Send(BoxRequest("TEXTTESTCONNECT", first)));
  EXPECT_EQ(Ack(true, "TEXTTESTCONNECT"), Next(viewer));

  ASSERT_TRUE(viewer.Send(BoxRequest("TEXTCONNECT", first)));
  EXPECT_EQ(Ack(true, "TEXTCONNECT"), Next(viewer));
  // The recorder's connect completes before the box has taken it; said
  // before, the text would go to the test's closed connection.
  ASSERT_TRUE(first.WaitAccepted("DATA", 2));  // the test's and the first
  ASSERT_TRUE(first.Say(std::string("TOTAL\0 12.50\r\n\0", 15)));
  EXPECT_EQ(Relay("TOTAL 12.50\r\n"), Next(viewer));
  // The box drops its data connection and the receiver comes back: the
  // markers never reach the viewer, the box's next text does.
  ASSERT_TRUE(first.Close("DATA"));
  ASSERT_TRUE(first.WaitAccepted("DATA", 3));  // the test's, the first and the new connection
  ASSERT_TRUE(first.Say("NEXT"));
  EXPECT_EQ(Relay("NEXT"), Next(viewer));

  // A second connection replaces the first.
  ASSERT_TRUE(viewer.Send(BoxRequest("TEXTCONNECT", second)));
  EXPECT_EQ(Ack(true, "TEXTCONNECT"), Next(viewer));
  first.Say("stale");
  ASSERT_TRUE(second.WaitAccepted("DATA", 1));
  ASSERT_TRUE(second.Say("SECOND"));
  EXPECT_EQ(Relay("SECOND"), Next(viewer));

  // A box that no longer listens fails the test.
  ASSERT_TRUE(first.Stop("DATA"));
  ASSERT_TRUE(viewer.Send(BoxRequest("TEXTTESTCONNECT", first)));
  EXPECT_EQ(Ack(false, "TEXTTESTCONNECT"), Next(viewer));
  EXPECT_TRUE(first.Received().empty() && second.Received().empty());

  ASSERT_TRUE(viewer.Send("TEXTDISCONNECT QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n"));
  EXPECT_EQ(Ack(true, "TEXTDISCONNECT"), Next(viewer));
  second.Say("after");
  EXPECT_EQ("", Next(viewer, 700));
}

// The backup list as the reply body carries it: the total, then the names.
bool ReadBackupList(const std::string& body, unsigned* total, std::vector<std::string>* names) {
  auto u32 = [&body](size_t at) {
    unsigned v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(body[at + i]);
    return v;
  };
  if (body.size() < 8) return false;
  *total = u32(0);
  const unsigned count = u32(4);
  size_t at = 8;
  for (unsigned i = 0; i < count; ++i) {
    if (at + 4 > body.size()) return false;
    const unsigned len = u32(at);
    if (at + 4 + len > body.size()) return false;
    names->push_back(body.substr(at + 4, len));
    at += 4 + len;
  }
  return at == body.size();
}

// The device ids a "PosSetup.xml" lists.
class DeviceCounter : public PosSetupReader {
 public:
  int devices = 0;

 protected:
  void Clear() override { devices = 0; }
  void ServerValues(const QvString&, const QvString&, const QvString&) override {}
  EPOS_Setting* BeginDevice(bool) override { return &m_device; }
  void EndDevice(bool) override { ++devices; }

 private:
  EPOS_Setting m_device;
};

TEST(PosDaemonTest, PlaybackBackupCarriesThePosRowsOfEveryDay) {
  vigiltest::CTestRoot root;
  ASSERT_TRUE(vigiltest::WriteAdminAccount(root, "secret"));
  // Three days of rows as the POS writer stores them; the first and the last
  // row lie outside the range.
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  struct Row {
    int day, hour;
    DWORD pos;
    const char* text;
  };
  for (const Row& r : {Row{4, 8, 1, "too early"}, Row{4, 10, 1, "first day"}, Row{5, 12, 2, "middle day"},
                       Row{6, 9, 1, "last day"}, Row{6, 22, 2, "too late"}}) {
    const std::string folder = store + "/2010030" + std::to_string(r.day);
    vigiltest::MakeDirs(folder);
    PosRecord w;
    ASSERT_TRUE(w.OpenConnection("PosRecord.db", folder.c_str()));
    ASSERT_TRUE(w.InsertPosRecord(CDateTime(2010, 3, r.day, r.hour, 0, 0), r.pos, r.text, 65001, "10000"));
  }
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();

  const vigiltest::QvspReply login = vigiltest::QvspRequest(
      daemon.playbackPort, vigiltest::QvspRequestText("USERLOGIN", "qvpp://127.0.0.1/", "QVPP/1.0", 1,
                                                      "Username: admin\r\nPassword-Length: 6\r\n"
                                                      "QVPP-Client-Version: 2.0\r\n") +
                               Scrambled("secret"));
  ASSERT_EQ(200, login.code) << login.raw;
  const std::string session = "User-Session-No: " + std::to_string(login.Number("User-Session-No")) + "\r\n";
  auto request = [&](const std::string& method, const std::string& headers) {
    return vigiltest::QvspRequest(
        daemon.playbackPort, vigiltest::QvspRequestText(method, "qvpp://127.0.0.1/", "QVPP/2.0", 7, session + headers),
        15000);
  };
  auto init = [&](const std::string& end) {
    return request("BACKUPINIT", "Start-Date-Time: 2010/3/4;09:00:00\r\nEnd-Date-Time: " + end +
                                     "\r\nSelected-Cameras: 5\r\nInclude-PosRecord: 1\r\n");
  };

  const vigiltest::QvspReply list = init("2010/3/6;21:00:00");
  ASSERT_EQ(200, list.code) << list.raw;
  unsigned total = 0;
  std::vector<std::string> names;
  ASSERT_TRUE(ReadBackupList(list.body, &total, &names));
  ASSERT_LE(2u, names.size());
  EXPECT_EQ("PosRecord.db", names[names.size() - 2]);
  EXPECT_EQ("pos/PosSetup.xml", names.back());
  unsigned before = 0;
  for (size_t i = 0; i + 2 < names.size(); ++i) before += static_cast<unsigned>(names[i].size());
  EXPECT_EQ(before + 12 + 16, total);

  const std::string fetched = root.Path("/fetched.db");
  ASSERT_TRUE(vigiltest::WriteFile(fetched, request("BACKUPBEGIN", "File-Fullpath: PosRecord.db\r\n").body));
  EXPECT_EQ("1|first day\n2|middle day\n1|last day\n",
            dbtest::Sqlite(fetched, "SELECT PosId, Description FROM PosRecord ORDER BY Id;"));
  // The daemon builds no device list: the settings list no device.
  const std::string xml = root.Path("/fetched.xml");
  ASSERT_TRUE(vigiltest::WriteFile(xml, request("BACKUPBEGIN", "File-Fullpath: pos/PosSetup.xml\r\n").body));
  EXPECT_NE(std::string::npos, vigiltest::ReadFile(xml).find("PosSetup"));
  DeviceCounter settings;
  settings.devices = -1;
  EXPECT_TRUE(settings.Read(xml.c_str()));
  EXPECT_EQ(0, settings.devices);

  // A day whose POS database is no database stops the backup.
  vigiltest::MakeDirs(store + "/20100307");
  ASSERT_TRUE(vigiltest::WriteFile(store + "/20100307/PosRecord.db", std::string(64, 'x')));
  EXPECT_EQ(607, init("2010/3/7;21:00:00").code);
}

}  // namespace
}  // namespace postest
