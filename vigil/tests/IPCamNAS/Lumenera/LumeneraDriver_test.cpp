// The Lumenera MJPEG receiver and driver against the fake camera, and the
// family through the camera monitor as the daemon runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Lumenera/LumeneraFake.h"
#include "IPCamNAS/Lumenera/LumeneraIPCam.h"
#include "IPCamNAS/Lumenera/LumeneraIPCamInfo.h"
#include "IPCamNAS/Lumenera/LumeneraMjpegReceiver.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace lumeneratest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// Gives each test a fake camera and a recorder that turns callbacks into text events. The
// receivers get &m_events as a plain pointer and call it while they run, so a receiver belongs in
// the test body, where it is gone before the fixture's members are.
class LumeneraReceiverTest : public ::testing::Test {
 protected:
  // Keeps the events that start with "frame:" and cuts those six characters, so "frame:pic-1"
  // gives "pic-1". It builds a new list on each call, so WaitUntil can poll it while frames still
  // arrive.
  std::vector<std::string> Frames() {
    std::vector<std::string> frames;
    for (const std::string& e : m_events.Events()) {
      if (e.rfind("frame:", 0) == 0) frames.push_back(e.substr(6));
    }
    return frames;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CLumeneraFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(LumeneraReceiverTest, DeliversTheJpegPartsOfTheCamerasSpelling) {
  // With repeat off the fake sends the parts once and then holds the connection silent, so the
  // exact comparison with two frames below cannot be upset by a third.
  m_cam.Push({CLumeneraFakeCamera::Part("text/plain", "status"), CLumeneraFakeCamera::Part("image/jpeg", "pic-1"),
              CLumeneraFakeCamera::Part("image/jpeg", "pic-2")},
             5, false);
  CLumeneraMjpgReceiver r;
  // The credentials are passed in encoded form and go out unchanged after "Basic ", so the
  // encoding is the caller's job.
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return Frames().size() >= 2; }));
  EXPECT_EQ(Frames(), (std::vector<std::string>{"pic-1", "pic-2"}));
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/nph-video").at(0).raw,
            "GET /cgi-bin/nph-video HTTP/1.0\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n");
  // A receiver that is already connected refuses a second Connect; Disconnect has to come first.
  EXPECT_FALSE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, &m_events));
  EXPECT_TRUE(r.Disconnect());

  const std::string host(128, 'h');
  // Tried after Disconnect, so that the refusal comes from the 128-character host and not from a
  // connection still open.
  EXPECT_FALSE(r.Connect(0, host.c_str(), "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, &m_events));
  // No credentials: no Authorization line.
  m_cam.ClearLog();
  // The same object connects again after a Disconnect and a refused Connect. The log was cleared
  // before, so at(0) below is this request.
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/nph-video", 1, 5000));
  r.Disconnect();
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/nph-video").at(0).raw, "GET /cgi-bin/nph-video HTTP/1.0\r\n\r\n");
}

// A part with a missing, zero or negative length ends the delivery: the well-formed "b" behind it
// must not arrive either. A part one byte over kLumeneraMaxPicture costs just itself, so "after"
// is still delivered.
TEST_F(LumeneraReceiverTest, OtherSpellingsAndBadLengthsDeliverNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> parts;
    std::vector<std::string> frames;
  } cases[] = {
      {"capital T", {CLumeneraFakeCamera::Part("image/jpeg", "pic", "auto", "Content-Type:")}, {}},
      {"capital L", {CLumeneraFakeCamera::Part("image/jpeg", "pic", "auto", "Content-type:", "Content-Length:")}, {}},
      {"no length",
       {CLumeneraFakeCamera::Part("image/jpeg", "a", ""), CLumeneraFakeCamera::Part("image/jpeg", "b")},
       {}},
      {"zero", {CLumeneraFakeCamera::Part("image/jpeg", "", "0"), CLumeneraFakeCamera::Part("image/jpeg", "b")}, {}},
      {"negative",
       {CLumeneraFakeCamera::Part("image/jpeg", "a", "-5"), CLumeneraFakeCamera::Part("image/jpeg", "b")},
       {}},
      // Over the cap: read and dropped, the stream goes on.
      {"huge",
       {CLumeneraFakeCamera::Part("image/jpeg", std::string(kLumeneraMaxPicture + 1, 'x')),
        CLumeneraFakeCamera::Part("image/jpeg", "after")},
       {"after"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_events.Clear();
    m_cam.Push(c.parts, 5, false);
    CLumeneraMjpgReceiver r;
    ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, &m_events));
    if (!c.frames.empty()) {
      // The long limit leaves time to read through the oversized part that comes before "after".
      ASSERT_TRUE(WaitUntil([&] { return !Frames().empty(); }, 10000));
    }
    // A frame that must not come cannot be waited for, so this leaves 150 ms for a wrong one to
    // show up; the parts are sent 5 ms apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    r.Disconnect();
    EXPECT_EQ(Frames(), c.frames);
  }
}

TEST_F(LumeneraReceiverTest, LargePictureGrowsTheBuffer) {
  const std::string big(3000000, 'j');
  m_cam.Push({CLumeneraFakeCamera::Part("image/jpeg", big)}, 5, false);
  std::atomic<int> length{0};
  // The lambda captures nothing, so it converts to the plain callback pointer; the counter travels
  // through the context argument instead.
  auto cb = [](BYTE*, int n, BOOL, DWORD, LPVOID ctx) { static_cast<std::atomic<int>*>(ctx)->store(n); };
  CLumeneraMjpgReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 1048576, cb, &length));
  // The picture is nearly three times the 1048576 passed to Connect. Comparing the full length
  // means that a cut or split delivery fails.
  EXPECT_TRUE(WaitUntil([&] { return length.load() == 3000000; }, 10000));
  r.Disconnect();
}

class LumeneraDriverTest : public LumeneraReceiverTest {
 protected:
  // The port has to come from the running fake. The brand is set here because LoopbackCamera is
  // given the manufacturer alone.
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_LUMENERA);
    p.Brand = LITE_BRAND_LUMENERA;
    return p;
  }
};

TEST_F(LumeneraDriverTest, ConnectProbesThenStreams) {
  // The fake answers a get inside "<pre>" just for names that have a stored value; others get a
  // page without it.
  m_cam.Set("name", "door");
  m_cam.Push({CLumeneraFakeCamera::Part("image/jpeg", "pic")}, 20, true);
  CLumeneraIPCam cam;
  // "le04" is the start of "le045c", which the prefix lookups of the model table would accept; the
  // driver must not.
  LITE_CONNECT_PARAM p = Record("le04");  // whole names only
  EXPECT_FALSE(cam.OnConnect(&p));
  p = Record("le045c");
  ASSERT_TRUE(cam.OnConnect(&p));
  // Connecting, or connected already: the fake's first picture may be in.
  EXPECT_NE(cam.GetChStatus(), qvCamDisconnect);
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/get").at(0).Header("Authorization"), "Basic " + camkittest::Base64("admin:secret"));
  // Wait for the stream request before the log is counted, or its late arrival would look like a
  // request from the second OnConnect.
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/nph-video", 1, 5000));
  // Connecting already: no further request.
  const size_t asked = m_cam.Log().size();
  EXPECT_TRUE(cam.OnConnect(&p));
  EXPECT_EQ(m_cam.Log().size(), asked);

  PacketType type = kPACKET_TYPE_NONE;
  EXPECT_TRUE(cam.GetVideoPacketType(&type, 0x12345678));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_FALSE(cam.GetAudioPacketType(&type));
  // No outputs: nothing sent, nothing kept.
  cam.SetDOLevel(0, true);
  EXPECT_EQ(cam.GetDOStatus(), 0u);
  EXPECT_EQ(cam.GetPTZCapabilty(), 0u);
  EXPECT_FALSE(cam.SyncPresetPoint());
  EXPECT_TRUE(cam.OnDisconnect());
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  EXPECT_TRUE(cam.OnDisconnect());

  // A camera that refuses the probe (401) fails the connect.
  m_cam.SetFault("/cgi-bin/get", StatusFault("HTTP/1.0 401 Unauthorized"));
  m_cam.ClearLog();
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  // The fault covers "/cgi-bin/get" alone and the stream would still be served, so a count of zero
  // shows that the driver stopped at the probe.
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/nph-video"), 0u);

  // The family has one brand, at index 0, and models 0 to 14. An index outside gives
  // LITE_BRAND_NONE or a null name.
  EXPECT_EQ(CLumeneraIPCam::GetBrand(0), LITE_BRAND_LUMENERA);
  EXPECT_EQ(CLumeneraIPCam::GetBrand(1), LITE_BRAND_NONE);
  EXPECT_EQ(CLumeneraIPCam::GetModelCount(), 15);
  EXPECT_STREQ(CLumeneraIPCam::GetModelName(14), "le11059c");
  EXPECT_EQ(CLumeneraIPCam::GetModelName(15), nullptr);
  EXPECT_EQ(CLumeneraIPCam::GetModelBrand(-1), LITE_BRAND_NONE);
}

const ManufactorModuleItem kLumeneraFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_LUMENERA, CLumeneraIPCam);

class LumeneraMonitorTest : public camkittest::MonitorTestOn<LumeneraDriverTest> {
 protected:
  // Sets the channel as the record's ID and waits at the barrier, so that the creation has been
  // handled when the caller checks. An ASSERT that fails in here leaves this helper but not the
  // calling test.
  void Create(long ch, LITE_CONNECT_PARAM p) {
    p.ID = ch;
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
};

TEST_F(LumeneraMonitorTest, ShippedTablesGiveNoDriver) {
  InstallShippedFamilies();
  Create(0, Record("le165c"));
  EXPECT_EQ(m_harness.Monitor()->Driver(0), nullptr);
  // Leaves time for a late request before the log is checked for being empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(m_cam.Log().empty());
}

TEST_F(LumeneraMonitorTest, FramesReachTheRecorderAndSupervisionReconnects) {
  // Has to come before Create: with the shipped tables alone the monitor finds no driver for this
  // record, as the test above shows.
  camkittest::CFamilyRegistration lumenera(kLumeneraInfoRow, &kLumeneraFactoryRow, {LITE_BRAND_LUMENERA});
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(64, 48, 5));
  // Each stream connection carries a few pictures, then falls silent.
  m_cam.Push(std::vector<std::string>(3, CLumeneraFakeCamera::Part("image/jpeg", jpeg)), 20, false);
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record("le165c"));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 10000));
  EXPECT_EQ(RecordedTypes(0)[0], kPACKET_TYPE_I);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(WaitUntil([] { return camkittest::g_recordCalls[0].load() >= 2; }));

  // The first connection has fallen silent by now, so a second stream request is the sign that
  // supervision reconnected.
  EXPECT_TRUE(camkittest::SupervisionReconnects(m_harness, m_clock, 0,
                                                [&] { return m_cam.CountOf("/cgi-bin/nph-video") >= 2; }));

  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  // Takes the count once the log has stopped growing, so that a request under way during the
  // destroy is not blamed on the clock step below.
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  // Moves the clock 40 seconds on, so that a supervision timer left over from the destroyed camera
  // would fire and show up in the log.
  m_clock.Advance(40000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

}  // namespace
}  // namespace lumeneratest
