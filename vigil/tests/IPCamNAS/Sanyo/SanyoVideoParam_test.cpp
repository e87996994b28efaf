// The Sanyo video settings reader: option lists by series, shape, codec and
// TV format, the camera's values, and the bit-rate helpers.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "IPCamNAS/Sanyo/SanyoFake.h"
#include "IPCamNAS/Sanyo/SanyoIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace sanyotest {
namespace {

class SanyoReaderTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_SANYO);
    p.Brand = LITE_BRAND_SANYO;
    return p;
  }
  // Stores the format as if an earlier write had chosen it; the reader and the writer look it up
  // for models whose status page does not settle it. A failed ASSERT leaves this helper alone, not
  // the test that called it.
  void Saved(LITE_CONNECT_PARAM& p, eCompressType format) {
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = format;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &flags));
  }
  static std::string S(const QvString& s) { return s.c_str(); }
  // The frame-rate names listed for a resolution value.
  static std::string RatesFor(const CAMERA_VIDEO_PARAM& v, const char* res) {
    for (const auto& pair : v.FramerateNameListExt)
      if (S(pair.first) == res) return S(pair.second);
    return "";
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CSanyoFakeCamera m_cam;
};

// A rate is rounded up to the next entry of the list: 2100 becomes 2500. Beyond either end the
// nearest entry is taken, so 9000 gives 8000 and 50 gives 100.
TEST(SanyoBitRates, RoundingAndPicking) {
  struct {
    int rate;
    const char* value;
  } kRates[] = {{2100, "2500"}, {8000, "8000"}, {9000, "8000"}, {50, "100"}};
  for (const auto& c : kRates) {
    QvString v = "x";
    SanyoSetBitrateValue(sm_Sanyo_Bitrate_MAP[0], v, c.rate);
    EXPECT_EQ(std::string(v.c_str()), c.value) << c.rate;
  }
  // Starts filled, so the check shows that an empty list clears the value.
  QvString empty = "x";
  SanyoSetBitrateValue("", empty, 10);
  EXPECT_TRUE(empty.empty());
  QvString picked;
  // The second argument is a position counted from 0: "1" picks 20. A position past the end picks
  // the last entry.
  SanyoParseBitRate("10;20;30", "1", picked);
  EXPECT_EQ(std::string(picked.c_str()), "20");
  SanyoParseBitRate("10;20;30", "7", picked);
  EXPECT_EQ(std::string(picked.c_str()), "30");
}

// The priority decides what the quality value means: at 0 it is the picture quality "3", at 1 the
// bit rate rounded to the list, 3100 to 3500, and 20000 down to the highest entry, 16384.
TEST_F(SanyoReaderTest, Stream1SeriesListsByShapeAndCodec) {
  m_cam.Status("/cgi-bin/cam_set.cgi", {{"tv_format", "0"}});
  m_cam.Status("/cgi-bin/client.cgi", {{"snd_recv", "1"}});
  struct {
    const char* model;
    int codec, aspect, priority, bitrate;
    const char* names;
    const char* quality;
    // Counted from 0, entry 6 of the VCC-HD4600's 4:3 list is 2288x1712, which has slow rates
    // only. For the VCC-HD5400 the same position is the "Change" entry, which has no rates.
    const char* rate6;  // frame rates listed for resolution "6" ("" none)
    // audio_sw is "0" in each case, yet the VCC-HD2500 rows expect audio, so that key does not
    // decide it for them.
    BOOL audio;
  } kCases[] = {
      {"VCC-HD4600", 0, 0, 0, 900, "640x360;1024x576;1280x720;1920x1080;Change 4:3 Resolution", "3", "", FALSE},
      {"VCC-HD4600", 0, 1, 0, 900,
       "320x240;640x480;800x600;1024x768;1280x960;1600x1200;2288x1712;Change 16:9 Resolution", "3",
       "0.1 ips;0.2 ips;0.5 ips;1 ips;3 ips", FALSE},
      {"VCC-HD5400", 0, 1, 0, 900, "320x240;640x480;800x600;1024x768;1280x960;1600x1200;Change 16:9 Resolution", "3",
       "", FALSE},
      {"VCC-HD2500", 1, 0, 1, 3100, "320x180;640x360;1280x720;1920x1080;Change 4:3 Resolution", "3500", "", TRUE},
      {"VCC-HD2500", 0, 0, 1, 20000, "640x360;1024x576;1280x720;1920x1080;Change 4:3 Resolution", "16384", "", TRUE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.model) + " codec " + std::to_string(c.codec) + " aspect " + std::to_string(c.aspect));
    // Replaces the page for each case; cam_set.cgi and client.cgi keep the answers set before the
    // loop.
    m_cam.Status("/cgi-bin/codec_stream.cgi", {{"stream1_codec", std::to_string(c.codec)},
                                               {"aspect_ratio", std::to_string(c.aspect)},
                                               {"stream1_resol", "2"},
                                               {"stream1_picture_quality", "3"},
                                               {"stream1_frame_rate", "4"},
                                               {"stream1_picture_bitrate", std::to_string(c.bitrate)},
                                               {"stream1_priority", std::to_string(c.priority)},
                                               {"audio_sw", "0"}});
    LITE_CONNECT_PARAM p = Record(c.model);
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(SanyoGetVideoParam(&p, &v));
    EXPECT_EQ(v.VideoFormatValue, c.codec == 0 ? COMPRESS_MJPEG : COMPRESS_H264);
    EXPECT_EQ(v.VideoFormatList, 5u);
    EXPECT_EQ(S(v.ResolutionNameList), c.names);
    EXPECT_EQ(S(v.ResolutionValue), "2");
    EXPECT_EQ(S(v.FramerateValue), "4");
    EXPECT_EQ(S(v.QualityValue), c.quality);
    EXPECT_EQ(v.bEnableAudio, c.audio);
    // MJPEG lists its frame rates separately for each resolution, H.264 has one list for them all.
    if (c.codec == 0) {
      EXPECT_TRUE(v.bFramerateExt);
      EXPECT_EQ(RatesFor(v, "6"), c.rate6);
      if (c.aspect == 0) {
        EXPECT_EQ(RatesFor(v, "3"), "0.1 ips;0.2 ips;0.5 ips;1 ips;3 ips;5 ips");
      }
    } else {
      EXPECT_EQ(S(v.FramerateNameList), "5 ips;10 ips;15 ips;30 ips");
    }
    if (c.priority != 0) {
      // The list depends on the codec as well: row 2 of the map for MJPEG, row 0 for H.264.
      EXPECT_EQ(S(v.QualityValueList), sm_Sanyo_Bitrate_MAP[c.codec == 0 ? 2 : 0]);
    } else {
      EXPECT_EQ(S(v.QualityNameList), "BASIC;NORMAL;ENHANCED;FINE;SUPER FINE");
    }
  }
  // Every request carries the session's cookie.
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/codec_stream.cgi").at(0).Header("Cookie"), "NOBSESS=c1");
  // A required key missing fails the read.
  m_cam.Status("/cgi-bin/codec_stream.cgi", {{"stream1_codec", "0"}, {"aspect_ratio", "0"}});
  // The page now lacks the stream1 resolution, quality and rate keys, so the read has to fail
  // rather than fill in defaults.
  LITE_CONNECT_PARAM p = Record("VCC-HD4600");
  CAMERA_VIDEO_PARAM v;
  EXPECT_FALSE(SanyoGetVideoParam(&p, &v));
  // So does a record without an account.
  LITE_CONNECT_PARAM nobody = Record("VCC-HD4600");
  nobody.UserName[0] = nobody.Password[0] = '\0';
  EXPECT_FALSE(SanyoGetVideoParam(&nobody, &v));
}

// For these models the shape and the resolution travel as two keys and are joined into one value,
// which the writer must take apart again.
TEST_F(SanyoReaderTest, Hd2AndHd5ReadTheirFormatsOwnKeys) {
  m_cam.Status("/cgi-bin/cam_set.cgi", {{"tv_format", "1"}});
  // Both formats' keys are served together, so the result shows which set the reader chose:
  // jpeg_resol 4 and h264_resol 2 lead to different values.
  m_cam.Status("/cgi-bin/codec_stream.cgi", {{"aspect_ratio", "1"},
                                             {"jpeg_resol", "4"},
                                             {"jpeg_quality", "2"},
                                             {"jframe_rate_admin", "12"},
                                             {"h264_resol", "2"},
                                             {"h264_quality", "1"},
                                             {"h264_frame_rate", "3"},
                                             {"h264_bitrate", "5000"},
                                             {"h264_priority_sw", "1"}});
  // Without a saved format an HD_2 camera is read as MJPEG.
  LITE_CONNECT_PARAM p = Record("VCC-HD2300P");
  CAMERA_VIDEO_PARAM mj;
  ASSERT_TRUE(SanyoGetVideoParam(&p, &mj));
  EXPECT_EQ(mj.VideoFormatValue, COMPRESS_MJPEG);
  EXPECT_EQ(S(mj.ResolutionValue), "8");  // 1 x 4 + 4: 1280x960
  EXPECT_EQ(S(mj.FramerateValue), "12");
  // tv_format 1 gives the list that ends at 25 ips, with 12.5 and 2.5 among its steps.
  EXPECT_EQ(S(mj.FramerateNameList), "1 ips;2.5 ips;5 ips;8 ips;12.5 ips;25 ips");
  EXPECT_FALSE(mj.bHasAudio);

  struct {
    const char* model;
    const char* list;
  } kH264[] = {{"VCC-HD2300P", sm_Sanyo_Bitrate_MAP[6]}, {"VDC-HD3300", sm_Sanyo_Bitrate_MAP[4]}};
  for (const auto& c : kH264) {
    SCOPED_TRACE(c.model);
    LITE_CONNECT_PARAM h = Record(c.model);
    // The status page is the same as for the MJPEG read above; the saved format alone makes the
    // reader turn to the h264 keys.
    Saved(h, COMPRESS_H264);
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(SanyoGetVideoParam(&h, &v));
    EXPECT_EQ(S(v.ResolutionValue), "6");  // 1 x 4 + 2: 1024x768
    EXPECT_EQ(S(v.QualityValueList), c.list);
    // h264_priority_sw is 1, so the value is the bit rate 5000 and not the h264_quality of 1.
    EXPECT_EQ(S(v.QualityValue), "5000");
    EXPECT_EQ(S(v.FramerateValue), "3");
  }

  // HD_5: the shape tells the codec.
  LITE_CONNECT_PARAM n = Record("VCC-HDN1");
  // Saved as H.264 on purpose: shape 2 on the camera means MJPEG and must win over the saved
  // format. Further down the roles are swapped, with shape 3 and MJPEG saved.
  Saved(n, COMPRESS_H264);
  m_cam.Status("/cgi-bin/codec_stream.cgi",
               {{"aspect_ratio", "2"}, {"jpeg_resol", "4"}, {"jpeg_quality", "2"}, {"jframe_rate_admin", "12"}});
  CAMERA_VIDEO_PARAM hd5;
  ASSERT_TRUE(SanyoGetVideoParam(&n, &hd5));
  EXPECT_EQ(hd5.VideoFormatValue, COMPRESS_MJPEG);
  // In shape 2 the value lies 3 above the camera's number, 4 + 3 = 7. The writer goes the other
  // way: its value 8 is sent as jpeg_resol=5.
  EXPECT_EQ(S(hd5.ResolutionValue), "7");
  EXPECT_EQ(S(hd5.FramerateValue), "5");  // MAX
  m_cam.Status("/cgi-bin/codec_stream.cgi",
               {{"aspect_ratio", "3"}, {"h264_resol", "1"}, {"h264_quality", "2"}, {"h264_frame_rate", "2"}});
  Saved(n, COMPRESS_MJPEG);
  CAMERA_VIDEO_PARAM h5;
  ASSERT_TRUE(SanyoGetVideoParam(&n, &h5));
  EXPECT_EQ(h5.VideoFormatValue, COMPRESS_H264);
  EXPECT_EQ(S(h5.ResolutionNameList), "320x180;640x360;960x540;1280x720;1920x1080;360x288;720x576;1080x864");

  // The RTSP port comes from the encoder status, the cookie closed by ';'.
  int port = 0;
  // The page set last has no rtsp_port line, so the call must fail instead of answering with some
  // default port.
  EXPECT_FALSE(SanyoGetRtspPort(&n, nullptr, port, "abc"));
  m_cam.Status("/cgi-bin/codec_stream.cgi", {{"rtsp_port", "8554"}});
  ASSERT_TRUE(SanyoGetRtspPort(&n, nullptr, port, "abc"));
  EXPECT_EQ(port, 8554);
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/codec_stream.cgi").back().Header("Cookie"), "NOBSESS=abc;");
}

// Inherits the camera and the records, so a write can be tested against a status page and a saved
// format set in the same way as for reading.
class SanyoWriterTest : public SanyoReaderTest {
 protected:
  // Built on Orders, which drops the cookie page and the status requests; what is left are the
  // changes sent to the camera, in their order.
  std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (const FakeRequest& r : m_cam.Orders()) out.push_back(r.target);
    return out;
  }
  // Audio is on in each choice, which is why the Series_HD_1 write is expected to send snd_recv=1.
  CAMERA_VIDEO_PARAM Choice(eCompressType format, const char* res, const char* rate, const char* quality) {
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = format;
    v.ResolutionValue = res;
    v.FramerateValue = rate;
    v.QualityValue = quality;
    v.bEnableAudio = TRUE;
    return v;
  }
};

// First the stream settings, then the transport, then the submit word. The priority on the camera
// is 0, so the quality goes out as picture_quality and not as a bit rate, and TCP becomes
// str_protocol=1.
TEST_F(SanyoWriterTest, Hd1WriteSendsThreeOrdersASecondApart) {
  CamTimings t = camkittest::ShortTimings();
  t.orderGapMs = 1000;
  // Lies over the class's own short timings until the test ends, so the real gap of a second costs
  // time in this test alone.
  CCamTimingOverride gaps(t);
  m_cam.Status("/cgi-bin/codec_stream.cgi", {{"stream1_priority", "0"}, {"aspect_ratio", "0"}});
  LITE_CONNECT_PARAM p = Record("VCC-HD2500");
  p.Protocol = LITE_PROTOCOL_TCP;
  Saved(p, COMPRESS_MJPEG);
  CAMERA_VIDEO_PARAM v = Choice(COMPRESS_MJPEG, "2", "6", "3");
  ASSERT_TRUE(SanyoSetVideoParam(&p, &v));
  EXPECT_EQ(Targets(), (std::vector<std::string>{
                           "/cgi-bin/codec_stream.cgi?stream_set=0&codec=0&resol=2&frame_rate=6&picture_quality=3",
                           "/cgi-bin/client.cgi?str_protocol=1&livestream=0&snd_recv=1&submit_flag=1",
                           "/cgi-bin/codec_stream.cgi?submit=1"}));
  const std::vector<FakeRequest> orders = m_cam.Orders();
  ASSERT_EQ(orders.size(), 3u);
  // 10 ms are allowed for rounding between the sender's wait and the camera's time stamps.
  EXPECT_GE(orders[1].atMs - orders[0].atMs, 990u);
  EXPECT_GE(orders[2].atMs - orders[1].atMs, 990u);
  EXPECT_EQ(orders[0].Header("Cookie"), "NOBSESS=c1");
  // The call reports back in the caller's structure how long to wait; the figure differs by model
  // and by kind of change.
  EXPECT_EQ(v.dwSleepInSec, 20u);
}

TEST_F(SanyoWriterTest, OrdersBySeriesShapeAndFormat) {
  struct {
    const char* model;
    // What the camera reports before the write. It supplies the priority, which selects quality or
    // bit rate, and the current shape: in the first case aspect_ratio 0 is turned into 1.
    std::map<std::string, std::string> status;
    // If the two differ, the format itself changes. The VCC-HD4600 then ignores the chosen
    // resolution 3, rate 1 and bit rate 2000 and sends resol=1, frame_rate=2 and gop_interval=30.
    eCompressType saved, chosen;
    // Split into shape and resolution for the VCC-HD2300: 6 = 1 x 4 + 2 goes out as aspect_ratio=1
    // and h264_resol=2. For the VCC-HD5400 in 16:9, "4" is the fifth entry of the list, the
    // "Change" one.
    const char* res;
    // The VCC-HDN1 translates its rates, "3" to 8 and "1" to 11, and has no translation for "6"
    // here. In the last case the text is escaped, so "&" and "=" travel as %26 and %3d inside one
    // value.
    const char* rate;
    const char* quality;
    LITE_PROTOCOL protocol;
    // False for the rate that cannot be sent: the write is refused as a whole, before the aspect
    // order that would otherwise go out first.
    bool ok;
    std::vector<std::string> targets;
    // Stays 0 for the refused write, since the loop sets it to 0 beforehand.
    DWORD sleep;
  } kCases[] = {
      // The pseudo-entry switches the picture shape alone.
      {"VCC-HD5400",
       {{"stream1_priority", "0"}, {"aspect_ratio", "0"}},
       COMPRESS_MJPEG,
       COMPRESS_MJPEG,
       "4",
       "1",
       "1",
       LITE_PROTOCOL_TCP,
       true,
       {"/cgi-bin/codec_stream.cgi?aspect_ratio=1&submit_sw=1"},
       60},
      // A new format: fixed starting values, then the submit word.
      {"VCC-HD4600",
       {{"stream1_priority", "1"}, {"aspect_ratio", "1"}},
       COMPRESS_MJPEG,
       COMPRESS_H264,
       "3",
       "1",
       "2000",
       LITE_PROTOCOL_TCP,
       true,
       {"/cgi-bin/codec_stream.cgi?stream_set=0&codec=1&resol=1&gop_interval=30&frame_rate=2",
        "/cgi-bin/codec_stream.cgi?submit_sw=1"},
       20},
      {"VCC-HD2300",
       {{"h264_priority_sw", "1"}, {"aspect_ratio", "0"}},
       COMPRESS_H264,
       COMPRESS_H264,
       "6",
       "3",
       "3500",
       LITE_PROTOCOL_UDP,
       true,
       {"/cgi-bin/codec_stream.cgi?aspect_ratio=1&h264_resol=2&h264_priority_sw=1&h264_bitrate=3500"
        "&h264_frame_rate=3&h264_protocol=0"},
       15},
      {"VCC-HDN1",
       {{"aspect_ratio", "0"}},
       COMPRESS_MJPEG,
       COMPRESS_MJPEG,
       "8",
       "3",
       "2",
       LITE_PROTOCOL_TCP,
       true,
       {"/cgi-bin/aspect.cgi?aspect_ratio=2",
        "/cgi-bin/codec_stream.cgi?jpeg_resol=5&jpeg_quality=2&jframe_rate_admin=8"},
       15},
      {"VCC-HDN1",
       {{"aspect_ratio", "0"}},
       COMPRESS_MJPEG,
       COMPRESS_MJPEG,
       "8",
       "6",
       "2",
       LITE_PROTOCOL_TCP,
       false,
       {},
       0},
      {"VCC-HDN1",
       {{"aspect_ratio", "3"}},
       COMPRESS_H264,
       COMPRESS_MJPEG,
       "1",
       "1",
       "1",
       LITE_PROTOCOL_TCP,
       true,
       {"/cgi-bin/aspect.cgi?aspect_ratio=0",
        "/cgi-bin/codec_stream.cgi?jpeg_resol=1&jpeg_quality=1&jframe_rate_admin=11"},
       15},
      // A value cannot add an order of its own.
      {"VCC-HD2300",
       {{"h264_priority_sw", "0"}, {"aspect_ratio", "0"}},
       COMPRESS_MJPEG,
       COMPRESS_MJPEG,
       "1",
       "3&submit=1",
       "2",
       LITE_PROTOCOL_TCP,
       true,
       {"/cgi-bin/codec_stream.cgi?aspect_ratio=0&jpeg_resol=1&jpeg_quality=2&jframe_rate_admin=3%26submit%3d1"},
       15},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.model) + " res " + c.res);
    m_cam.Status("/cgi-bin/codec_stream.cgi", c.status);
    // Leaves the orders of this case alone in the log, so Targets can be compared as a whole.
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record(c.model);
    p.Protocol = c.protocol;
    Saved(p, c.saved);
    CAMERA_VIDEO_PARAM v = Choice(c.chosen, c.res, c.rate, c.quality);
    v.dwSleepInSec = 0;
    EXPECT_EQ(SanyoSetVideoParam(&p, &v) != FALSE, c.ok);
    EXPECT_EQ(Targets(), c.targets);
    EXPECT_EQ(v.dwSleepInSec, c.sleep);
    // A write that succeeded must also have stored the chosen format, because the next read or
    // write starts from it.
    if (c.ok) {
      CAMERA_VIDEO_PARAM saved;
      CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
      ASSERT_TRUE(IPCamLoadVideoParamFromIni(&p, &saved, &flags));
      EXPECT_EQ(saved.VideoFormatValue, c.chosen);
    }
  }
  // Without an account nothing is sent.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM nobody = Record("VCC-HD2500");
  nobody.UserName[0] = nobody.Password[0] = '\0';
  CAMERA_VIDEO_PARAM v = Choice(COMPRESS_MJPEG, "1", "1", "1");
  EXPECT_FALSE(SanyoSetVideoParam(&nobody, &v));
  // Looks at the whole log and not at Orders, so even a request for a cookie or a status page
  // would fail the check.
  EXPECT_TRUE(m_cam.Log().empty());

  // The transport order by series.
  LITE_CONNECT_PARAM hd2 = Record("VCC-HD2100");
  CAMERA_VIDEO_PARAM mj = Choice(COMPRESS_MJPEG, "1", "1", "1");
  // An HD_2 camera gets its transport inside the settings order, as h264_protocol in the table
  // above, so with this MJPEG choice the separate call answers FALSE and sends nothing.
  EXPECT_FALSE(SanyoSetH264Protocol(&hd2, &mj, "abc"));
  EXPECT_TRUE(m_cam.Log().empty());
  LITE_CONNECT_PARAM hd5 = Record("VCC-HDN1");
  EXPECT_TRUE(SanyoSetH264Protocol(&hd5, &mj, "abc"));
  LITE_CONNECT_PARAM hd1 = Record("VCC-HD2500");
  hd1.Protocol = LITE_PROTOCOL_UDP;
  EXPECT_TRUE(SanyoSetH264Protocol(&hd1, &mj, "abc"));
  // Two calls succeeded and two orders went out. The HD_5 one has an empty query, and UDP on the
  // HD_1 camera becomes str_protocol=0.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/cgi-bin/codec_stream.cgi?",
                                                 "/cgi-bin/client.cgi?live_stream=0&str_protocol=0&submit_flag=1"}));
}

}  // namespace
}  // namespace sanyotest
