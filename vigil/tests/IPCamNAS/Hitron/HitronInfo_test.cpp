// The Hitron model table and the registry answers from it, the encoder
// settings, single parameters, raw orders and model detection over the
// fake camera, and the family's dormancy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Hitron/HitronFake.h"
#include "IPCamNAS/Hitron/HitronIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "daemon/IPCamInfoFamily.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace hitrontest {
namespace {

// Checks the model lookups first without a camera, then drives the module's calls against a fake
// camera on the loopback address. The camera tests follow one pattern: change the fake's parameter
// store or answers, call the module with a record aimed at the fake's port, then check both what
// came back and which requests were logged. The log runs on through a test, so it is cleared
// before a check that nothing, or just one request, was sent. Outputs are filled with marker
// values such as "kept" or -5 beforehand, which makes an untouched output visible after a failure.
// Stopping the fake comes last in a test, because nothing can be asked of it afterwards.
TEST(HitronModels, TableAndLookups) {
  const HITRON_MODEL_PARAM& row = sm_HitronModelParam[0];
  EXPECT_EQ(row.Brand, LITE_BRAND_ENEO);
  EXPECT_STREQ(row.Name, "NTD-6101/18");
  EXPECT_EQ(row.Series, Series_Hitron_E);
  EXPECT_EQ(row.VideoCodec, qvVideoCodecMPEG4);
  EXPECT_EQ(row.AudioCodec, qvACodecPCM);
  EXPECT_EQ(row.PTZCaps, 125u);
  // Both sizes in one number: 720 * 1000 + 480 = 720480.
  EXPECT_EQ(row.MaxWidth * 1000 + row.MaxHeight, 720480);

  // Prefix for the registry answers, exact for the manufacturer check.
  int di = -1, dout = -1;
  EXPECT_TRUE(HitronGetIOInfo("NTD", di, dout));
  // Two inputs and one output give 2 * 10 + 1 = 21; the -1 start values could not produce it.
  EXPECT_EQ(di * 10 + dout, 21);
  EXPECT_EQ(HitronCheckManufacturer(LITE_BRAND_ENEO, "NTD"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(HitronCheckManufacturer(LITE_BRAND_ENEO, "NTD-6101/18"), LITE_MANUFACTORER_HITRON);
  EXPECT_EQ(HitronCheckManufacturer(LITE_BRAND_TOLMO, "NTD-6101/18"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(HitronGetCamNumInfo("NTD-6"), 1);
  EXPECT_FALSE(HitronIsSupportMD("NTD"));
  // The prefix match runs one way: the table name must begin with the name asked for. A name that
  // goes on past the table entry is therefore refused just like an empty or a foreign one.
  for (const std::string& bad : {std::string(), "NTD-6101/18" + std::string(20, 'x'), std::string("XYZ")}) {
    // Reset on each pass, so that the -1 checked below shows a refused lookup leaving its output
    // alone.
    di = dout = -1;
    EXPECT_FALSE(HitronGetIOInfo(bad.c_str(), di, dout)) << bad;
    EXPECT_EQ(di, -1);
    EXPECT_EQ(HitronGetCamNumInfo(bad.c_str()), -1) << bad;
    EXPECT_EQ(HitronGetCamIndex(bad.c_str()), -1) << bad;
    EXPECT_EQ(HitronSupportedProtocols(bad.c_str()), -1) << bad;
    EXPECT_EQ(HitronGetDefaultProtocol(bad.c_str()), LITE_PROTOCOL_NONE) << bad;
  }
  // TCP and UDP for any valid name, HTTP never, though detection stores it.
  EXPECT_TRUE(HitronIsProtocolEnabled(LITE_PROTOCOL_TCP, "XYZ"));
  EXPECT_TRUE(HitronIsProtocolEnabled(LITE_PROTOCOL_UDP, "NTD"));
  EXPECT_FALSE(HitronIsProtocolEnabled(LITE_PROTOCOL_HTTP, "NTD"));
  EXPECT_FALSE(HitronIsProtocolEnabled(LITE_PROTOCOL_TCP, ""));
  EXPECT_EQ(HitronSupportedProtocols("NTD"), 3);
  EXPECT_EQ(HitronGetDefaultProtocol("NTD"), LITE_PROTOCOL_TCP);

  struct UrlCase {
    long port;
    const char* url;
  } urls[] = {
      {80, "http://10.0.0.9/"}, {0, "http://10.0.0.9/"}, {-1, "http://10.0.0.9/"}, {8080, "http://10.0.0.9:8080/"}};
  // Port 80 and the values that are no port, 0 and -1, leave the port out of the URL; 8080 is
  // written after the host.
  for (const UrlCase& c : urls) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("NTD", c.port, LITE_MANUFACTORER_HITRON);
    strcpy(p.HostIP, "10.0.0.9");
    // The old text must be gone after a success, while the unknown model further down has to leave
    // it in place.
    QvString url("kept");
    ASSERT_TRUE(HitronGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(url, c.url);
  }
  LITE_CONNECT_PARAM other = camkittest::LoopbackCamera("XYZ", 80, LITE_MANUFACTORER_HITRON);
  QvString url("kept");
  EXPECT_FALSE(HitronGetWebInterfaceUrl(&other, url, nullptr));
  EXPECT_EQ(url, "kept");

  int count = 0;
  const LITE_MODEL_PARAM* models = HitronGetModelParam(LITE_BRAND_ENEO, &count);
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(models[0].Name, "NTD-6101/18");
  // This list gives 0 inputs for the model for which HitronGetIOInfo answers 2, so the two sources
  // are not interchangeable.
  EXPECT_EQ(models[0].DINum, 0);
  // A brand without Hitron models gives a null list and a count of -1, not 0; a caller has to test
  // one of them before looping.
  EXPECT_EQ(HitronGetModelParam(LITE_BRAND_AXIS, &count), nullptr);
  EXPECT_EQ(count, -1);
}

// Members are destroyed in reverse order, so the fake camera stops while the short timings and the
// test root still exist.
class HitronCameraTest : public ::testing::Test {
 protected:
  // The port is read from the running fake, so a record is made before Stop is called. The brand
  // is filled in here because LoopbackCamera is not given one.
  LITE_CONNECT_PARAM Record(const char* model = "NTD-6101/18") {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_HITRON);
    p.Brand = LITE_BRAND_ENEO;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CHitronFakeCamera m_cam;
};

TEST_F(HitronCameraTest, ReadsTheSettings) {
  struct Case {
    const char* width;
    bool ok;
    const char* resolution;
  } cases[] = {{"720", true, "720x480"}, {"640", true, "640x480"}, {"320", true, "320x240"},
               {"160", true, "160x120"}, {"800", false, "kept"},   {nullptr, false, "kept"}};
  for (const Case& c : cases) {
    // A null width takes the key out of the store; Param ignores the value when it erases.
    m_cam.Param("width", c.width ? c.width : "", c.width == nullptr);
    LITE_CONNECT_PARAM p = Record("NTD");
    CAMERA_VIDEO_PARAM video;
    video.ResolutionValue = "kept";
    EXPECT_EQ(HitronGetVideoParam(&p, &video) != FALSE, c.ok) << (c.width ? c.width : "none");
    // The fake's store has no height, so the whole size follows from the width: 640 gives
    // "640x480". A width outside the four known ones, such as 800, fails the read and leaves the
    // caller's text.
    EXPECT_EQ(video.ResolutionValue, c.resolution);
    // What comes before the size is set also when the size is refused.
    EXPECT_EQ(video.VideoFormatValue, COMPRESS_MPEG4);
    EXPECT_EQ(video.VideoFormatList, 2u);
    EXPECT_EQ(video.ResolutionNameList, "720x480;640x480;320x240;160x120");
  }
  // The last case above erased the width, and without it the read below would fail.
  m_cam.Param("width", "640");
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(HitronGetVideoParam(&p, &video));
  EXPECT_EQ(video.FramerateValue, "25");
  EXPECT_EQ(video.FramerateValueList, "30;25;20;15;10;5");
  EXPECT_EQ(video.QualityValue, "2000000");
  QvStrings names, values;
  video.QualityNameList.Token(names, ";");
  video.QualityValueList.Token(values, ";");
  // The list changes its step at index 33. From 3500 to 200 are 33 steps of 100, then 190 to 10
  // are 18 steps of 10, which ends at index 52 and makes 53 entries. Each value checked is its
  // name times 1000.
  ASSERT_EQ(names.size(), 53u);
  ASSERT_EQ(values.size(), 53u);
  EXPECT_EQ(names[0], "3500");
  EXPECT_EQ(values[0], "3500000");
  EXPECT_EQ(names[33], "200");
  EXPECT_EQ(names[34], "190");
  EXPECT_EQ(values[34], "190000");
  EXPECT_EQ(names[52], "10");
  EXPECT_EQ(values[52], "10000");
  // The module's pages carry no credentials.
  EXPECT_FALSE(m_cam.LogOf("/admin/paramlist.cgi").back().HasHeader("Authorization"));

  struct Sound {
    const char* value;
    bool enabled;
  } sounds[] = {{"1", true}, {"0", false}, {"2", false}, {nullptr, false}};
  // Just "1" counts as enabled. A missing or odd value reads as disabled but does not fail the
  // call, and the camera is still reported as having audio.
  for (const Sound& s : sounds) {
    m_cam.Param("snd_enable", s.value ? s.value : "", s.value == nullptr);
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(HitronGetVideoParam(&p, &v));
    EXPECT_TRUE(v.bHasAudio);
    EXPECT_EQ(v.bEnableAudio != FALSE, s.enabled) << (s.value ? s.value : "none");
  }

  // An unknown model asks nothing; an unreachable camera fails.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM unknown = Record("XYZ");
  EXPECT_FALSE(HitronGetVideoParam(&unknown, &video));
  EXPECT_TRUE(m_cam.Log().empty());
  // p was made earlier and still carries the port the fake had, so the call below meets a port
  // nobody serves.
  m_cam.Stop();
  EXPECT_FALSE(HitronGetVideoParam(&p, &video));
}

TEST_F(HitronCameraTest, WritesTheSettingsInOrder) {
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM video;
  video.QualityValue = "1500000";
  video.FramerateValue = "15";
  video.ResolutionValue = "320x240";
  video.bEnableAudio = TRUE;
  ASSERT_TRUE(HitronSetVideoParam(&p, &video));
  // The order of the requests is part of the check: bit rate, frame rate, size, then sound.
  const std::vector<std::string> all = {"/admin/mpeg4.html?mpeg4_br=1500000", "/admin/mpeg4.html?mpeg4_fps=15",
                                        "/admin/mpeg4.html?size=320x240", "/admin/sound.html?snd_enable=1"};
  std::vector<std::string> sent;
  for (const FakeRequest& r : m_cam.Log()) sent.push_back(r.target);
  EXPECT_EQ(sent, all);

  // A refused order stops the rest.
  m_cam.ClearLog();
  camkittest::FakeFault refused;
  refused.statusLine = "HTTP/1.0 404 Not Found";
  // The fault is spent on one request; the next write in this test has to succeed without clearing
  // it.
  refused.times = 1;
  m_cam.SetFault("/admin/mpeg4.html", refused);
  EXPECT_FALSE(HitronSetVideoParam(&p, &video));
  EXPECT_EQ(m_cam.Log().size(), 1u);

  // Values are encoded for the request line; one that would not fit the
  // camera's command is refused before anything is sent.
  m_cam.ClearLog();
  // Sent raw, the "&" would start a second parameter and set a size. Encoded, "&" becomes %26, "="
  // becomes %3d and the space %20, so all of it stays the value of mpeg4_fps.
  video.FramerateValue = "15&size=9 x";
  ASSERT_TRUE(HitronSetVideoParam(&p, &video));
  // Index 1, since the bit rate order goes out first.
  EXPECT_EQ(m_cam.Log().at(1).target, "/admin/mpeg4.html?mpeg4_fps=15%26size%3d9%20x");
  m_cam.ClearLog();
  // The bit rate is the first order, so an empty log also means that none of the later ones went
  // out after the refusal.
  video.QualityValue = QvString(std::string(110, '9').c_str());
  EXPECT_FALSE(HitronSetVideoParam(&p, &video));
  EXPECT_TRUE(m_cam.Log().empty());
  LITE_CONNECT_PARAM unknown = Record("XYZ");
  EXPECT_FALSE(HitronSetVideoParam(&unknown, &video));
}

TEST_F(HitronCameraTest, ParametersAndRawOrders) {
  // The fake is strict, so a request text of the test's own has to be declared before it is
  // served.
  m_cam.Expect("GET /cgi?x=1");
  LITE_CONNECT_PARAM p = Record();
  QvString text("before");
  EXPECT_TRUE(HitronGetCameraParaAsString(&p, "rtsp_port", text));
  EXPECT_EQ(text, "7070");
  EXPECT_EQ(m_cam.LogOf("/vb.htm").back().target, "/vb.htm?paratest=rtsp_port");
  int number = -5;
  EXPECT_TRUE(HitronGetCameraParaAsInt(&p, "snd_sr", number));
  EXPECT_EQ(number, 24000);
  // Not "OK", or "OK" without the name: the caller's value stays.
  text = "before";
  number = -5;
  EXPECT_FALSE(HitronGetCameraParaAsString(&p, "missing", text));
  EXPECT_FALSE(HitronGetCameraParaAsInt(&p, "missing", number));
  EXPECT_EQ(text, "before");
  EXPECT_EQ(number, -5);
  // Replaces the handler that looks into the store, so from here on each parameter query gets a
  // bare "OK".
  m_cam.Answer("/vb.htm", camkittest::HttpAnswer(200, "OK", "OK\r\n"));
  EXPECT_FALSE(HitronGetCameraParaAsInt(&p, "snd_sr", number));
  EXPECT_EQ(number, -5);

  // Finding "OK" somewhere in the body is not enough: "OK UA" and "NS OK" both count as failures.
  struct Order {
    const char* answer;
    bool ok;
  } orders[] = {{"OK", true}, {"OK UA", false}, {"NS OK", false}, {"UW", false}, {"ERR", false}};
  for (const Order& o : orders) {
    m_cam.Answer("/cgi", camkittest::HttpAnswer(200, "OK", o.answer));
    EXPECT_EQ(HitronSendCGI(&p, "/cgi?x=1") != FALSE, o.ok) << o.answer;
  }
  // The HTTP status counts too: a body of "OK" under status 500 is still a failure.
  m_cam.Answer("/cgi", camkittest::HttpAnswer(500, "Error", "OK"));
  EXPECT_FALSE(HitronSendCGI(&p, "/cgi?x=1"));
}

TEST_F(HitronCameraTest, DetectionAndDormancy) {
  InstallShippedFamilies();
  // Detection sends the probes of the installed families, which the strict fake would otherwise
  // not serve.
  m_cam.ExpectShippedProbes();
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  IPCamAutoDetectModel(&p);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_NONE);
  // The shipped families do not include Hitron, so its parameter page is never asked for.
  EXPECT_EQ(m_cam.CountOf("/admin/paramlist.cgi"), 0u);

  // Adds the family for as long as this object lives, here to the end of the test. The same
  // detection that failed above now succeeds.
  camkittest::CFamilyRegistration hitron(kHitronInfoRow, nullptr, {LITE_BRAND_ENEO});
  // A fresh record, so nothing the first detection may have written affects the second.
  p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  ASSERT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(p.Brand, LITE_BRAND_ENEO);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_HITRON);
  EXPECT_EQ(p.Protocol, LITE_PROTOCOL_HTTP);
  EXPECT_STREQ(p.ModelName, "NTD-6101/18");
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_ENEO, "NTD-6101/18"), LITE_MANUFACTORER_HITRON);

  // Without "model=" nothing is taken; an unreachable camera says so.
  m_cam.Param("model", "", true);
  LITE_CONNECT_PARAM q = camkittest::LoopbackCamera("old", m_cam.Port(), LITE_MANUFACTORER_NONE);
  // Starts as TRUE so that the check below shows the call clearing it: the camera answered, it
  // just named no model. After Stop the same flag has to turn TRUE again.
  BOOL socketFailed = TRUE;
  EXPECT_FALSE(HitronAutoDetectModule(&q, socketFailed));
  EXPECT_FALSE(socketFailed);
  EXPECT_STREQ(q.ModelName, "old");
  m_cam.Stop();
  EXPECT_FALSE(HitronAutoDetectModule(&q, socketFailed));
  EXPECT_TRUE(socketFailed);
}

}  // namespace
}  // namespace hitrontest
