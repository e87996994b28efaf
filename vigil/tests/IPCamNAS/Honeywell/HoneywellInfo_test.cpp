// The Honeywell model table and the registry answers from it, the reply
// text functions, and over the fake camera the encoder settings read and
// written through the form login (with the MDIP line's session cookie) and
// model detection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Honeywell/HoneywellFake.h"
#include "IPCamNAS/Honeywell/HoneywellIPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace honeywelltest {
namespace {

// Pins the table rows that other tests address by number, then the lookups built on them. Adding
// or moving a row breaks the indexes used here and in the driver tests.
TEST(HoneywellModels, TableAndLookups) {
  ASSERT_EQ(sm_HoneywellModelCount, 5);
  EXPECT_STREQ(sm_HoneywellModelParam[0].Name, "ACUIX");
  EXPECT_EQ(sm_HoneywellModelParam[0].PTZCaps, 0x7Fu);
  EXPECT_EQ(sm_HoneywellModelParam[1].DONum, 1);
  EXPECT_TRUE(sm_HoneywellModelParam[2].IsVideoServer);
  EXPECT_EQ(sm_HoneywellModelParam[4].MaxWidth, 1280);
  EXPECT_EQ(sm_HoneywellModelParam[4].Brand, LITE_BRAND_HONEYWELL);
  EXPECT_EQ(sm_HoneywellModelParam[4].VideoCodec, qvVideoCodecMPEG4);

  // "HD3" finds row 3 by prefix; the manufacturer check wants the whole name.
  EXPECT_EQ(HoneywellGetCamNumInfo("HD3"), 1);
  EXPECT_TRUE(HoneywellIsSupportMD("HD3"));
  EXPECT_FALSE(HoneywellIsSupportMD("HCD"));
  EXPECT_EQ(HoneywellCheckManufacturer(LITE_BRAND_HONEYWELL, "HD3"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(HoneywellCheckManufacturer(LITE_BRAND_HONEYWELL, "HD3MDIP"), LITE_MANUFACTORER_HONEYWELL);
  EXPECT_EQ(HoneywellCheckManufacturer(LITE_BRAND_ENEO, "HD3MDIP"), LITE_MANUFACTORER_NONE);
  int di = -1, dout = -1;
  EXPECT_TRUE(HoneywellGetIOInfo("HCD", di, dout));
  // Both numbers are folded into one check: 0 inputs and 1 output give 0 * 10 + 1 = 1. They start
  // at -1, so a lookup that wrote nothing would fail.
  EXPECT_EQ(di * 10 + dout, 1);
  // UDP only.
  EXPECT_EQ(HoneywellSupportedProtocols("ACUIX"), 2);
  EXPECT_EQ(HoneywellGetDefaultProtocol("ACUIX"), LITE_PROTOCOL_UDP);
  EXPECT_FALSE(HoneywellIsProtocolEnabled(LITE_PROTOCOL_TCP, "ACUIX"));
  EXPECT_FALSE(HoneywellIsProtocolEnabled(LITE_PROTOCOL_HTTP, "ACUIX"));
  // Three names that must match no row: the empty one, although it is formally a prefix of every
  // name; one in lower case, as the comparison is case-sensitive; and one of 31 characters that
  // starts like a row but runs on past it.
  for (const std::string& bad : {std::string(), std::string("hd3mdip"), "HD3" + std::string(28, 'x')}) {
    di = dout = -1;
    EXPECT_EQ(HoneywellGetCamNumInfo(bad.c_str()), -1) << bad;
    EXPECT_EQ(HoneywellSupportedProtocols(bad.c_str()), -1) << bad;
    EXPECT_EQ(HoneywellGetDefaultProtocol(bad.c_str()), LITE_PROTOCOL_NONE) << bad;
    EXPECT_FALSE(HoneywellIsProtocolEnabled(LITE_PROTOCOL_UDP, bad.c_str())) << bad;
    EXPECT_FALSE(HoneywellGetIOInfo(bad.c_str(), di, dout)) << bad;
    // A failed lookup leaves the caller's numbers as they were.
    EXPECT_EQ(di, -1);
  }
  // This test looks for "MDIP" in the text, in capitals and at any position, so "XMDIP2" passes
  // without being a real model.
  EXPECT_FALSE(HoneywellIsMDIP("hd3mdip"));
  EXPECT_TRUE(HoneywellIsMDIP("XMDIP2"));

  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("HCD554IP", 80, LITE_MANUFACTORER_HONEYWELL);
  QvString url = "old";
  EXPECT_TRUE(HoneywellGetWebInterfaceUrl(&p, url, nullptr));
  // The default port 80 is left out, and then there is no closing slash either. Any other port is
  // written with one, as the 8080 case below shows. The old content of url is replaced, not
  // appended to.
  EXPECT_EQ(url, "http://127.0.0.1");
  p.Port = 8080;
  EXPECT_TRUE(HoneywellGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://127.0.0.1:8080/");
  SUB_STREAM_PARAM sub;
  // The fill byte makes a write visible: for a model without a sub-stream the call must return
  // FALSE and leave the structure alone.
  memset(&sub, 'z', sizeof(sub));
  EXPECT_FALSE(HoneywellGetSubStreamParam(&p, &sub));
  EXPECT_EQ(sub.sFormatLow[0], 'z');
  EXPECT_EQ(HoneywellIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_NONE);
  strcpy(p.ModelName, "HD4MDIP");
  EXPECT_TRUE(HoneywellGetSubStreamParam(&p, &sub));
  // The same 640 by 368 at 15 frames that the driver posts for its MJPEG stream. The range is
  // spelled with a capital X, unlike the "640x368" of the video settings.
  EXPECT_STREQ(sub.sResolutionRangeLow, "640X368");
  EXPECT_STREQ(sub.sFrameRateRangeLow, "15");
  EXPECT_STREQ(sub.sFrameRateRangeMin, "5");
  EXPECT_EQ(HoneywellIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_CAMERA);
}

// The two helpers that pull text out of a raw reply. Both work on caller buffers of a given size,
// so the cases cover truncation, an exact fit and buffers left untouched on failure.
TEST(HoneywellModels, ReplyTextFunctions) {
  struct Case {
    const char* text;
    const char* value;  // null: not found, buffer untouched
  } cookies[] = {
      {"HTTP/1.0 200 OK\r\nSet-Cookie:  id=42; path=/\r\nX: 1\r\n", "id=42; path=/"},
      {"HTTP/1.0 200 OK\r\nSet-Cookie:\r\nX: 1\r\n", "X: 1"},  // an empty value takes the next line
      {"HTTP/1.0 200 OK\r\n\r\n", nullptr},
  };
  // Spaces after the key are skipped and the value ends at the line end. Skipping also runs over
  // CR LF, hence the empty value that picks up the following line. The buffer starts as "kept" to
  // show that a missing key writes nothing.
  for (const Case& c : cookies) {
    char value[64] = "kept";
    EXPECT_EQ(HoneywellGetOptionsAsString3(c.text, "Set-Cookie:", value, sizeof(value)) != FALSE, c.value != nullptr);
    EXPECT_STREQ(value, c.value != nullptr ? c.value : "kept");
  }
  // A value that is too long is cut and still counts as found: four bytes hold "abc" and the
  // terminator.
  char cut[4];
  EXPECT_TRUE(HoneywellGetOptionsAsString3("k: abcdef", "k:", cut, sizeof(cut)));
  EXPECT_STREQ(cut, "abc");

  // The document cut out of the reply, LF and spaces dropped.
  const std::string reply = "HTTP/1.0 200 OK\r\nServer: cam\r\n\r\n<A>\n  <B>1 2</B>\n</A>\r\ntrailer";
  char xml[128] = "";
  ASSERT_TRUE(TransferToXML(reply.c_str(), static_cast<int>(reply.size()), xml, sizeof(xml)));
  EXPECT_STREQ(xml, "<?xml version=\"1.0\"?><A><B>12</B></A>");
  CXmlParser parser;
  ASSERT_TRUE(parser.Parse(xml, static_cast<int>(strlen(xml)), "T"));
  EXPECT_EQ(HoneywellValue(parser, "B"), "12");
  // Without CR LF the span runs to srcSize.
  const std::string open = "x<A>1</A>";
  ASSERT_TRUE(TransferToXML(open.c_str(), static_cast<int>(open.size()), xml, sizeof(xml)));
  EXPECT_STREQ(xml, "<?xml version=\"1.0\"?><A>1</A>");
  // An output that does not fit, or no '<': FALSE, the buffer untouched.
  char small[24] = "kept";
  EXPECT_FALSE(TransferToXML(reply.c_str(), static_cast<int>(reply.size()), small, sizeof(small)));
  EXPECT_STREQ(small, "kept");
  EXPECT_FALSE(TransferToXML("no document\r\n", 13, xml, sizeof(xml)));
  // sizeof of the literal counts the terminator, so these 30 bytes are the smallest buffer that
  // works. An off-by-one in the size check would show here.
  char exact[sizeof("<?xml version=\"1.0\"?><A>1</A>")];
  EXPECT_TRUE(TransferToXML(open.c_str(), static_cast<int>(open.size()), exact, sizeof(exact)));
}

class HoneywellCameraTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_HONEYWELL);
    p.Brand = LITE_BRAND_HONEYWELL;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CHoneywellFakeCamera m_cam;
};

// Each case changes only the quality part of the codec document. Bit rates come in bits per second
// and are reported in thousands, so 2000000 reads as "2000". Resolution and frame rate are filled
// in even when the quality is unusable and the call returns FALSE.
TEST_F(HoneywellCameraTest, ReadsSettings) {
  struct Case {
    const char* model;
    const char* doc;  // the codec document
    bool ok;
    const char* quality;
    const char* qualities;
  } cases[] = {
      {"HD4MDIP", "<BitRateMode>CBR</BitRateMode><VideoBitRate>2000000</VideoBitRate>", true, "2000",
       "250;500;1000;2000;4000;6000"},
      {"HD4MDIP", "<BitRateMode>CBR</BitRateMode><VideoBitRate>6000000</VideoBitRate>", true, "6000",
       "250;500;1000;2000;4000;6000"},
      {"HD4MDIP", "<BitRateMode>CBR</BitRateMode><VideoBitRate>6001000</VideoBitRate>", false, "kept",
       "250;500;1000;2000;4000;6000"},
      {"HD4MDIP", "<BitRateMode>CBR</BitRateMode><VideoBitRate>249000</VideoBitRate>", false, "kept",
       "250;500;1000;2000;4000;6000"},
      {"HD4MDIP", "<BitRateMode>CBR</BitRateMode>", false, "kept", "250;500;1000;2000;4000;6000"},
      {"HD4MDIP", "<BitRateMode>VBR</BitRateMode><CompressionRatio>LOW</CompressionRatio>", true, "Low",
       "Minimum;Low;Medium;High;Maximum"},
      {"HD4MDIP", "<BitRateMode>VBR</BitRateMode><CompressionRatio>ODD</CompressionRatio>", true, "Maximum",
       "Minimum;Low;Medium;High;Maximum"},
      {"HD4MDIP", "<CompressionRatio>LOW</CompressionRatio>", false, "kept", "kept"},
      {"HCD554IP", "<CompressionFactor>5</CompressionFactor>", false, "kept", "kept"},
      {"HCD554IP", "<CompressionFactor>2</CompressionFactor>", true, "Medium", "Minimum;Low;Medium;High;Maximum"},
      {"HCD554IP", "<CompressionFactor>2</CompressionFactor><VideoBitRate>1500000</VideoBitRate>", true, "1600",
       "400;800;1600;3200;5000"},
      {"HCD554IP", "", true, "kept", "kept"},
  };
  // For MDIP models the limits are the ends of the list: 6000 passes, 6001 and 249 do not, and the
  // list is set all the same. An unknown ratio falls back to "Maximum", but a missing mode fails
  // before any list is chosen. For HCD554IP a bit rate outweighs the compression factor, and 1500
  // is reported as the listed step 1600.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.doc);
    // The second letter is enough to tell the two models of the table apart: "HD4MDIP" against
    // "HCD554IP". The lines name their codec document differently, so the root element follows
    // from it.
    const bool mdip = c.model[0] == 'H' && c.model[1] == 'D';
    const std::string root = mdip ? "CodecParams" : "CompressionSettings";
    m_cam.Document(root, "<" + root +
                             "><Resolution><width>640</width><height>368</height></Resolution>"
                             "<FPS>15</FPS>" +
                             c.doc + "</" + root + ">");
    // Both audio documents are set because each line reads its own: "Enable" in one and 1 in the
    // other mean the same.
    m_cam.Document("AudioConfiguration",
                   "<AudioConfiguration><AudioUpStream>Enable</AudioUpStream>"
                   "</AudioConfiguration>");
    m_cam.Document("AudioSettings", "<AudioSettings><AudioUpStream>1</AudioUpStream></AudioSettings>");
    LITE_CONNECT_PARAM p = Record(c.model);
    CAMERA_VIDEO_PARAM video;
    // Preset text separates "not written" from "written empty". The name list is not preset, so it
    // is expected empty wherever the value list stays "kept".
    video.QualityValue = "kept";
    video.QualityValueList = "kept";
    EXPECT_EQ(HoneywellGetVideoParam(&p, &video) != FALSE, c.ok);
    EXPECT_EQ(video.QualityValue, c.quality);
    EXPECT_EQ(video.QualityValueList, c.qualities);
    EXPECT_EQ(video.QualityNameList, c.qualities == std::string("kept") ? "" : c.qualities);
    EXPECT_EQ(video.ResolutionValue, "640x368");
    EXPECT_EQ(video.FramerateValue, "15");
    EXPECT_EQ(video.ResolutionValueList, mdip ? "320x192;640x368;800x448;1280x720" : "352x240;704x240;704x480");
    EXPECT_EQ(video.VideoFormatValue, COMPRESS_MPEG4);
    // Audio is read only when the quality was usable.
    EXPECT_EQ(video.bEnableAudio != FALSE, c.ok);
  }
  // The MDIP posts went with the login's cookie (the fake refuses them
  // without).
  const std::vector<FakeRequest> mdip = m_cam.LogOf("/goform/loginHTTPAction");
  ASSERT_GE(mdip.size(), 3u);
  // The log holds the requests of all MDIP cases, so its first entries belong to the first case,
  // whose login opened session s1.
  EXPECT_EQ(mdip[0].body, "lstUser=admin&txtPassword=secret");
  EXPECT_EQ(mdip[1].Header("Cookie"), "SESSION=s1");
  EXPECT_EQ(mdip[1].Header("Authorization"), "Basic YWRtaW46c2VjcmV0");

  // The PTZ model has no audio and is not asked for it; an unreachable
  // camera still answers TRUE, audio off.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM acuix = Record("ACUIX");
  CAMERA_VIDEO_PARAM video;
  EXPECT_TRUE(HoneywellGetVideoParam(&acuix, &video));
  EXPECT_FALSE(video.bHasAudio);
  EXPECT_EQ(m_cam.Bodies("/cgi-bin/loginHTTPAction"),
            (std::vector<std::string>{"lstUser=admin&txtPassword=secret", "<CompressionSettings/>"}));
  LITE_CONNECT_PARAM gone = Record("HD4MDIP");
  // Nothing is expected to listen on port 1. The audio flag is set to TRUE beforehand, so the
  // FALSE afterwards proves that the call cleared it.
  gone.Port = 1;
  video.bEnableAudio = TRUE;
  EXPECT_TRUE(HoneywellGetVideoParam(&gone, &video));
  EXPECT_FALSE(video.bEnableAudio);
  EXPECT_EQ(video.FramerateValueList.substr(video.FramerateValueList.size() - 5), "29;30");
}

// Each setting goes out as a post of its own, in a fixed order: frame rate, quality, resolution,
// audio. A numeric quality selects CBR and is multiplied by 1000, so "3000" is sent as 3000000
// even though it is not one of the listed steps.
TEST_F(HoneywellCameraTest, WritesSettings) {
  const std::string head =
      "<CodecParams><PresentationList><Presentations><PresentationName>MPEG4</PresentationName><VideoStream>"
      "<StreamID>0</StreamID>";
  const std::string tail = "</VideoStream></Presentations></PresentationList></CodecParams>";
  LITE_CONNECT_PARAM mdip = Record("HD4MDIP");
  CAMERA_VIDEO_PARAM video;
  video.FramerateValue = "15";
  video.QualityValue = "3000";
  video.ResolutionValue = "640x368";
  video.bEnableAudio = TRUE;
  EXPECT_TRUE(HoneywellSetVideoParam(&mdip, &video));
  EXPECT_EQ(m_cam.Bodies("/goform/loginHTTPAction"),
            (std::vector<std::string>{
                "lstUser=admin&txtPassword=secret", head + "<FPS>15</FPS>" + tail,
                head + "<bitRate><BitRateMode>CBR</BitRateMode><VideoBitRate>3000000</VideoBitRate></bitRate>" + tail,
                head + "<Resolution><width>640</width><height>368</height></Resolution>" + tail,
                "<AudioConfiguration><AudioSetting><StreamID>0</StreamID><AudioUpStream>Enable</AudioUpStream>"
                "</AudioSetting></AudioConfiguration>"}));
  // The login itself goes without a cookie, because its answer is what provides one. Every XML
  // post after it must carry that cookie.
  for (const FakeRequest& r : m_cam.LogOf("/goform/loginHTTPAction")) {
    EXPECT_EQ(r.Header("Cookie"), r.body[0] == '<' ? "SESSION=s1" : "") << r.body;
  }

  struct Case {
    const char* model;
    const char* quality;
    std::vector<std::string> bodies;  // after the frame-rate and resolution bodies are left out
  } cases[] = {
      {"HCD554IP",
       "Minimum",
       {"<CompressionSettings><bitRate><BitRateMode>0</BitRateMode><CompressionFactor>4</CompressionFactor>"
        "</bitRate></CompressionSettings>",
        "<AudioSettings><AudioUpStream>1</AudioUpStream></AudioSettings>"}},
      {"HNVE1",
       "800",
       {"<CompressionSettings><bitRate><BitRateMode>1</BitRateMode><VideoBitRate>800000</VideoBitRate></bitRate>"
        "</CompressionSettings>",
        "<AudioSettings><AudioUpStream>1</AudioUpStream><AudioLINEIUpStream>1</AudioLINEIUpStream></AudioSettings>"}},
      {"ACUIX",
       "Maximum",
       {"<CompressionSettings><bitRate><BitRateMode>0</BitRateMode><CompressionFactor>0</CompressionFactor>"
        "</bitRate></CompressionSettings>"}},
  };
  // The other line needs no form login before its writes, so the frame rate is the first body. A
  // quality word becomes mode 0 with a factor that runs backwards (Maximum 0, Minimum 4), a number
  // becomes mode 1 with a bit rate. The PTZ model gets no audio body.
  for (const Case& c : cases) {
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record(c.model);
    video.QualityValue = c.quality;
    EXPECT_TRUE(HoneywellSetVideoParam(&p, &video)) << c.model;
    std::vector<std::string> bodies = m_cam.Bodies("/cgi-bin/loginHTTPAction");
    // The indexes and erases below need at least three bodies.
    ASSERT_GE(bodies.size(), 3u) << c.model;
    EXPECT_EQ(bodies[0], "<CompressionSettings><FPS>15</FPS></CompressionSettings>");
    EXPECT_EQ(bodies[2],
              "<CompressionSettings><Resolution><width>640</width><height>368</height></Resolution>"
              "</CompressionSettings>");
    // The later element is erased first, so that the position of the earlier one does not shift.
    bodies.erase(bodies.begin() + 2);
    bodies.erase(bodies.begin());
    EXPECT_EQ(bodies, c.bodies) << c.model;
  }

  // A refused MDIP login sends no codec body; the audio body still goes,
  // without a cookie. An account with '&' goes form-encoded.
  m_cam.ClearLog();
  m_cam.RefuseLogin(true);
  strcpy(mdip.UserName, "a&b=c");
  // The call returns TRUE although neither the login nor the audio post was accepted, so its
  // result does not tell whether the camera took the settings.
  EXPECT_TRUE(HoneywellSetVideoParam(&mdip, &video));
  const std::vector<FakeRequest> sent = m_cam.LogOf("/goform/loginHTTPAction");
  ASSERT_EQ(sent.size(), 2u);
  // Unescaped, the '&' of the name would end the user field and the '=' would start another value.
  EXPECT_EQ(sent[0].body, "lstUser=a%26b%3dc&txtPassword=secret");
  EXPECT_EQ(sent[1].body.compare(0, 20, "<AudioConfiguration>"), 0);
  EXPECT_FALSE(sent[1].HasHeader("Cookie"));
}

// Detection logs in, reads the device name and fills in model, brand and manufacturer together.
// The device name need not equal the model name: text may follow it, and "HCD-000A1310BBC6" still
// leads to HCD554IP.
TEST_F(HoneywellCameraTest, DetectsByDeviceName) {
  struct Case {
    const char* devname;
    const char* model;  // null: nothing detected
  } cases[] = {{"HD4MDIP-Lobby", "HD4MDIP"}, {"HCD-000A1310BBC6", "HCD554IP"}, {"", nullptr}, {"Other", nullptr}};
  for (const Case& c : cases) {
    m_cam.Document("DeviceSettings",
                   std::string("<DeviceSettings><Devname>") + c.devname + "</Devname></DeviceSettings>");
    LITE_CONNECT_PARAM p = Record("");
    p.Brand = LITE_BRAND_NONE;
    p.Manufacturer = LITE_MANUFACTORER_NONE;
    // 7 is neither TRUE nor FALSE, so finding it again shows that the call did not write the flag,
    // whether or not a model was found.
    BOOL failed = 7;
    EXPECT_EQ(HoneywellAutoDetectModule(&p, failed) != FALSE, c.model != nullptr) << c.devname;
    EXPECT_STREQ(p.ModelName, c.model != nullptr ? c.model : "") << c.devname;
    EXPECT_EQ(p.Brand, c.model != nullptr ? LITE_BRAND_HONEYWELL : LITE_BRAND_NONE) << c.devname;
    EXPECT_EQ(p.Manufacturer, c.model != nullptr ? LITE_MANUFACTORER_HONEYWELL : LITE_MANUFACTORER_NONE);
    EXPECT_EQ(failed, 7);
  }
  // The session ends with LOGOUT.
  EXPECT_EQ(m_cam.Bodies("/cgi-bin/loginHTTPAction").back(), "LOGOUT");

  // A camera that refuses the session-less line is asked on the MDIP line.
  camkittest::FakeFault refused;
  refused.statusLine = "HTTP/1.0 401 Unauthorized";
  m_cam.SetFault("/cgi-bin/loginHTTPAction", refused);
  m_cam.Document("DeviceSettings", "<DeviceSettings><Devname>HD3MDIP</Devname></DeviceSettings>");
  m_cam.ClearLog();
  LITE_CONNECT_PARAM p = Record("");
  BOOL failed = FALSE;
  EXPECT_TRUE(HoneywellAutoDetectModule(&p, failed));
  EXPECT_STREQ(p.ModelName, "HD3MDIP");
  // The fallback is a full session of its own: login, question and LOGOUT on the MDIP path. The
  // fake answers the question only with the cookie of that login, so a found model also shows that
  // the cookie was sent.
  EXPECT_EQ(m_cam.Bodies("/goform/loginHTTPAction"),
            (std::vector<std::string>{"lstUser=admin&txtPassword=secret", "<DeviceSettings/>", "LOGOUT"}));
}

}  // namespace
}  // namespace honeywelltest
