// The daemon as a child process: a viewer's text session connects a fake
// serial box and receives its text, tests boxes, and replaces one box by
// another.
#include <gtest/gtest.h>

#include <string>

#include "core/DaemonProcess.h"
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

// The next push or acknowledgement ("" when none came within ms).
std::string Next(vigiltest::CQvspClient& c, int ms = 8000) {
  vigiltest::QvspReply r = c.ReadReply(ms);
  return r.ok ? r.raw : std::string();
}

TEST(PosDaemonTest, ViewerTextSessionRelaysASerialBox) {
  vigiltest::CTestRoot root;
  std::string hash;
  ASSERT_EQ(0, vigiltest::RunCommand("openssl passwd -6 -salt vigilsalt secret", &hash));
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  vigiltest::WriteFile(root.Path("/etc/shadow"), "admin:" + hash + ":19000:0:99999:7:::\n");
  // The appliance's administrator holds every right, the point-of-sale one included.
  vigiltest::WriteFile(root.Path("/etc/nvr/access"), "");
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

}  // namespace
}  // namespace postest
