// The Arecont settings, shared receiver manager, pollers and driver against
// the fake camera, and the family through the camera monitor.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Arecont/ArecontFake.h"
#include "IPCamNAS/Arecont/ArecontIOHandler.h"
#include "IPCamNAS/Arecont/ArecontIPCam.h"
#include "IPCamNAS/Arecont/ArecontIPCamInfo.h"
#include "IPCamNAS/Arecont/ArecontMDReceiver.h"
#include "IPCamNAS/Arecont/SharedReceiverMgr.h"
#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/SysVQueue_linux.h"
#include "core/CamMsg.h"
#include "core/IPCamInfo.h"
#include "core/IPCamStatus.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace arecontest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// Members are destroyed bottom up, so m_events goes before the camera. Objects that call into the
// recorder are therefore locals of the test bodies, which end before the fixture does.
class ArecontDriverTest : public ::testing::Test {
 protected:
  // The ASSERT ends SetUp and gtest then skips the test body, so tests use m_cam without a null
  // check. The stored text is what the fake answers to "GET /get?model"; without it that request
  // gets a 404.
  void SetUp() override {
    m_cam = CArecontFakeCamera::Make();
    ASSERT_NE(m_cam, nullptr) << "no loopback address with port 69 free";
    m_cam->Set("/get?model", "model=2805");
  }
  // The record carries the HTTP port 8080 for both protocols, as the fake's TFTP server sits on
  // port 69 of the same address. The id picks the channel whose saved settings are used, so tests
  // that need fresh defaults take an unused one.
  LITE_CONNECT_PARAM Record(const char* model, LITE_PROTOCOL protocol, long sensor = 1, long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, 8080, LITE_MANUFACTORER_ARECONT, protocol);
    snprintf(p.HostIP, sizeof(p.HostIP), "%s", m_cam->Address().c_str());
    p.Brand = LITE_BRAND_ARECONT;
    p.Channel = sensor;
    p.ID = id;
    return p;
  }
  // Opens the file anew on each call, so a check sees what the setters have written to disk by
  // then and not a copy read earlier.
  std::string Section(int ch, const char* key) {
    CIniFile ini(m_root.Path("/etc/nvr/cameraparam.ini").c_str(), INI_MODE_RO);
    return ini.GetValue(key, CameraIniSection(ch));
  }
  // Returns the rest of each event that starts with the prefix, in the order recorded: "motion:1"
  // with prefix "motion:" gives "1", while a "dio:1/0" event is left out.
  std::vector<std::string> Of(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : m_events.Events())
      if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  std::unique_ptr<CArecontFakeCamera> m_cam;
  CCallbackRecorder m_events;
};

// The AV8185 appears twice to show that the transport decides as well as the model: over HTTP it
// offers MJPEG only, over UDP H.264 too. Nothing is saved yet, so the loop also pins the defaults
// "full", "5" and "10".
TEST_F(ArecontDriverTest, SettingsOfferH264ByModelAndTransport) {
  struct Case {
    const char* model;
    LITE_PROTOCOL protocol;
    DWORD formats;
    eCompressType value;  // nothing saved
  } const cases[] = {
      {"AV3130", LITE_PROTOCOL_HTTP, 1, COMPRESS_MJPEG},
      {"AV8185", LITE_PROTOCOL_HTTP, 1, COMPRESS_MJPEG},
      {"AV8185", LITE_PROTOCOL_UDP, 5, COMPRESS_H264},
      {"AV2805", LITE_PROTOCOL_HTTP, 5, COMPRESS_H264},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    LITE_CONNECT_PARAM p = Record(c.model, c.protocol);
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(ArecontGetVideoParam(&p, &v));
    EXPECT_EQ(v.VideoFormatList, c.formats);
    EXPECT_EQ(v.VideoFormatValue, c.value);
    EXPECT_EQ(v.ResolutionValue, "full");
    EXPECT_EQ(v.FramerateValue, "5");
    EXPECT_EQ(v.QualityValue, "10");
    EXPECT_EQ(v.QualityValueList.substr(0, 6), "21;20;");
  }
  // The UDP probe is a register read; the HTTP one asks for the model.
  EXPECT_EQ(m_cam->CommandsStarting("getreg?page=3;reg=122;").size(), 1u);
  // Three of the four cases use HTTP, hence three probes. Both counts must be taken here, before
  // the calls below send further requests.
  EXPECT_EQ(m_cam->CountOf("/get"), 3u);
  // H.264 saved for an MJPEG-only model still reads MJPEG.
  LITE_CONNECT_PARAM p = Record("AV3130", LITE_PROTOCOL_HTTP);
  CAMERA_VIDEO_PARAM v;
  // The save succeeds although the model has no H.264; the limit is applied when the settings are
  // read back, while the other saved values, such as the frame rate "12", come back unchanged.
  v.VideoFormatValue = COMPRESS_H264;
  v.ResolutionValue = "half";
  v.FramerateValue = "12";
  v.QualityValue = "7";
  ASSERT_TRUE(ArecontSetVideoParam(&p, &v));
  CAMERA_VIDEO_PARAM back;
  ASSERT_TRUE(ArecontGetVideoParam(&p, &back));
  EXPECT_EQ(back.VideoFormatValue, COMPRESS_MJPEG);
  EXPECT_EQ(back.FramerateValue, "12");
  // A camera that does not answer: nothing filled.
  m_cam->Stop();
  CAMERA_VIDEO_PARAM untouched;
  // The marker "x" tells an untouched structure from one that was filled with defaults before the
  // probe failed.
  untouched.FramerateValue = "x";
  EXPECT_FALSE(ArecontGetVideoParam(&p, &untouched));
  EXPECT_EQ(untouched.FramerateValue, "x");
}

TEST_F(ArecontDriverTest, FrameRateOfOneSensorReachesEverySharedSensorAndEachReconnects) {
  // Four sensor channels of one AV8360 over TFTP, and one of another account.
  std::string cameras;
  // Channels 0 to 3 are sensors 1 to 4 with the password "secret". Channel 4 gives 4 % 4 + 1 = 1,
  // the same address and sensor as channel 0, so only the password sets it apart.
  for (int ch = 0; ch < 5; ++ch) {
    cameras += "[" + CameraIniSection(ch) + "]\nHostIP=" + m_cam->Address() +
               "\nPort=8080\nUserName=admin\nPassword=" + (ch == 4 ? "other" : "secret") +
               "\nModelName=AV8360\nProtocol=2\nManufacturer=8\nBrand=9\nChannel=" + std::to_string(ch % 4 + 1) + "\n";
  }
  ASSERT_TRUE(vigiltest::WriteFile(m_root.Path("/etc/nvr/camera.ini"), cameras));
  const char* const saved[4] = {"half", "full", "half", "full"};
  // Start values differ only in resolution: channels 0, 2 and 4 at "half", 1 and 3 at "full". All
  // have frame rate "5" and quality "10", so each later change can be told from what was there.
  for (int ch = 0; ch < 5; ++ch) {
    LITE_CONNECT_PARAM p = Record("AV8360", LITE_PROTOCOL_UDP, ch % 4 + 1, ch);
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = COMPRESS_MJPEG;
    v.ResolutionValue = saved[ch % 4];
    v.FramerateValue = "5";
    v.QualityValue = "10";
    ASSERT_TRUE(ArecontSetVideoParam2(&p, &v));
  }
  // The daemon's queue: each "RECONN1" is answered with a 1001 reply.
  int queue = -1;
  ASSERT_EQ(QvSysVQueueGet(QvIpcKey(0), TRUE, 0600, &queue), 0);
  std::vector<long> reconnected;
  std::atomic<bool> serving{true};
  // Plays the other end of the queue so that the setter gets its replies. It notes the message
  // type of each reconnect request, which is the channel plus one: channel 2 arrives as 3. An
  // empty receive sleeps 5 ms and looks at the flag again, which lets the thread end.
  std::thread daemon([&] {
    while (serving) {
      char text[CAMMSG_TEXT_SIZE] = "";
      long type = 0;
      if (QvSysVQueueReceive(queue, -CAMMSG_TYPE_MAX, text, sizeof(text), TRUE, &type, nullptr) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      if (strcmp(text, "RECONN1") == 0) reconnected.push_back(type);
      char reply[CAMRCVMSG_TEXT_SIZE] = "";
      QvSysVQueueSend(queue, CAMMSG_TYPE_REPLY, reply, sizeof(reply), FALSE);
    }
  });
  // Saves through channel 1, that is sensor 2, which changes from "full" to "half" with a new
  // frame rate and quality.
  LITE_CONNECT_PARAM p = Record("AV8360", LITE_PROTOCOL_UDP, 2, 1);
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_MJPEG;
  v.ResolutionValue = "half";
  v.FramerateValue = "15";
  v.QualityValue = "20";
  EXPECT_TRUE(ArecontSetVideoParam(&p, &v));
  // The daemon thread fills a plain vector without a lock, so it must be joined before the vector
  // is read. The queue is removed after the join because the thread still receives from it until
  // then.
  serving = false;
  daemon.join();
  QvSysVQueueRemove(queue);
  EXPECT_EQ(reconnected, (std::vector<long>{1, 2, 3, 4}));
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(Section(ch, "Framerate"), "15") << ch;
  // Same camera address but another password: a separate account does not share the receiver and
  // keeps its own rate.
  EXPECT_EQ(Section(4, "Framerate"), "5");
  // Resolution only on sensor 2; quality where the resolution is the new one.
  EXPECT_EQ(Section(1, "Resolution"), "half");
  EXPECT_EQ(Section(3, "Resolution"), "full");
  // Quality 20 lands on channels 0 and 2, saved at "half", and on channel 1, just moved there.
  // Channel 3 stays at "full" and so keeps 10.
  EXPECT_EQ(Section(0, "Quality"), "20");
  EXPECT_EQ(Section(1, "Quality"), "20");
  EXPECT_EQ(Section(2, "Quality"), "20");
  EXPECT_EQ(Section(3, "Quality"), "10");
}

TEST_F(ArecontDriverTest, ManagerSharesOneReceiverPerAccountAndWritesTheSensorWindows) {
  CSharedReceiverMgr manager;
  // The same address, port, user and password give the same id; a different password alone makes a
  // new record. These two records never get a receiver and are still there when the records are
  // counted at the end.
  const WORD a = manager.RegistryConnectParam("127.0.0.9", 80, "admin", "secret");
  EXPECT_EQ(manager.RegistryConnectParam("127.0.0.9", 80, "admin", "secret"), a);
  EXPECT_NE(manager.RegistryConnectParam("127.0.0.9", 80, "admin", "other"), a);

  const std::string host = m_cam->Address();
  const WORD id = manager.RegistryConnectParam(host.c_str(), 8080, "admin", "secret");
  int fps = 7, quality = 12, resolution = 1, x0 = 0, y0 = 0, x1 = 1600, y1 = 1200;
  char format[16] = "MJPG";
  // The arguments are references that the manager may overwrite with what the shared receiver
  // really uses, so each channel passes variables of its own and reads them back afterwards.
  ASSERT_TRUE(manager.InitialReceiver(id, 2, fps, quality, resolution, format, x0, y0, x1, y1));
  // A second channel asking H.264 gets the first one's format and rate.
  int fps3 = 25, quality3 = 3, resolution3 = 1, a0 = 8, b0 = 8, a1 = 800, b1 = 600;
  char format3[16] = "H264";
  ASSERT_TRUE(manager.InitialReceiver(id, 3, fps3, quality3, resolution3, format3, a0, b0, a1, b1));
  EXPECT_STREQ(format3, "MJPG");
  EXPECT_EQ(fps3, 7);
  EXPECT_EQ(quality3, 12);  // the half quality the first channel fixed
  int bad = 1;
  // Sensor numbers end at 4: number 5 is refused here, and the callback registration below answers
  // 0xFFFF in place of an id.
  EXPECT_FALSE(manager.InitialReceiver(id, 5, bad, bad, bad, format3, bad, bad, bad, bad));
  EXPECT_EQ(manager.RegistryDataCallBack(id, CCallbackRecorder::Data, 5, &m_events, nullptr, nullptr, 0), 0xFFFF);

  CCallbackRecorder other;
  const WORD c2 = manager.RegistryDataCallBack(id, CCallbackRecorder::Data, 2, &m_events, nullptr, nullptr, 0);
  // Registering the same function, sensor and context again returns the id already given and adds
  // no second entry.
  EXPECT_EQ(manager.RegistryDataCallBack(id, CCallbackRecorder::Data, 2, &m_events, nullptr, nullptr, 0), c2);
  const WORD c3 = manager.RegistryDataCallBack(id, CCallbackRecorder::Data, 3, &other, nullptr, nullptr, 0);
  std::atomic<int> n{0};
  // The pictures rotate through three last packets, whose byte 12 becomes 5, 6 and 7, so the one
  // stream carries pictures of several sensors and the receiver has to sort them. The counter is
  // atomic because the TFTP server calls this on its own threads.
  m_cam->OnPicture([&](const std::string&) {
    const int i = n++;
    return ArecontPicture{{0xFF, 0xD8, 0x01}, LastPacket(8360, 1 + i % 3, false, 0, 1600, 1200)};
  });
  m_cam->SetRegister(3, 122, 8360);
  // The handle packs the record id into the low 16 bits and the callback id into the high 16:
  // record 3 with callback 1 would be 0x00010003. Disconnect takes the same form.
  ASSERT_TRUE(manager.Connect(id | (static_cast<DWORD>(c2) << 16), 2));
  // Sensor 2 at half: the window halved into the half-resolution registers.
  const std::vector<std::string> writes = m_cam->CommandsStarting("setreg?page=3;");
  const std::vector<std::string> want = {"setreg?page=3;reg=216;val=0;", "setreg?page=3;reg=218;val=0;",
                                         "setreg?page=3;reg=217;val=800;", "setreg?page=3;reg=219;val=600;"};
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 4), want);
  EXPECT_EQ(m_cam->Register(3, 209), 0u);  // no sensor at full resolution
  EXPECT_EQ(m_cam->Register(3, 238), 12u);
  EXPECT_EQ(m_cam->Register(3, 208), 15u);
  // Only sensor 2 has an enabled channel: sensors 1 and 3 reach nobody.
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 2; }, 10000));
  EXPECT_EQ(other.Count(), 0u);
  ASSERT_TRUE(manager.Connect(id | (static_cast<DWORD>(c3) << 16), 3));
  ASSERT_TRUE(WaitUntil([&] { return other.Count() >= 1; }, 10000));
  // The second Connect found the receiver running: one picture stream.
  EXPECT_TRUE(manager.Disconnect(id | (static_cast<DWORD>(c2) << 16), 2));
  EXPECT_TRUE(manager.Disconnect(id | (static_cast<DWORD>(c3) << 16), 3));
  EXPECT_FALSE(manager.Disconnect(id | (static_cast<DWORD>(c3) << 16), 3));
  // The last channel's disconnect deleted the record; a new one gets a new id.
  EXPECT_EQ(manager.RecordCount(), 2u);
  const int pictures = m_cam->Pictures();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // One more picture is allowed because a request may already have been under way when the count
  // was taken; a receiver still running would go beyond that within the 300 ms.
  EXPECT_LE(m_cam->Pictures(), pictures + 1);
  EXPECT_NE(manager.RegistryConnectParam(host.c_str(), 8080, "admin", "secret"), id);
}

TEST_F(ArecontDriverTest, MotionIsPolledOnlyWhileWantedAndHeldOnePoll) {
  // The motion callback is handed over without a context pointer, so the recorder has to be set in
  // this static before the poller starts.
  CCallbackRecorder::s_current = &m_events;
  g_statInfo.g_bMotionOnEdgeStartedForEvent[2] = FALSE;
  g_statInfo.g_bMotionOnEdgeStartedForSchd[2] = FALSE;
  std::string quiet;
  for (int i = 0; i < 64; ++i) quiet += " 00";
  // Each of the 64 values takes three characters, so replacing the first six makes the second
  // value 07 and keeps the length. The queued answers are no motion, one active value, all zero,
  // no motion. The all-zero one is still reported as 1, the held poll, which gives 0, 1, 1, 0.
  m_cam->QueueMotion({"no motion", " 00 07" + quiet.substr(6), quiet, "no motion"});
  CArecontMDReceiver r;
  ASSERT_TRUE(r.Connect(0, m_cam->Address().c_str(), "", 8080, 4, 3, CCallbackRecorder::Motion, 2));
  ASSERT_TRUE(m_cam->WaitCount("/set3", 1, 5000));
  // Detection has been switched on by now, so the poller is running; a full second without a
  // "/get3" request shows that it holds back while both flags are off.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(m_cam->CountOf("/get3"), 0u);
  EXPECT_TRUE(m_events.Events().empty());
  // The schedule flag alone is enough to start polling; the event flag stays off throughout.
  g_statInfo.g_bMotionOnEdgeStartedForSchd[2] = TRUE;
  ASSERT_TRUE(WaitUntil([&] { return Of("motion:").size() >= 4; }, 10000));
  r.Disconnect();
  // The flags are global to the process, so this one is put back for the tests that follow.
  g_statInfo.g_bMotionOnEdgeStartedForSchd[2] = FALSE;
  const std::vector<std::string> motion = Of("motion:");
  // Once the queue is empty the fake answers 404 and the poller may go on reporting until
  // Disconnect, so only the first four values are compared.
  EXPECT_EQ(std::vector<std::string>(motion.begin(), motion.begin() + 4),
            (std::vector<std::string>{"0", "1", "1", "0"}));
  EXPECT_EQ(m_cam->LogOf("/set3").at(0).query, "motiondetect=on");
  EXPECT_EQ(m_cam->LogOf("/get3").at(0).query, "mdresult");
  EXPECT_EQ(m_cam->CountOf("/set3"), 1u);
  // A text without the expected key yields -1, which keeps a useless answer apart from 0, no
  // motion.
  EXPECT_EQ(CArecontMDReceiver::MotionOf("other=1"), -1);
}

TEST_F(ArecontDriverTest, IOPollerReportsInputAndOutputTogether) {
  m_cam->Set("/get?auxin", "auxin=on");
  m_cam->Set("/get?auxout", "auxout=off");
  CArecontIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress(m_cam->Address().c_str());
  io.SetPort(8080);
  EXPECT_TRUE(io.Create());
  ASSERT_TRUE(WaitUntil([&] { return !m_events.Events().empty(); }));
  EXPECT_EQ(m_events.Events().at(0), "dio:1/0");
  io.Release();
  // A failed output request reports 0 for it.
  m_events.Clear();
  m_cam->Erase("/get?auxout");
  // The handler starts again after Release with the address, port and callback set before. Events
  // were cleared first, so the one read below comes from this second run.
  EXPECT_TRUE(io.Create());
  ASSERT_TRUE(WaitUntil([&] { return !m_events.Events().empty(); }));
  io.Release();
  EXPECT_EQ(m_events.Events().at(0), "dio:1/0");
}

TEST_F(ArecontDriverTest, DriverReadsTheSensorWindowThenStreams) {
  m_cam->Set("/get3?imgleft", "imgleft=16");
  m_cam->Set("/get3?imgtop", "imgtop =32");
  // The four window reads cover a plain answer, one with a space before the equals sign, one with
  // the wrong key, and imgheight, which is not stored and gets a 404.
  m_cam->Set("/get3?imgwidth", "other=1");  // no key: the default stays
  m_cam->PushMjpeg("/mjpeg3", {"pic-1", "pic-2", "pic-3"}, 20);
  CArecontIPCam cam;
  LITE_CONNECT_PARAM p = Record("AV8360", LITE_PROTOCOL_HTTP, 3, 0);
  ASSERT_TRUE(cam.OnConnect(&p));
  EXPECT_FALSE(cam.IsUnderSharedMode());
  ASSERT_TRUE(m_cam->WaitCount("/mjpeg3", 1, 5000));
  const FakeRequest stream = m_cam->LogOf("/mjpeg3").at(0);
  // imgheight failed: the model's height.
  EXPECT_EQ(stream.query.rfind("res=full&x0=16&y0=32&x1=1616&y1=1232&quality=10&doublescan=0&fps=5&", 0), 0u)
      << stream.query;
  // Exactly the four window reads. A motion poll would also go to "/get3" and raise the count.
  EXPECT_EQ(m_cam->CountOf("/get3"), 4u);
  EXPECT_TRUE(m_cam->WaitCount("/set3", 1, 5000));  // the motion poller switched detection on
  EXPECT_TRUE(cam.OnConnect(&p));
  EXPECT_TRUE(cam.OnDisconnect());
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);

  // H.264 settings: the register request goes before the stream.
  CArecontIPCam h264;
  LITE_CONNECT_PARAM q = Record("AV2805", LITE_PROTOCOL_HTTP);
  q.ID = 1;
  // The 404 is enough here, since only the order of the requests before the stream is checked.
  m_cam->Answer("/h264stream", camkittest::HttpAnswer(404, "Not Found", ""));
  ASSERT_TRUE(h264.OnConnect(&q));
  ASSERT_TRUE(m_cam->WaitCount("/h264stream", 1, 5000));
  EXPECT_EQ(m_cam->LogOf("/setreg").at(0).query, "page=3&reg=21&val=10");
  // Times are in milliseconds, so both requests may carry the same one. Adding 1 accepts a tie,
  // 500 against 500, but not a register request that came later.
  EXPECT_LT(m_cam->LogOf("/setreg").at(0).atMs, m_cam->LogOf("/h264stream").at(0).atMs + 1);
  // The window without a sensor suffix, then the settings probe.
  std::vector<std::string> gets;
  for (const FakeRequest& r : m_cam->LogOf("/get")) gets.push_back(r.query);
  const std::vector<std::string> window = {"imgleft", "imgtop", "imgwidth", "imgheight", "model"};
  ASSERT_GE(gets.size(), 6u);
  // Entry 0 is the model probe of the first camera above, whose window reads went to "/get3". The
  // five after it belong to this one.
  EXPECT_EQ(std::vector<std::string>(gets.begin() + 1, gets.begin() + 6), window);
  BYTE longFrame[2000] = {0, 0, 0, 1, 0x65};
  PacketType type = kPACKET_TYPE_NONE;
  EXPECT_TRUE(h264.GetVideoPacketType(&type, longFrame, sizeof(longFrame)));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_FALSE(h264.GetVideoPacketType(&type, 0u));
  h264.SetDOLevel(0, true);
  // The motion poller's own "/set" may come after it.
  std::vector<std::string> sets;
  for (const FakeRequest& r : m_cam->LogOf("/set")) sets.push_back(r.query);
  EXPECT_NE(std::find(sets.begin(), sets.end(), "auxout=on"), sets.end());
  EXPECT_TRUE(h264.OnDisconnect());

  // One sub-stream receiver at "320x240" serves both kinds, from the
  // model's whole window.
  CArecontIPCam sub;
  LITE_CONNECT_PARAM r = Record("AV3130", LITE_PROTOCOL_HTTP);
  r.ID = 2;
  EXPECT_FALSE(sub.OnDualStreamingConnect(kDUAL_STREAM_CIF));  // never connected
  // With no pictures the fake sends only the response head and keeps the connection open, so a
  // third request to this page would mean a receiver too many.
  m_cam->PushMjpeg("/mjpeg", {}, 10);
  ASSERT_TRUE(sub.OnConnect(&r));
  ASSERT_TRUE(m_cam->WaitCount("/mjpeg", 1, 5000));
  ASSERT_TRUE(sub.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  ASSERT_TRUE(m_cam->WaitCount("/mjpeg", 2, 5000));
  EXPECT_TRUE(sub.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  // Entry 0 is the main stream, which was waited for before the sub-stream was asked for, so entry
  // 1 is the sub-stream.
  EXPECT_EQ(
      m_cam->LogOf("/mjpeg").at(1).query.rfind("res=half&x0=0&y0=0&x1=2048&y1=1536&fps=3&doublescan=0&quality=1&", 0),
      0u)
      << m_cam->LogOf("/mjpeg").at(1).query;
  EXPECT_FALSE(sub.OnDualStreamingConnect(static_cast<DUAL_STREAM_TYPE>(7)));
  EXPECT_TRUE(sub.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(sub.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
  EXPECT_EQ(sub.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamDisconnect);
  EXPECT_TRUE(sub.OnDisconnect());
  EXPECT_EQ(m_cam->CountOf("/mjpeg"), 2u);

  EXPECT_EQ(CArecontIPCam::GetModelCount(), 31);
  // Names must match in full: "AV83" is only the beginning of a known model and gives -1.
  EXPECT_EQ(CArecontIPCam::GetModelIndex("AV83"), -1);
  EXPECT_EQ(CArecontIPCam::GetBrand(0), LITE_BRAND_ARECONT);
  EXPECT_STREQ(CArecontIPCam::GetModelName(30), "AV2825");
}

const ManufactorModuleItem kArecontFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_ARECONT, CArecontIPCam);

// Puts the camera monitor on top of the driver fixture, so the fake camera, Record and Section
// serve here too.
class ArecontMonitorTest : public camkittest::MonitorTestOn<ArecontDriverTest> {
 protected:
  // The record is taken by value, so setting the channel number leaves the caller's copy alone.
  // The barrier comes before returning so that channels are created one after another.
  void Create(long ch, LITE_CONNECT_PARAM p) {
    p.ID = ch;
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
};

TEST_F(ArecontMonitorTest, FourSensorsSharedOverTftpAndOneCameraOverHttp) {
  camkittest::CFamilyRegistration arecont(kArecontInfoRow, &kArecontFactoryRow, {LITE_BRAND_ARECONT});
  m_cam->SetRegister(3, 122, 8360);
  std::atomic<int> n{0};
  m_cam->OnPicture([&](const std::string&) {
    const int i = n++;
    return ArecontPicture{{0xFF, 0xD8, static_cast<uint8_t>(i), 0xFF, 0xD9},
                          LastPacket(8360, i % 4, false, 0, 1600, 1200)};
  });
  for (long ch = 0; ch < 4; ++ch) Create(ch, Record("AV8360", LITE_PROTOCOL_UDP, ch + 1));
  // A one-sensor camera over HTTP on a fifth channel.
  auto single = CArecontFakeCamera::Make();
  ASSERT_NE(single, nullptr);
  // Forty pictures 30 ms apart last about 1.2 seconds, after which the connection stays open. The
  // "j" also ends the hex escape before it; a letter from a to f there would be read as part of
  // the byte.
  single->PushMjpeg("/mjpeg", std::vector<std::string>(40, "\xFF\xD8jpeg\xFF\xD9"), 30);
  single->Set("/get?model", "model=3130");
  LITE_CONNECT_PARAM one = Record("AV3130", LITE_PROTOCOL_HTTP);
  // Record fills in the address of the shared camera, so it is replaced with that of the second
  // one.
  snprintf(one.HostIP, sizeof(one.HostIP), "%s", single->Address().c_str());
  Create(4, one);

  CIPCamMonitor* monitor = m_harness.Monitor();
  for (long ch = 0; ch < 5; ++ch) {
    ASSERT_TRUE(WaitUntil([&] { return RecordedTypes(ch).size() >= 2; }, 15000)) << ch;
    EXPECT_EQ(RecordedTypes(ch)[0], kPACKET_TYPE_I);
    EXPECT_TRUE(camkittest::BecomesConnected(monitor, ch));
    // The record store gets each channel's pictures too.
    EXPECT_TRUE(WaitUntil([&] { return camkittest::g_recordCalls[ch].load() >= 2; }, 15000)) << ch;
  }
  // The four sensor channels share one record and one picture stream.
  EXPECT_EQ(CArecontIPCam::SharedReceiverMgr().RecordCount(), 1u);
  // The settings the shared receiver uses were saved for every channel.
  EXPECT_EQ(Section(3, "Framerate"), "5");

  for (long ch = 0; ch < 5; ++ch) ASSERT_TRUE(monitor->DestroyIPCam(ch, TRUE));
  EXPECT_EQ(CArecontIPCam::SharedReceiverMgr().RecordCount(), 0u);
  // Both counts are taken after all channels are destroyed. The camera may still finish one
  // request under way, but the record store must not move at all.
  const int pictures = m_cam->Pictures();
  int recorded[5];
  for (long ch = 0; ch < 5; ++ch) recorded[ch] = camkittest::g_recordCalls[ch].load();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(m_cam->Pictures(), pictures + 1);
  // Nothing reaches the store after the channels are gone.
  for (long ch = 0; ch < 5; ++ch) EXPECT_EQ(camkittest::g_recordCalls[ch].load(), recorded[ch]) << ch;
}

}  // namespace
}  // namespace arecontest
