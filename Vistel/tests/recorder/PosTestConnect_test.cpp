// The POS dialogs' box test through the recorder model: TEXTTESTCONNECT on
// the real daemon's text session, logged in with an account that holds the
// POS right, against the fake serial box.
#include <gtest/gtest.h>

#include <string>

#include "../model/ModelTestSupport.h"
#include "Vistel/model/RemoteServer.h"
#include "core/DaemonProcess.h"
#include "support/FakeSerialBox.h"
#include "support/TestRoot.h"

using namespace modeltest;
using vistel::CRemoteServer;

TEST(PosTestConnect, ThroughTheModelOnTheDaemonsTextSession) {
  EnsureTranslator();
  vigiltest::CTestRoot root;
  // The appliance's administrator holds every right, the POS one included.
  ASSERT_TRUE(vigiltest::WriteAdminAccount(root, "secret"));
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();

  CRemoteServer server("127.0.0.1");
  server.m_nServerId = 1;
  server.m_nPort = daemon.livePort;
  EXPECT_EQ(server.GetTestConnectResult(), 0) << "no session";
  ASSERT_EQ(server.Login("admin", "secret", nullptr, 0), 0) << daemon.Output();
  ASSERT_NE(server.m_pTextSession, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return server.m_pTextSession->IsRunning(); }));

  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  // The recorder knows its own serial-box model names.
  ASSERT_TRUE(server.m_pTextSession->SendTextTestConnect("KTX-R47", box.Address().c_str(), box.Port()));
  EXPECT_TRUE(WaitUntil([&] { return server.GetTestConnectResult() == 1; }, 10000)) << daemon.Output();

  ASSERT_TRUE(box.Stop("DATA"));
  ASSERT_TRUE(server.m_pTextSession->SendTextTestConnect("KTX-R47", box.Address().c_str(), box.Port()));
  EXPECT_TRUE(WaitUntil([&] { return server.m_pTextSession->GetLastAck() == "TEXTTESTCONNECT 606"; }, 10000));
  EXPECT_EQ(server.GetTestConnectResult(), 0) << "a closed box fails the test";
  EXPECT_TRUE(box.Received().empty());
  EXPECT_TRUE(server.Logout());
}
