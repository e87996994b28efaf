// The Toshiba family against the fake camera: settings lines, detection,
// encoder settings, the picture and audio streams, PTZ and presets, and the
// family through the camera monitor.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Toshiba/ToshibaFake.h"
#include "IPCamNAS/Toshiba/ToshibaIPCam.h"
#include "IPCamNAS/Toshiba/ToshibaIPCamInfo.h"
#include "IPCamNAS/Toshiba/ToshibaReceivers.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace toshibatest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

TEST(ToshibaModels, LookupsAndLines) {
  // The bare series prefix is no model here, so it yields no manufacturer, while the call two
  // lines down still answers 1 for the same text.
  EXPECT_EQ(ToshibaCheckManufacturer(LITE_BRAND_TOSHIBA, "IK"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(ToshibaCheckManufacturer(LITE_BRAND_TOSHIBA, "IK-WB21A"), LITE_MANUFACTORER_TOSHIBA);
  EXPECT_EQ(ToshibaGetCamNumInfo("IK"), 1);
  EXPECT_EQ(ToshibaSupportedProtocols("IK-WB21A"), 4);
  EXPECT_EQ(ToshibaSupportedProtocols("XX"), -1);
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("IK-WB21A", 80, LITE_MANUFACTORER_TOSHIBA);
  p.Brand = LITE_BRAND_TOSHIBA;
  QvString url;
  // Port 80, zero and a negative port leave the port out of the address; 8080 below is written
  // into it.
  for (long port : {80L, 0L, -1L}) {
    p.Port = port;
    EXPECT_TRUE(ToshibaGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(url, "http://127.0.0.1/admin.htm");
  }
  p.Port = 8080;
  EXPECT_TRUE(ToshibaGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://127.0.0.1:8080/admin.htm");
  // The model name is still IK-WB21A, so the refusal comes from the brand alone.
  p.Brand = LITE_BRAND_ENEO;
  EXPECT_FALSE(ToshibaGetWebInterfaceUrl(&p, url, nullptr));

  char value[32] = "";
  const char text[] = "Resolution (5)\r\nNext (1)\r\n";
  // The return value points just past the line that matched: "Resolution " is 11 characters, "(5)"
  // 3 and the line end 2, so offset 16 is the N of "Next". A caller can go on reading from there.
  EXPECT_EQ(ToshibaGetValue("Resolution ", text, value, sizeof(value)), text + 16);
  EXPECT_STREQ(value, "5");
  // The key ends in a space, so a line without that space does not match. A value without
  // parentheses fails as well, and so does one of 60 digits, which cannot fit the 32-byte buffer:
  // it is refused, not cut short.
  EXPECT_EQ(ToshibaGetValue("Resolution ", "Resolution(5)\r\n", value, sizeof(value)), nullptr);
  EXPECT_EQ(ToshibaGetValue("Resolution ", "Resolution 5\r\n", value, sizeof(value)), nullptr);
  EXPECT_EQ(
      ToshibaGetValue("Resolution ", ("Resolution (" + std::string(60, '1') + ")\r\n").c_str(), value, sizeof(value)),
      nullptr);

  struct Sound {
    const char* mode;
    int result;  // 1 enabled, 0 disabled, -1 fails
  } sounds[] = {{"1", 0}, {"2", 1}, {"3", -1}};
  for (const Sound& s : sounds) {
    CAMERA_VIDEO_PARAM video;
    // 7 is neither result of a successful parse, so a parser that left the field alone could not
    // pass for one that set it.
    video.bEnableAudio = 7;
    const std::string sound = std::string("[Camera-Sound]\r\n<Input>\r\nMode (") + s.mode + ")\r\n";
    const BOOL ok = ParseToshibaWB21AParam("[Camera-General]\r\nResolution (3)\r\nCompressionRatio (2)\r\n",
                                           "[Camera-FrameRate]\r\nRate (1)\r\n", sound.c_str(), &video);
    EXPECT_EQ(ok != FALSE, s.result >= 0) << s.mode;
    if (s.result >= 0) {
      EXPECT_EQ(video.bEnableAudio, s.result);
    }
    // Checked for mode 3 too: the resolution has already been stored when the sound section makes
    // the parse fail, so a FALSE result does not mean an untouched struct.
    EXPECT_EQ(video.ResolutionValue, "3");
  }
}

class ToshibaCameraTest : public ::testing::Test {
 protected:
  // The constructor body runs once the members exist and the destructor body before they go, so
  // the static pointer does not outlive m_events.
  ToshibaCameraTest() { CCallbackRecorder::s_current = &m_events; }
  ~ToshibaCameraTest() override { CCallbackRecorder::s_current = nullptr; }
  // The port is the one the fake camera listens on, so the driver code under test talks to m_cam
  // over loopback.
  LITE_CONNECT_PARAM Record(long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("IK-WB21A", m_cam.Port(), LITE_MANUFACTORER_TOSHIBA);
    p.Brand = LITE_BRAND_TOSHIBA;
    p.ID = id;
    return p;
  }

  // Members are built in this order and destroyed in reverse: the test root and the short timings
  // are in place before the camera starts and are still there when it stops.
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CToshibaFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(ToshibaCameraTest, DetectsTheTitleOfTheFirstBytes) {
  const std::string title = "<title>Toshiba IK-WB21A</title>";
  m_cam.Answer("/admin/cgi-bin/view_S_a.thtml", camkittest::HttpAnswer(200, "OK", "<html><head>" + title));
  LITE_CONNECT_PARAM p = Record();
  strcpy(p.ModelName, "");
  p.Brand = LITE_BRAND_NONE;
  BOOL failed = FALSE;
  ASSERT_TRUE(ToshibaAutoDetectModule(&p, failed));
  // Plain numbers instead of the constants: a renumbered constant would fail here.
  EXPECT_EQ(p.Brand, 17);
  EXPECT_EQ(p.Manufacturer, 18);
  EXPECT_STREQ(p.ModelName, "IK-WB21A");
  EXPECT_EQ(p.Protocol, LITE_PROTOCOL_HTTP);
  // This replaces the first answer for the same path. The title is unchanged but now starts 600
  // bytes into the body, beyond the part that detection looks at.
  m_cam.Answer("/admin/cgi-bin/view_S_a.thtml", camkittest::HttpAnswer(200, "OK", std::string(600, ' ') + title));
  LITE_CONNECT_PARAM late = Record();
  strcpy(late.ModelName, "");
  EXPECT_FALSE(ToshibaAutoDetectModule(&late, failed));
}

TEST_F(ToshibaCameraTest, ReadsAndWritesSettings) {
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(ToshibaGetVideoParam(&p, &video));
  EXPECT_EQ(video.VideoFormatList, 1u);
  EXPECT_EQ(video.ResolutionValue, "5");
  EXPECT_EQ(video.QualityValue, "3");
  EXPECT_EQ(video.FramerateValue, "2");
  EXPECT_TRUE(video.bEnableAudio);
  EXPECT_EQ(video.FramerateValueList, "1;2;3;4;5;6");
  // The page still answers but lacks the section the reader needs, and that fails the whole read.
  // A second struct takes the result so that video keeps its good values for the write below.
  m_cam.Set("basic", "[Camera-Other]\r\n");
  CAMERA_VIDEO_PARAM missing;
  EXPECT_FALSE(ToshibaGetVideoParam(&p, &missing));

  // Audio off goes out as Mode=1, the same coding the parser reads: 1 is off and 2 is on.
  // Resolution 5 and quality 3 go back as they were read, together in one request.
  video.bEnableAudio = FALSE;
  EXPECT_TRUE(ToshibaSetVideoParam(&p, &video));
  EXPECT_EQ(m_cam.Targets("/api/wbsetcambasic.cgi"),
            std::vector<std::string>{"/api/wbsetcambasic.cgi?type=Set&Resolution=5&CompressionRatio=3"});
  EXPECT_EQ(m_cam.Targets("/api/wbsetcamsound.cgi"),
            std::vector<std::string>{"/api/wbsetcamsound.cgi?type=Input&Mode=1"});
  // One refused order fails the call; all three still go out.
  m_cam.Answer("/api/wbsetcamframerate.cgi", camkittest::HttpAnswer(500, "Error", ""));
  // Without this the three requests of the first write would be counted again below.
  m_cam.ClearLog();
  EXPECT_FALSE(ToshibaSetVideoParam(&p, &video));
  EXPECT_EQ(m_cam.Log().size(), 3u);
}

TEST_F(ToshibaCameraTest, PictureStream) {
  m_cam.Pictures({StreamPart("image/jpeg", "jpeg-1"), StreamPart("image/jpeg", std::string(400000, 'p')),
                  StreamPart("image/jpeg", "jpeg-3"), StreamPart("image/jpeg", std::string(5000000, 'q')),
                  StreamPart("image/jpeg", "never")});
  // The buffer starts at 307200 bytes. The second picture, 400000 bytes, does not fit, so the
  // buffer doubles once to 614400 and the picture is still delivered.
  CToshibaMjpgReceiver video;
  ASSERT_TRUE(
      video.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 307200, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("frame:jpeg-3"); }));
  EXPECT_EQ(video.BufferSize(), 614400);
  // An event that must not come cannot be waited for, so the last picture gets 300 ms in which it
  // could wrongly arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_events.Count(), 3u);  // the 5,000,000-byte picture ended the stream
  const std::string request = m_cam.LogOf("/api/getstream.cgi")[0].raw;
  EXPECT_NE(request.find("&&&0&33&1&0&9000 HTTP/1.0\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n"), std::string::npos);
  video.Disconnect();

  // A boundary with a NUL in it ends the stream before the first picture.
  m_events.Clear();
  std::string boundary = kBoundary;
  // std::string counts its length, so the NUL is one more character of the boundary and does not
  // end it.
  boundary[5] = '\0';
  m_cam.Head(StreamHead(boundary));
  // The receiver that was just disconnected is used again, so Disconnect has to leave it fit for
  // another Connect.
  ASSERT_TRUE(
      video.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 307200, CCallbackRecorder::Data, &m_events));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  video.Disconnect();
  EXPECT_EQ(m_events.Count(), 0u);
}

TEST_F(ToshibaCameraTest, AudioClips) {
  m_cam.Clips({StreamPart("image/wav", Clip("abcd")), StreamPart("image/wav", Clip("")),
               StreamPart("image/wav", std::string(16449, 'x')), StreamPart("image/wav", Clip("efgh", 11025)),
               StreamPart("image/wav", "short")});
  // Connect takes just a number here, so address, port, credentials and callback have to be set
  // before it.
  CToshibaAudioReceiver audio(0);
  audio.SetAddress("127.0.0.1");
  audio.SetPort(static_cast<DWORD>(m_cam.Port()));
  audio.SetBase64Auth("YWRtaW46c2VjcmV0");
  audio.RegisterAVDataCallBack(CCallbackRecorder::Data, &m_events);
  ASSERT_TRUE(audio.Connect(3));
  // A second Connect on a running receiver succeeds without opening another stream: the camera
  // counts one request below.
  ASSERT_TRUE(audio.Connect(3));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 2; }));
  // Two events are expected; the pause leaves time for a wrong third one, for instance from the
  // five-byte clip at the end, which is too short to hold a header.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  audio.Disconnect();
  // The 58-byte clip hands over nothing; the clip too large for the buffer
  // is dropped and the stream goes on; another rate is still handed over.
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"audio:abcd", "audio:efgh"}));
  EXPECT_EQ(m_cam.CountOf("/api/getstream.cgi"), 1u);
  const std::string request = m_cam.LogOf("/api/getstream.cgi")[0].raw;
  EXPECT_NE(request.find("&&&1&1000&1&0&9000 HTTP/1.0"), std::string::npos);
}

// The driver as a connect would leave it, for the commands.
class CToshibaProbe : public CToshibaIPCam {
 public:
  // Fills in by hand what the commands read and opens no stream, so the commands can be tried
  // without a connect.
  void Ready(long port) {
    strcpy(m_HostIP, "127.0.0.1");
    strcpy(m_Base64Auth, "YWRtaW46c2VjcmV0");
    m_Port = port;
    m_ModelIndex = IK_WB21A;
    SetChStatus(qvCamConnected);
  }
};

TEST_F(ToshibaCameraTest, PtzAndPresets) {
  CToshibaProbe cam;
  // Starts at -1 so that the 0 checked below must have been written by the call; before Ready the
  // driver offers no presets.
  int most = -1;
  BOOL index = TRUE;
  cam.GetPresetParam(most, index);
  EXPECT_EQ(most, 0);
  cam.Ready(m_cam.Port());
  // Indexes count from 0 and the camera's presets from 1. The command number is a base plus the
  // preset: 512 + 3 = 515 to set index 2, 256 + 1 = 257 to go to index 0, 768 + 16 = 784 to clear
  // index 15. Index 16 is past the end and sends nothing.
  cam.SetPreset(2, "");
  cam.SetPreset(3, "Front gate of the yard");
  cam.SetPreset(4, "a b c d");
  cam.GoToPreset(0);
  cam.GoToPreset(16);
  cam.ClearPreset(15);
  EXPECT_STREQ(cam.GetPresetName(2), "Preset03");
  // The kept name is cut to 11 plain characters, the sent one to 11 after escaping: "Front%20gat".
  // An escape is not split, so "a b c d" goes out as "a%20b%20c", without a stray "%2".
  EXPECT_STREQ(cam.GetPresetName(3), "Front gate ");
  EXPECT_EQ(m_cam.Targets("/api/wbpresetapi.cgi"),
            (std::vector<std::string>{"/api/wbpresetapi.cgi?cont_4=515&presetname_3=Preset03&savesysvar",
                                      "/api/wbpresetapi.cgi?cont_4=516&presetname_4=Front%20gat&savesysvar",
                                      "/api/wbpresetapi.cgi?cont_4=517&presetname_5=a%20b%20c&savesysvar",
                                      "/api/wbpresetapi.cgi?cont_4=257",
                                      "/api/wbpresetapi.cgi?cont_4=784&presetname_16=&savesysvar"}));
  // x goes into the high byte in steps of 20 and y into the low byte: 160 gives 8 and 120 gives 8,
  // so 8 * 256 + 8 = 2056. 400 gives 20 * 256 = 5120. Zero is padded to four digits.
  cam.Move(160, 120);
  cam.Move(0, 0);
  cam.Move(400, 0);
  EXPECT_EQ(m_cam.Targets("/api/directmoveapi.cgi"),
            (std::vector<std::string>{"/api/directmoveapi.cgi?cont_3=2056&ok=dummy.htm",
                                      "/api/directmoveapi.cgi?cont_3=0000&ok=dummy.htm",
                                      "/api/directmoveapi.cgi?cont_3=5120&ok=dummy.htm"}));
  // A diagonal is sent as two orders, one for each axis, so these two calls make three requests.
  cam.UpLeft();
  cam.PanRight();
  EXPECT_EQ(m_cam.Targets("/api/wbpantiltapi.cgi"),
            (std::vector<std::string>{"/api/wbpantiltapi.cgi?cont_2=4", "/api/wbpantiltapi.cgi?cont_2=1",
                                      "/api/wbpantiltapi.cgi?cont_2=2"}));

  // Names read back from the camera; a page without the section empties them.
  m_cam.Set("presets",
            "[PanTilt-Preset]\r\n<PresetNumber-1>\r\nPresetName (Door)\r\n<PresetNumber-2>\r\nPresetName ()\r\n");
  EXPECT_TRUE(cam.SyncPresetPoint());
  EXPECT_STREQ(cam.GetPresetName(0), "Door");
  m_cam.Set("presets", "nothing");
  // The call still reports success, so a caller cannot tell from the result that the names were
  // emptied.
  EXPECT_TRUE(cam.SyncPresetPoint());
  EXPECT_STREQ(cam.GetPresetName(0), "");
}

// At namespace scope because the registration below is given its address.
const ManufactorModuleItem kToshibaFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_TOSHIBA, CToshibaIPCam);

// The monitor harness is stacked on the camera fixture, so these tests share m_cam, the record
// helper and the recorder with the ones above.
class ToshibaMonitorTest : public camkittest::MonitorTestOn<ToshibaCameraTest> {
 protected:
  camkittest::CFamilyRegistration m_toshiba{kToshibaInfoRow, &kToshibaFactoryRow, {LITE_BRAND_TOSHIBA}};
};

TEST_F(ToshibaMonitorTest, VideoAndAudioThroughTheMonitor) {
  std::vector<std::string> pictures, clips;
  // Far more parts than the waits below ask for, so neither stream depends on its last part being
  // recorded.
  for (int i = 0; i < 200; ++i) {
    pictures.push_back(StreamPart("image/jpeg", std::string(2000, 'j')));
    clips.push_back(StreamPart("image/wav", Clip(std::string(320, 's'))));
  }
  m_cam.Pictures(pictures);
  m_cam.Clips(clips);
  CIPCamMonitor* monitor = m_harness.Monitor();
  LITE_CONNECT_PARAM p = Record(0);
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }));
  EXPECT_TRUE(WaitUntil([] { return !RecordedTypes(0, true).empty(); }));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_GT(camkittest::g_recordCalls[0].load(), 0);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  // Takes the request count once it has stopped growing. If it is the same 200 ms later, the
  // destroyed camera left no worker behind that still sends requests.
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

}  // namespace
}  // namespace toshibatest
