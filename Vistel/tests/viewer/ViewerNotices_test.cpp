// The recorder's notices to the viewer window (system events, a camera
// lost, a fisheye camera's mount) and the playback page it opens.
#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/TextSessionClient.h"
#include "Vistel/tests/viewer/ViewerOnRig.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/ViewerNotices.h"
#include "clientkit/platform/MessageBus.h"
#include "support/RecordingUiServices.h"

using namespace vistel;
namespace ck = clientkit;

namespace {

// A viewer on the rig's engine, recorder and items that records the
// desktop's message boxes.
struct CViewerRig : viewertest::CViewerOnRig {
  // The base constructor already creates the window, so each test asserts created before it posts
  // anything.
  CViewerRig() : CViewerOnRig(72, 2, 1) {}
  // Posts a heap record together with the function that frees it, so the caller keeps no
  // ownership. Draining before the return means the handler's effect can be checked on the next
  // line.
  void PostRecord(unsigned msg, int server, unsigned camera, int value) {
    ck::PostMessageRecord(dlg.GetSafeHwnd(), msg, new STextSessionRecord{server, camera, value}, FreeTextSessionRecord,
                          0);
    Drain();
  }
  // Filters everything recorded since construction. Nothing clears the list, so counts add up over
  // a test.
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const std::string& c : ui.Calls())
      if (c.rfind("MessageBox|", 0) == 0) out.push_back(c);
    return out;
  }
  // Built after the base and destroyed before it, so the window exists for the whole life of this
  // recorder.
  clienttest::CRecordingUiServices ui;
};

}  // namespace

// Calls the text function directly, without a window. Codes 99 and 108 share the fallback text,
// and a server the manager does not hold gives an empty string.
TEST(ViewerNotices, SystemEventTextsWithTheirServer) {
  clienttest::EnsureQtApp();
  CRemoteServerMgr servers;
  CRemoteServer named("10.0.0.7"), unnamed("10.0.0.8");
  named.m_nServerId = 1;
  named.m_strName = "Lobby NVR";
  unnamed.m_nServerId = 2;
  servers.AddServer(named);
  servers.AddServer(unnamed);
  const struct {
    int code;
    int server;
    std::string text;
  } cases[] = {
      {100, 1, "Disk space is exhausted(Server:Lobby NVR)"},
      {101, 1, "High CPU temperature or low fan speed(Server:Lobby NVR)"},
      {102, 1, "CPU or memory is depleted(Server:Lobby NVR)"},
      {103, 1, "Network bandwidth is overloading(Server:Lobby NVR)"},
      {104, 1, "Daily System Report(Server:Lobby NVR)"},
      {105, 1, "Unable to access FTP(Server:Lobby NVR)"},
      {106, 1, "Backup unfinished(Server:Lobby NVR)"},
      {107, 1, "Abnormal disk status(Server:Lobby NVR)"},
      {108, 1, "An unknown system event occurs(Server:Lobby NVR)"},
      {99, 1, "An unknown system event occurs(Server:Lobby NVR)"},
      {100, 2, "Disk space is exhausted(Server:10.0.0.8)"},  // no name: the address
      {100, 3, ""},                                          // not one of ours
  };
  for (const auto& k : cases)
    EXPECT_EQ(SystemEventMessage(servers, k.code, k.server), k.text) << k.code << " " << k.server;
}

TEST(ViewerNotices, SystemEventShowsABoxUnlessSwitchedOff) {
  CViewerRig v;
  ASSERT_TRUE(v.created);
  // The event code travels in the first parameter and the server id in the second. Nothing is
  // shown until the loop is drained.
  ck::PostMessage(v.dlg.GetSafeHwnd(), WM_TS_SYSTEM_EVENT, 108, 1);
  ck::PostMessage(v.dlg.GetSafeHwnd(), WM_TS_SYSTEM_EVENT, 100, 9);  // unknown server
  v.Drain();
  // Two events were posted but one box is expected, because server 9 yields no text. The assert
  // also guards the index on the next line.
  ASSERT_EQ(v.Boxes().size(), 1u);
  EXPECT_NE(v.Boxes()[0].find("An unknown system event occurs(Server:R1)"), std::string::npos) << v.Boxes()[0];
  v.dlg.m_fnPopupSystemEvent = [] { return 0; };
  ck::PostMessage(v.dlg.GetSafeHwnd(), WM_TS_SYSTEM_EVENT, 101, 1);
  v.Drain();
  // Still 1, the box from before the switch: the second known event added none.
  EXPECT_EQ(v.Boxes().size(), 1u) << "PupupSystemEvent off";
}

// The rig gives camera 0 item 100 and camera 1 item 101. Posting a loss for camera 1 must change
// nDisplay4 of item 101 alone.
TEST(ViewerNotices, CameraLostReachesTheCamerasConnection) {
  CViewerRig v;
  ASSERT_TRUE(v.created);
  // Camera 1 plays on channel 11: its item is marked to connect again.
  v.PostRecord(WM_TS_SIGNAL_LOST, 1, 1, 0);
  TreeItemInfo item;
  ASSERT_TRUE(v.rig.items.GetItem(101, item));
  EXPECT_EQ(item.nDisplay4, 1);
  ASSERT_TRUE(v.rig.items.GetItem(100, item));
  EXPECT_EQ(item.nDisplay4, 0) << "the other camera stays";
  // Unknown camera or server: nothing, the records still freed.
  v.PostRecord(WM_TS_SIGNAL_LOST, 1, 77, 0);
  // Camera 0 does exist on server 1, so matching by camera number without the server would wrongly
  // mark item 100, which is read again below.
  v.PostRecord(WM_TS_SIGNAL_LOST, 5, 0, 0);
  ASSERT_TRUE(v.rig.items.GetItem(100, item));
  EXPECT_EQ(item.nDisplay4, 0);
}

TEST(ViewerNotices, FisheyeMountGoesToTheCameraAndItsChannel) {
  CViewerRig v;
  ASSERT_TRUE(v.created);
  // Reads the engine afresh on each call, so every check sees the channel as the latest notice
  // left it.
  auto state = [&](int channel) {
    IMVViewPosition p;
    int values[15];
    if (v.rig.engine.GetImmerVisionViewPosition(channel, values)) std::memcpy(&p, values, sizeof p);
    return p;
  };
  // Ceiling mount for camera 0 (channel 10).
  v.PostRecord(WM_TS_IMV_POSITION, 1, 0, 1);
  EXPECT_TRUE(v.rig.servers.IsCameraIMV(1, 0));
  EXPECT_EQ(state(10).nHeader0, 1);
  EXPECT_EQ(state(10).nMount, 1);
  EXPECT_FALSE(v.rig.servers.IsCameraIMV(1, 1));
  // Ground, then no fisheye: the panes' fisheye PTZ goes too.
  v.PostRecord(WM_TS_IMV_POSITION, 1, 0, 2);
  EXPECT_EQ(state(10).nMount, 2);
  // Switched on first, so that the 0 read after the notice proves the notice cleared it.
  v.rig.vm->SetShowDPTZOSD(0, 1);
  v.PostRecord(WM_TS_IMV_POSITION, 1, 0, -1);
  EXPECT_FALSE(v.rig.servers.IsCameraIMV(1, 0));
  EXPECT_EQ(state(10).nHeader0, 0);
  EXPECT_EQ(v.rig.vm->GetShowDPTZOSD(0), 0);
  // Unknown devices change nothing.
  v.PostRecord(WM_TS_IMV_POSITION, 1, 99, 1);
  // Camera 0 has just lost its fisheye state, so a match that ignored the server would turn it on
  // again and fail the check below.
  v.PostRecord(WM_TS_IMV_POSITION, 4, 0, 1);
  EXPECT_FALSE(v.rig.servers.IsCameraIMV(1, 0));
}

TEST(ViewerNotices, PlaybackPageAddressesAndHostsThatOpenNothing) {
  const struct {
    const char* host;
    int port;
    // Port 80 is left out of the address and any other port is written, 443 included, with the
    // scheme staying http. An IPv6 host is put in brackets.
    const char* url;  // null: nothing opens
  } cases[] = {
      {"h", 80, "http://h/playback-htmlskin/playback.html"},
      {"nvr.example.com", 8080, "http://nvr.example.com:8080/playback-htmlskin/playback.html"},
      {"192.168.1.5", 81, "http://192.168.1.5:81/playback-htmlskin/playback.html"},
      {"fe80::1", 80, "http://[fe80::1]/playback-htmlskin/playback.html"},
      {"my-nvr", 443, "http://my-nvr:443/playback-htmlskin/playback.html"},
      {"", 80, nullptr},
      {"nvr host", 80, nullptr},
      {"nvr\"host", 80, nullptr},
      {"nvr'host", 80, nullptr},
      {"nvr;reboot", 80, nullptr},
      {"nvr/evil", 80, nullptr},
      {"-nvr", 80, nullptr},
      {"nvr..lan", 80, nullptr},
      {"http://nvr", 80, nullptr},
  };
  for (const auto& k : cases) {
    std::string url = "unset";
    EXPECT_EQ(PlaybackPageUrl(k.host, k.port, url), k.url != nullptr) << k.host;
    // The address is compared only for accepted hosts; for a refused one the false result is the
    // whole check.
    if (k.url != nullptr) {
      EXPECT_EQ(url, k.url);
    }
  }
  // Through the viewer: the address goes to the desktop's opener as one
  // argument; a bad host opens nothing.
  clienttest::EnsureQtApp();
  clienttest::CRecordingUiServices ui;
  // Never created as a window: opening the page needs only the host and port set before each call.
  CLiveViewerDlg dlg;
  dlg.SetWebServer(1, "nvr.example.com", 8080);
  dlg.Playback();
  dlg.SetWebServer(1, "nvr; rm -rf ~", 80);
  dlg.Playback();
  // A good host after the refused one shows that a refusal does not block later calls. Three calls
  // therefore leave two addresses, in call order.
  dlg.SetWebServer(1, "10.1.2.3", 80);
  dlg.Playback();
  EXPECT_EQ(ui.Opened(), (std::vector<std::string>{"http://nvr.example.com:8080/playback-htmlskin/playback.html",
                                                   "http://10.1.2.3/playback-htmlskin/playback.html"}));
}
