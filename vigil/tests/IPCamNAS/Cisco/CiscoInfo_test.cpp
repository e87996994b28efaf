// The Cisco model table and registry answers, the protocol layer (login,
// logout, POST, the XML and header readers), detection, the codec choice
// and the streaming settings read and written over the fake camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Cisco/CiscoFake.h"
#include "IPCamNAS/Cisco/CiscoIPCamInfo.h"
#include "IPCamNAS/Cisco/CiscoXml.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace ciscotest {
namespace {

TEST(CiscoModels, TableAndLookups) {
  for (const LITE_MODEL_PARAM& row : sm_CiscoModelParam) {
    EXPECT_EQ(row.Brand, LITE_BRAND_CISCO);
    EXPECT_EQ(row.PTZCaps, 111u);
    EXPECT_EQ(row.DINum * 10 + row.DONum, 22);
  }
  EXPECT_EQ(CiscoCheckManufacturer(LITE_BRAND_CISCO, "CIVS-IPC-43"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(CiscoCheckManufacturer(LITE_BRAND_CISCO, "CIVS-IPC-4500"), LITE_MANUFACTORER_CISCO);
  EXPECT_EQ(CiscoCheckManufacturer(LITE_BRAND_AXIS, "CIVS-IPC-4500"), LITE_MANUFACTORER_NONE);
  int di = 0, dout = 0;
  EXPECT_TRUE(CiscoGetIOInfo("CIVS-IPC-43", di, dout));
  EXPECT_EQ(di * 10 + dout, 22);
  const std::string tooLong(31, 'C');
  EXPECT_EQ(CiscoGetCamNumInfo(tooLong.c_str()), -1);
  EXPECT_EQ(CiscoGetCamNumInfo(""), -1);
  EXPECT_EQ(CiscoSupportedProtocols("CIVS-IPC-4"), 2);
  EXPECT_EQ(CiscoSupportedProtocols(tooLong.c_str()), -1);
  EXPECT_EQ(CiscoGetDefaultProtocol("CIVS"), LITE_PROTOCOL_UDP);
  EXPECT_TRUE(CiscoIsProtocolEnabled(LITE_PROTOCOL_HTTP, "CIVS"));
  EXPECT_FALSE(CiscoIsSupportMD("X"));
  struct UrlCase {
    long port;
    const char* url;
  } urls[] = {{80, "http://10.2.2.2"}, {0, "http://10.2.2.2"}, {-1, "http://10.2.2.2"}, {8080, "http://10.2.2.2:8080"}};
  for (const UrlCase& c : urls) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("CIVS-IPC-4300", c.port, LITE_MANUFACTORER_CISCO);
    strcpy(p.HostIP, "10.2.2.2");
    p.Brand = LITE_BRAND_CISCO;
    QvString url;
    ASSERT_TRUE(CiscoGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(url, c.url);
  }
}

TEST(CiscoReaders, HeaderValuesElementsAndLists) {
  DWORD id = 9;
  EXPECT_TRUE(CiscoGetOptionsAsDWORD("HTTP/1.0 200 OK\r\nsessionID: 4711\r\n\r\n", "sessionID", id));
  EXPECT_EQ(id, 4711u);
  EXPECT_TRUE(CiscoGetOptionsAsDWORD("sessionID  : 12;x", "sessionID", id));
  EXPECT_EQ(id, 12u);
  EXPECT_FALSE(CiscoGetOptionsAsDWORD("<sessionID>4711</sessionID>", "sessionID", id));
  EXPECT_FALSE(CiscoGetOptionsAsDWORD("sessionID: none", "sessionID", id));
  EXPECT_EQ(id, 12u);

  char value[32] = "kept";
  const char doc[] = "<deviceName>\r\n  CIVS-IPC-4500W;x</deviceName>";
  EXPECT_TRUE(CCiscoParseXMLElementAsString(doc, sizeof(doc), "deviceName", value, sizeof(value)));
  EXPECT_STREQ(value, "CIVS-IPC-4500W");
  EXPECT_FALSE(CCiscoParseXMLElementAsString(doc, sizeof(doc), "deviceName", value, 10));
  EXPECT_FALSE(CCiscoParseXMLElementAsString(doc, sizeof(doc), "model", value, sizeof(value)));

  const std::string two =
      "<VideoSetting><maxFrameRate>30</maxFrameRate></VideoSetting>"
      "<VideoSetting><maxFrameRate>\r\n 15;</maxFrameRate></VideoSetting>";
  char list[64] = "kept";
  ASSERT_TRUE(CCiscoParseXMLElementAsString(two.c_str(), static_cast<int>(two.size()), "maxFrameRate", list,
                                            sizeof(list), "VideoSetting"));
  EXPECT_STREQ(list, "30,15,");
  int numbers[kCiscoListMax] = {};
  EXPECT_EQ(CiscoParseStringAsInt(list, numbers), 2);
  EXPECT_EQ(numbers[0] * 100 + numbers[1], 3015);
  // The list must fit with its commas and terminator.
  EXPECT_FALSE(CCiscoParseXMLElementAsString(two.c_str(), static_cast<int>(two.size()), "maxFrameRate", list, 6,
                                             "VideoSetting"));
  strcpy(list, "kept");
  EXPECT_FALSE(CCiscoParseXMLElementAsString(two.c_str(), static_cast<int>(two.size()), "fixedQuality", list,
                                             sizeof(list), "VideoSetting"));
  EXPECT_STREQ(list, "kept");
  const std::string longName(30, 'n');
  EXPECT_FALSE(CCiscoParseXMLElementAsString(two.c_str(), static_cast<int>(two.size()), longName.c_str(), list,
                                             sizeof(list), "VideoSetting"));
  const std::string open = "<VideoSetting><maxFrameRate>30</maxFrameRate>";
  EXPECT_FALSE(CCiscoParseXMLElementAsString(open.c_str(), static_cast<int>(open.size()), "maxFrameRate", list,
                                             sizeof(list), "VideoSetting"));

  std::string forty;
  for (int i = 1; i <= 40; ++i) forty += std::to_string(i) + ",,";
  EXPECT_EQ(CiscoParseStringAsInt(forty.c_str(), numbers), 32);
  EXPECT_EQ(numbers[31], 32);
  char texts[kCiscoListMax][20];
  EXPECT_EQ(CiscoParseStringAsString("Channel1,a-very-long-channel-name-here,", texts), 2);
  EXPECT_STREQ(texts[1], "a-very-long-channel");
  EXPECT_EQ(CiscoXmlText("a<b&\"c'>"), "a&lt;b&amp;&quot;c&apos;&gt;");
}

class CiscoCameraTest : public ::testing::Test {
 protected:
  CiscoCameraTest() {
    CamTimings t = camkittest::ShortTimings();
    t.postSettleMs = 1;
    m_timing.reset(new CCamTimingOverride(t));
  }
  LITE_CONNECT_PARAM Record(const char* model = "CIVS-IPC-4300", long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_CISCO);
    p.Brand = LITE_BRAND_CISCO;
    p.ID = id;
    return p;
  }
  void StoreFormat(const LITE_CONNECT_PARAM& p, eCompressType format) {
    CAMERA_VIDEO_PARAM stored;
    stored.VideoFormatValue = format;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &stored, &flags));
  }

  vigiltest::CTestRoot m_root;
  std::unique_ptr<CCamTimingOverride> m_timing;
  CCiscoFakeCamera m_cam;
};

TEST_F(CiscoCameraTest, SessionAndPosts) {
  // User and password go into the login query encoded.
  LITE_CONNECT_PARAM p = Record();
  strcpy(p.UserName, "ad min");
  strcpy(p.Password, "p&ss=1");
  DWORD id = 0;
  bool found = false;
  ASSERT_TRUE(CiscoLogin(CamHttpTarget{p.HostIP, p.Port, ""}, p.UserName, p.Password, &id, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(id, 4711u);
  EXPECT_EQ(m_cam.LogOf("/System.xml").at(0).query, "version=1.0&action=login&userName=ad%20min&password=p%26ss%3d1");
  // No id in a header: none.
  m_cam.Set("session", "");
  id = 5;
  ASSERT_TRUE(CiscoLogin(CamHttpTarget{p.HostIP, p.Port, ""}, "a", "b", &id, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(id, 5u);

  m_cam.ClearLog();
  DWORD none = 0;
  CiscoLogout(p.HostIP, p.Port, none);
  EXPECT_TRUE(m_cam.Log().empty());
  DWORD session = 4711;
  CiscoLogout(p.HostIP, p.Port, session);
  EXPECT_EQ(session, 0u);
  EXPECT_EQ(m_cam.LogOf("/System.xml").at(0).query, "version=1.0&sessionID=4711&action=logout");
  m_cam.SetFault("/System.xml", [] {
    camkittest::FakeFault f;
    f.statusLine = "HTTP/1.0 500 Error";
    return f;
  }());
  session = 77;
  CiscoLogout(p.HostIP, p.Port, session);
  EXPECT_EQ(session, 77u);

  m_cam.Expect("POST /PTZData.xml", {"QueryString: action=continous"}, "<x/>");
  ASSERT_TRUE(CiscoSendParaXML(p.HostIP, p.Port, 4711, "/PTZData.xml", "action=continous", "<x/>"));
  const FakeRequest post = m_cam.LogOf("/PTZData.xml").at(0);
  EXPECT_EQ(post.raw.substr(0, post.raw.find("<x/>")),
            "POST /PTZData.xml HTTP/1.1\r\nContent-Type: application/xml  charset=\"UTF-8\"\r\nContent-Length:  4\r\n"
            "version: 1.0\r\nsessionID: 4711\r\nQueryString: action=continous\r\n\r\n");
  m_cam.Set("post-status", "Error");
  EXPECT_FALSE(CiscoSendParaXML(p.HostIP, p.Port, 4711, "/PTZData.xml", "action=continous", "<x/>"));
  m_cam.Stop();
  EXPECT_FALSE(CiscoSendParaXML(p.HostIP, p.Port, 4711, "/PTZData.xml", "action=continous", "<x/>"));
}

TEST_F(CiscoCameraTest, CodecChoiceAndDetection) {
  LITE_CONNECT_PARAM p = Record();
  CISCO_CUSTOM_PARAM custom;
  CiscoGetCustomParam(&p, custom);  // nothing stored
  EXPECT_EQ(custom.m_eVideoCompressType, COMPRESS_H264);
  for (eCompressType stored : {COMPRESS_MPEG4, COMPRESS_MJPEG}) {
    StoreFormat(p, stored);
    CiscoGetCustomParam(&p, custom);
    EXPECT_EQ(custom.m_eVideoCompressType, stored == COMPRESS_MJPEG ? COMPRESS_MJPEG : COMPRESS_H264);
  }

  InstallShippedFamilies();
  m_cam.ExpectShippedProbes();
  camkittest::CFamilyRegistration cisco(kCiscoInfoRow, nullptr, {LITE_BRAND_CISCO});
  struct Case {
    const char* device;
    const char* model;
  } cases[] = {{"CIVS-IPC-4500W", "CIVS-IPC-4500"}, {"my CIVS-IPC-4300", "CIVS-IPC-4300"}, {"Other", "as before"}};
  for (const Case& c : cases) {
    m_cam.Set("/DeviceBasicInfo.xml",
              std::string("<DeviceInfo><deviceName>") + c.device + "</deviceName></DeviceInfo>");
    m_cam.ClearLog();
    LITE_CONNECT_PARAM d = camkittest::LoopbackCamera("as before", m_cam.Port(), LITE_MANUFACTORER_NONE);
    d.Brand = LITE_BRAND_NONE;
    BOOL failed = TRUE;
    ASSERT_TRUE(CiscoAutoDetectModule(&d, failed)) << c.device;
    EXPECT_STREQ(d.ModelName, c.model);
    EXPECT_EQ(d.Brand, LITE_BRAND_CISCO);
    EXPECT_EQ(d.Manufacturer, LITE_MANUFACTORER_CISCO);
    EXPECT_EQ(d.Protocol, LITE_PROTOCOL_UDP);
    EXPECT_EQ(m_cam.LogOf("/DeviceBasicInfo.xml").at(0).query, "version=1.0&sessionID=4711&action=get");
    EXPECT_EQ(m_cam.Logouts(), 1u);
  }
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_CISCO, "CIVS-IPC-4300"), LITE_MANUFACTORER_CISCO);
  // No model-list function: no Cisco model in the brand's list.
  int count = 0;
  const LITE_MODEL_PARAM* models = IPCamGetModelParam(LITE_BRAND_CISCO, &count);
  for (int i = 0; models != nullptr && i < count; ++i) EXPECT_NE(std::string(models[i].Name).rfind("CIVS", 0), 0u);
  m_cam.Set("/DeviceBasicInfo.xml", "<DeviceInfo></DeviceInfo>");
  LITE_CONNECT_PARAM d = Record();
  BOOL failed = TRUE;
  EXPECT_FALSE(CiscoAutoDetectModule(&d, failed));
}

TEST_F(CiscoCameraTest, ReadsTheChosenChannel) {
  LITE_CONNECT_PARAM p = Record();
  // H.264 at constant bit rate, 1280 x 720 NTSC: bit-rate rows 2-11, 60 fps offered.
  m_cam.Set("/StreamingSetting.xml", CCiscoFakeCamera::Streaming(CCiscoFakeCamera::Video(1, 1280, 720, 1, 4000, 50, 25),
                                                                 CCiscoFakeCamera::Video(0, 704, 480, 2, 0, 80, 10)));
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(CiscoGetVideoParam(&p, &video));
  EXPECT_EQ(video.VideoFormatList, 5u);
  EXPECT_EQ(video.VideoFormatValue, COMPRESS_H264);
  EXPECT_EQ(video.ResolutionValue, "1280x720");
  EXPECT_EQ(video.ResolutionValueList, "1920x1080;1280x720;720x480;704x480;352x240");
  EXPECT_EQ(video.FramerateValueList, "6;8;10;15;20;25;30;60");
  EXPECT_EQ(video.FramerateValue, "25");
  EXPECT_EQ(video.QualityNameList, "256kbps;384kbps;768kbps;2Mbps;4Mbps;6Mbps;8Mbps;10Mbps;12Mbps;15Mbps");
  EXPECT_EQ(video.QualityValue, "4000");
  EXPECT_TRUE(video.bHasAudio);
  EXPECT_TRUE(video.bEnableAudio);
  EXPECT_EQ(m_cam.Logouts(), 1u);

  // MJPEG: channel 2, whose standard is missing (0): the first channel's
  // standard stays out, the lists stay empty.
  StoreFormat(p, COMPRESS_MJPEG);
  CAMERA_VIDEO_PARAM mjpeg;
  ASSERT_TRUE(CiscoGetVideoParam(&p, &mjpeg));
  EXPECT_EQ(mjpeg.VideoFormatValue, COMPRESS_MJPEG);
  EXPECT_EQ(mjpeg.ResolutionValue, "704x480");
  EXPECT_TRUE(mjpeg.ResolutionValueList.empty());
  EXPECT_EQ(mjpeg.QualityValueList, "90;65;40;20");
  EXPECT_EQ(mjpeg.QualityValue, "90");
  EXPECT_EQ(mjpeg.FramerateValueList, "25");
  EXPECT_FALSE(mjpeg.bHasAudio);

  // PAL, fixed quality on channel 1 at full HD: no 60 fps.
  StoreFormat(p, COMPRESS_H264);
  m_cam.Set("/StreamingSetting.xml",
            CCiscoFakeCamera::Streaming(CCiscoFakeCamera::Video(2, 1920, 1080, 2, 0, 26, 25),
                                        CCiscoFakeCamera::Video(2, 720, 576, 2, 0, 51, 10), "<enabled>0</enabled>"));
  CAMERA_VIDEO_PARAM pal;
  ASSERT_TRUE(CiscoGetVideoParam(&p, &pal));
  EXPECT_EQ(pal.ResolutionValueList, "1920x1080;1280x720;720x576;704x576;352x288");
  EXPECT_EQ(pal.FramerateValueList, "6;8;10;15;20;25;30");
  EXPECT_EQ(pal.QualityValue, "40");
  EXPECT_FALSE(pal.bEnableAudio);

  m_cam.SetFault("/StreamingSetting.xml", [] {
    camkittest::FakeFault f;
    f.statusLine = "HTTP/1.0 404 Not Found";
    return f;
  }());
  m_cam.ClearLog();
  EXPECT_FALSE(CiscoGetVideoParam(&p, &pal));
  EXPECT_EQ(m_cam.Logouts(), 0u);  // the session is kept after a failed read
}

TEST_F(CiscoCameraTest, WritesTheChosenChannel) {
  const std::string h264Head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><DeviceInfo><version>0.0.1</version><StreamingSetting>"
      "<StreamingChannelList><StreamingChannelEntry><channelID>1</channelID><channelName>Channel1</channelName>"
      "<enabled>1</enabled><VideoSetting><enabled>1</enabled><videoCodecType>4</videoCodecType>";
  const std::string h264Tail =
      "</VideoSetting><AudioSetting><enabled>1</enabled></AudioSetting></StreamingChannelEntry>"
      "</StreamingChannelList></StreamingSetting></DeviceInfo>";
  struct Case {
    eCompressType format;
    const char* resolution;
    const char* quality;
    const char* rate;
    std::string body;
    const char* qualityAfter;
  } cases[] = {
      {COMPRESS_MJPEG, "704x480", "2000", "10",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><DeviceInfo><version>0.0.1</version><StreamingSetting>"
       "<StreamingChannelList><StreamingChannelEntry><channelID>2</channelID><channelName>Channel2</channelName>"
       "<enabled>1</enabled><VideoSetting><enabled>1</enabled><videoCodecType>2</videoCodecType>"
       "<videoResolutionWidth>704</videoResolutionWidth><videoResolutionHeight>480</videoResolutionHeight>"
       "<videoQualityControlType>2</videoQualityControlType><fixedQuality>40</fixedQuality>"
       "</VideoSetting></StreamingChannelEntry></StreamingChannelList></StreamingSetting></DeviceInfo>",
       "40"},
      {COMPRESS_H264, "1280x720", "2000", "30",
       h264Head +
           "<videoResolutionWidth>1280</videoResolutionWidth><videoResolutionHeight>720"
           "</videoResolutionHeight><videoQualityControlType>1</videoQualityControlType><constantBitRate>2000"
           "</constantBitRate><maxFrameRate>30</maxFrameRate>" +
           h264Tail,
       "2000"},
      {COMPRESS_H264, "", "65", "",
       h264Head +
           "<videoQualityControlType>2</videoQualityControlType><fixedQuality>65"
           "</fixedQuality>" +
           h264Tail,
       "65"},
      {COMPRESS_H264, "", "", "", h264Head + h264Tail, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record();
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = c.format;
    video.ResolutionValue = c.resolution;
    video.QualityValue = c.quality;
    video.FramerateValue = c.rate;
    video.bEnableAudio = TRUE;
    ASSERT_TRUE(CiscoSetVideoParam(&p, &video));
    EXPECT_EQ(m_cam.Posts("/StreamingSetting.xml"), std::vector<std::string>{c.body});
    EXPECT_EQ(video.QualityValue, c.qualityAfter);
    EXPECT_EQ(m_cam.Posts("/AudioSetting.xml").size(), c.format == COMPRESS_H264 ? 1u : 0u);
    EXPECT_EQ(m_cam.Logouts(), 0u);
    CISCO_CUSTOM_PARAM custom;
    CiscoGetCustomParam(&p, custom);
    EXPECT_EQ(custom.m_eVideoCompressType, c.format);
  }
  // Texts go into the documents escaped.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM video;
  video.VideoFormatValue = COMPRESS_MJPEG;
  video.ResolutionValue = "7<a>x4&8";
  ASSERT_TRUE(CiscoSetVideoParam(&p, &video));
  EXPECT_NE(m_cam.Posts("/StreamingSetting.xml")
                .at(0)
                .find("<videoResolutionWidth>7&lt;a&gt;</videoResolutionWidth>"
                      "<videoResolutionHeight>4&amp;8</videoResolutionHeight>"),
            std::string::npos);
  m_cam.Stop();
  EXPECT_FALSE(CiscoSetVideoParam(&p, &video));
}

}  // namespace
}  // namespace ciscotest
