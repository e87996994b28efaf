// The text-session client on the push channel of the real vigil daemon:
// the login hands it the connection, the daemon's command queue reaches the
// viewer's window through it, its keep-alive is acknowledged.
#include <gtest/gtest.h>

#include "../model/ModelTestSupport.h"
#include "Vistel/model/TextSessionClient.h"
#include "clientkit/net/QVSPClient.h"
#include "recorder/RecorderRig.h"

namespace ck = clientkit;
using rectest::CRecorderRig;
using rectest::Transport;
using namespace modeltest;

TEST(TextSessionRecorder, PushesKeepAliveAndLogoutOnTheDaemonsChannel) {
  EnsureTranslator();
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();

  CPostWindow window;
  // Declared before the session, so the clock it controls outlives the session that runs by it.
  CClockScope clock;
  vistel::CTextSessionClient session;
  // Key and window are set before the login, which hands the session its connection: from then on
  // a push can arrive, and it is posted to this window with the key as wParam.
  session.SetServerKey(1);
  session.SetNotifyWindow(window.hwnd);
  ck::CQVSPClient client;
  client.SetPort(rig.daemon.livePort);
  ck::SQvspLoginInfo info;
  ASSERT_EQ(client.UserLogin("qvsp://127.0.0.1/", "viewer", "secret", info, &session), 0) << rig.daemon.Output();
  ASSERT_TRUE(WaitUntil([&] { return session.IsRunning(); }));
  EXPECT_EQ(session.HasTextSession(), 1);

  ASSERT_TRUE(rig.daemon.SendAndSync(1, "STARTMANUREC"));
  // Collects the messages of every poll, so the check after the wait covers all that came, not
  // just the last batch.
  std::vector<Posted> posted;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const Posted& p : window.Take()) posted.push_back(p);
        for (const Posted& p : posted)
          if (p.msg == vistel::WM_TS_MANUAL_RECORDING) return true;
        return false;
      },
      10000));
  for (const Posted& p : posted) {
    if (p.msg == vistel::WM_TS_MANUAL_RECORDING) {
      EXPECT_EQ(p.wParam, 1u);
    }
  }

  // Empty before the clock moves, so the acknowledgement below must answer a keep-alive sent after
  // it. Moving the clock by 60000 ms makes one due without a minute's real wait.
  EXPECT_EQ(session.GetLastAck(), "");
  clock.clock.Advance(60000);
  EXPECT_TRUE(WaitUntil([&] { return session.GetLastAck() == "KEEPALIVE 200"; }, 10000));
  EXPECT_TRUE(session.IsAlive());

  // Logout takes the session number the login stored in info, and the session object too, whose
  // channel it closes: the state is idle at once and a further disconnect has nowhere to go.
  EXPECT_TRUE(client.UserLogout("qvsp://127.0.0.1/", info.dwUserSession, &session));
  EXPECT_EQ(session.GetState(), vistel::CTextSessionClient::kIdle);
  EXPECT_FALSE(session.SendTextDisconnect()) << "the channel is closed";
}
