// The login dialog's OK against the real recorder: the entry holds the
// session, the privilege mask, server type 1 and the reply's camera texts
// (none from a recorder); OK on a
// logged-in entry takes a new session; three wrong passwords cancel.
#include <gtest/gtest.h>

#include "Replon/app/ReplonApp.h"
#include "Replon/viewer/ServerLogin.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"

using namespace replon;
using rectest::CRecorderRig;
using rectest::Transport;

TEST(ServerLoginRecorder, TheEntryHoldsTheLogin) {
  CRecorderRig rig(92);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.AddCamera(2, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();

  clienttest::EnsureQtApp();
  clienttest::CTempFolder module("replon-login-rec");
  ReplonApp().InitInstance(module.Path());
  std::vector<std::string> texts;
  PlaybackLoginServices().setCameraList = [&](const std::string& n, const std::string& na, const std::string& m,
                                              const std::string& i) {
    texts = {n, na, m, i};
  };
  auto* e = new ServerEntry;
  e->name = e->address = "127.0.0.1";
  e->port = static_cast<DWORD>(rig.daemon.playbackPort);
  const int index = ReplonApp().AddServer(e);

  CServerLoginModel login(index);
  ASSERT_EQ(login.OnOK("viewer", "secret"), CServerLoginModel::kLoggedIn) << login.Message() << rig.daemon.Output();
  EXPECT_EQ(e->loggedIn, 1);
  EXPECT_NE(e->sessionNo, 0u);
  EXPECT_NE(e->privilege, 0u);
  EXPECT_EQ(e->serverKind, 1);
  EXPECT_EQ(e->lastValue, 0) << "a recorder plays one channel: no event log";
  EXPECT_EQ(login.ChannelCount(), 1);
  // The recorder's login reply names no cameras: the list is set empty.
  EXPECT_EQ(texts, std::vector<std::string>(4));
  const DWORD first = e->sessionNo;

  // OK again: the old session goes, a new one comes.
  CServerLoginModel again(index);
  ASSERT_EQ(again.OnOK("viewer", "secret"), CServerLoginModel::kLoggedIn) << again.Message();
  EXPECT_NE(e->sessionNo, first);

  CServerLoginModel wrong(index);
  EXPECT_EQ(wrong.OnOK("viewer", "wrong"), CServerLoginModel::kRetry);
  EXPECT_EQ(e->loggedIn, 0) << "logged out before the failed try";
  EXPECT_EQ(wrong.OnOK("viewer", "wrong"), CServerLoginModel::kRetry);
  EXPECT_EQ(wrong.OnOK("viewer", "wrong"), CServerLoginModel::kCancel);
  EXPECT_EQ(wrong.FailureCount(), 3);
  PlaybackLoginServices() = LoginServices();

  // Unhooked, the login fills the application's own list and error texts.
  ReplonApp().Cameras() = {{7, 7, 0, "stale"}};
  CServerLoginModel plain(index);
  ASSERT_EQ(plain.OnOK("viewer", "secret"), CServerLoginModel::kLoggedIn) << plain.Message();
  EXPECT_TRUE(ReplonApp().Cameras().empty());
  CServerLoginModel refused(index);
  EXPECT_EQ(refused.OnOK("viewer", "wrong"), CServerLoginModel::kRetry);
  EXPECT_EQ(refused.Message(), "Password is incorrect. Please enter password again");
}
