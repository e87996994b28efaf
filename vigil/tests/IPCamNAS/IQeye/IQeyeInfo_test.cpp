// The IQeye model table and the registry answers from it, the OID reader,
// model detection, the encoder settings of both dialects over the fake
// camera, and the family's dormancy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/IQeye/IQeyeFake.h"
#include "IPCamNAS/IQeye/IQeyeIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace iqeyetest {
namespace {

// Checks the IQeye model table and its lookups, the text helpers, and then reading, writing and
// detection against the fake camera. The camera tests set OID values, call the family's functions
// directly, and compare the returned settings, the requests logged and the format and resolution
// stored for the record. For dual-codec cameras the stored format steers later calls, so the order
// of calls within a test matters. The last test adds the family to the registry and shows what
// detection finds before and after.
TEST(IQeyeModels, TableAndLookups) {
  // Rows are addressed by position from here on: 0 to 23 are the old series, and 27 and 28 have
  // two codecs. A row inserted in the middle shifts these numbers and the index 28 used in the
  // driver tests.
  ASSERT_EQ(sizeof(sm_IQeyeModelParam) / sizeof(sm_IQeyeModelParam[0]), 35u);
  for (int i = 0; i < sm_IQeyeModelCount; ++i) {
    const IQeye_MODEL_PARAM& row = sm_IQeyeModelParam[i];
    EXPECT_EQ(row.Brand, LITE_BRAND_IQEYE) << row.Name;
    EXPECT_EQ(row.Series == Series_IQeye_Old, i < 24) << row.Name;
    EXPECT_EQ(IQeyeIsDualCodec(row), i == 27 || i == 28) << row.Name;
    EXPECT_EQ(row.AudioCodec, IQeyeIsDualCodec(row) ? qvACodecG711 : qvACodecNone) << row.Name;
  }
  EXPECT_STREQ(sm_IQeyeModelParam[24].VideoCodecDesc, "MJPEG ");
  EXPECT_FALSE(sm_IQeyeModelParam[21].SupportMotionDetect);  // IQA25S
  EXPECT_EQ(sm_IQeyeModelParam[8].MaxWidth, 752);

  // The index lookup accepts the partial name "IQeye30" and returns row 0, while the manufacturer
  // check refuses it and wants the whole name. A caller cannot take a valid index as proof of a
  // known model.
  EXPECT_EQ(IQeyeGetCamIndex("IQeye30"), 0);
  EXPECT_EQ(IQeyeGetCamIndex("IQeye301m"), 1);
  EXPECT_EQ(IQeyeCheckManufacturer(LITE_BRAND_IQEYE, "IQeye30"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(IQeyeCheckManufacturer(LITE_BRAND_IQEYE, "IQeye301"), LITE_MANUFACTORER_IQEYE);
  EXPECT_EQ(IQeyeCheckManufacturer(LITE_BRAND_CISCO, "IQeye301"), LITE_MANUFACTORER_NONE);
  // Eight characters plus 24 make 32, which is too long for both lookups even though the text
  // starts with a known model name.
  const std::string tooLong = "IQeye301" + std::string(24, 'x');
  EXPECT_EQ(IQeyeGetCamIndex(tooLong.c_str()), -1);
  EXPECT_EQ(IQeyeGetCamNumInfo(tooLong.c_str()), -1);
  int di = -1, dout = -1;
  EXPECT_TRUE(IQeyeGetIOInfo("IQeye3", di, dout));
  EXPECT_EQ(di * 10 + dout, 11);
  EXPECT_FALSE(IQeyeGetIOInfo("", di, dout));

  // The protocol mask and the default protocol are looked up separately. The partial name "IQD3"
  // gets the mask 4 but TCP as its default, and an unknown name gets -1, not an empty mask.
  struct Protocols {
    const char* model;
    int bits;
    LITE_PROTOCOL preferred;
  } protocols[] = {{"IQD30S", 7, LITE_PROTOCOL_TCP},  {"IQD31S", 7, LITE_PROTOCOL_TCP},
                   {"IQ040S", 4, LITE_PROTOCOL_HTTP}, {"IQeye301", 2, LITE_PROTOCOL_UDP},
                   {"IQD3", 4, LITE_PROTOCOL_TCP},    {"nothing", -1, LITE_PROTOCOL_NONE}};
  for (const Protocols& p : protocols) {
    EXPECT_EQ(IQeyeSupportedProtocols(p.model), p.bits) << p.model;
    EXPECT_EQ(IQeyeGetDefaultProtocol(p.model), p.preferred) << p.model;
  }

  // Ports 80 and 0 are both left out of the address; another port is written after the host.
  struct UrlCase {
    long port;
    const char* url;
  } urls[] = {{80, "http://10.0.0.9/imageset.html"},
              {0, "http://10.0.0.9/imageset.html"},
              {8080, "http://10.0.0.9:8080/imageset.html"}};
  for (const UrlCase& c : urls) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("IQD31S", c.port, LITE_MANUFACTORER_IQEYE);
    strcpy(p.HostIP, "10.0.0.9");
    p.Brand = LITE_BRAND_IQEYE;
    QvString url;
    ASSERT_TRUE(IQeyeGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(url, c.url);
    // The brand alone decides here: the manufacturer in the record is still IQeye, yet no address
    // is given.
    p.Brand = LITE_BRAND_TOLMO;
    EXPECT_FALSE(IQeyeGetWebInterfaceUrl(&p, url, nullptr));
  }

  int count = 0;
  const LITE_MODEL_PARAM* models = IQeyeGetModelParam(LITE_BRAND_IQEYE, &count);
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(count, 35);
  EXPECT_STREQ(models[34].Name, "IQ542S");
  EXPECT_EQ(models[34].MaxWidth, 0);
  // For a foreign brand the result is null and the count is overwritten with -1, so the 35 from
  // the call before does not linger.
  EXPECT_EQ(IQeyeGetModelParam(LITE_BRAND_AXIS, &count), nullptr);
  EXPECT_EQ(count, -1);
}

TEST(IQeyeModels, OidReaderAndNearestBitRate) {
  // A value ends at the line end or at the next tag, and blanks and quotes around it are dropped.
  // A missing key fails, and so does the 34-character value, which does not fit the 32-byte
  // buffer. Failure leaves the buffer as it was instead of cutting the value short.
  struct Case {
    const char* text;
    const char* key;
    bool ok;
    const char* value;
  } cases[] = {
      {"1.2.2=4\r\n1.2.10=HIGH\r\n", "1.2.10=", true, "HIGH"},
      {"<xmp>CLOSED</xmp>", "<xmp>", true, "CLOSED"},
      {"<xmp> \"IQD31S\" </xmp>", "<xmp>", true, "IQD31S"},
      {"1.2.2=4", "1.2.31=", false, "kept"},
      {"<xmp>0123456789012345678901234567890123</xmp>", "<xmp>", false, "kept"},
  };
  for (const Case& c : cases) {
    char value[32] = "kept";
    EXPECT_EQ(IQeyeGetOptionsAsString(c.text, c.key, value, sizeof(value)) != FALSE, c.ok) << c.text;
    EXPECT_STREQ(value, c.value) << c.text;
  }

  // The nearest rate wins: 2200 is 200 away from 2000 and 300 away from 2500. Targets outside the
  // list take its end values, and text that is no number lands on the lowest rate. An empty list
  // clears the value.
  const QvString rates = "12000;10000;8000;6000;5000;4000;3000;2500;2000;1500;1000;750;666;500;333;256";
  struct Near {
    const char* target;
    const char* value;
  } near[] = {{"2000", "2000"}, {"2200", "2000"}, {"100", "256"}, {"20000", "12000"}, {"256", "256"}, {"x", "256"}};
  for (const Near& n : near) {
    QvString value("old");
    IQeyeFindNearBitRate(value, rates, n.target);
    EXPECT_EQ(value, n.value) << n.target;
  }
  QvString value("old");
  IQeyeFindNearBitRate(value, "", "5");
  EXPECT_EQ(value, "");
}

class IQeyeCameraTest : public ::testing::Test {
 protected:
  // Settings are stored by record ID. Tests that use several records on one camera give them
  // different IDs, so that what one record stored does not steer the next.
  LITE_CONNECT_PARAM Record(const char* model, LITE_PROTOCOL protocol = LITE_PROTOCOL_HTTP, long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_IQEYE, protocol);
    p.Brand = LITE_BRAND_IQEYE;
    p.ID = id;
    return p;
  }
  // The format and resolution stored for the record (format -2 when none).
  std::pair<int, std::string> Saved(const LITE_CONNECT_PARAM& p) {
    CAMERA_VIDEO_PARAM saved;
    // The first two flags select the format and the resolution, the two values this helper
    // returns.
    CAMERA_PARAM_INI flags{TRUE, TRUE, FALSE, FALSE, FALSE};
    if (!IPCamLoadVideoParamFromIni(&p, &saved, &flags)) return {-2, ""};
    return {saved.VideoFormatValue, saved.ResolutionValue.c_str()};
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CIQeyeFakeCamera m_cam;
};

TEST_F(IQeyeCameraTest, ReadsTheOldSeries) {
  // The reads below succeed only if the record's credentials are sent.
  m_cam.RequireBasic("admin", "secret");
  // Downsampling 1, 2 and 4 become resolution indexes 0, 1 and 2, and the unlisted 9 ends at 2.
  // Frame rates are held between 1 and 30, so 45 gives 30 and 0 gives 1, and "12.00" loses its
  // decimals. The quality words map to 0 for HIGH through 3 for XLOW.
  struct Case {
    const char* downsampling;
    const char* rate;
    const char* word;
    const char* resolution;
    const char* rateValue;
    const char* quality;
  } cases[] = {
      {"1", "45", "HIGH", "0", "30", "0"},
      {"2", "0", "MEDIUM", "1", "1", "1"},
      {"4", "12.00", "LOW", "2", "12", "2"},
      {"9", "7", "XLOW", "2", "7", "3"},
  };
  for (const Case& c : cases) {
    m_cam.Set("1.2.2", c.downsampling);
    m_cam.Set("1.2.31", c.rate);
    m_cam.Set("1.2.10", c.word);
    LITE_CONNECT_PARAM p = Record("IQeye301");
    CAMERA_VIDEO_PARAM video;
    ASSERT_TRUE(IQeyeGetVideoParam(&p, &video));
    EXPECT_EQ(video.ResolutionValue, c.resolution) << c.downsampling;
    EXPECT_EQ(video.FramerateValue, c.rateValue) << c.rate;
    EXPECT_EQ(video.QualityValue, c.quality) << c.word;
    // The format list is a bit mask: 1 is MJPEG, 4 is H.264, and 5 means both.
    EXPECT_EQ(video.VideoFormatList, 1u);
    EXPECT_EQ(video.VideoFormatValue, COMPRESS_MJPEG);
    EXPECT_EQ(video.QualityNameList, "medium;high;fine;superfine");
  }
  EXPECT_EQ(m_cam.LogOf("/get.oid").back().query, "1.2.2&1.2.10&1.2.31&1.17.7.1&1.17.1.1&1.17.2.4");

  // The IQA25S with its H.264 stream on reads the H.264 frame rate.
  m_cam.Set("1.17.7.1", "Enabled");
  // 1.2.31 still holds 7 from the last case above, so a result of 30 can come only from this OID,
  // with 40 cut to the upper limit.
  m_cam.Set("1.17.2.4", "40");
  LITE_CONNECT_PARAM p = Record("IQA25S");
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(IQeyeGetVideoParam(&p, &video));
  EXPECT_EQ(video.VideoFormatList, 5u);
  EXPECT_EQ(video.VideoFormatValue, COMPRESS_H264);
  EXPECT_EQ(video.FramerateValue, "30");
  // Nothing stored for the old series.
  EXPECT_EQ(Saved(p).first, -2);
}

TEST_F(IQeyeCameraTest, ReadsTheNewerSeries) {
  // A dual-codec HD480 camera in MJPEG that is in mode10 is switched once
  // to mode9 and read after the settle wait.
  CamTimings t = camkittest::ShortTimings();
  // The wait is made long enough to measure. The local override replaces the fixture's timings
  // until the end of the test.
  t.encoderSettleMs = 150;
  CCamTimingOverride timing(t);
  m_cam.Set("1.17.2.6", "mode10");
  m_cam.Set("1.2.10", "MEDIUM");
  m_cam.Set("1.2.31", "25");
  LITE_CONNECT_PARAM p = Record("IQD30S");
  CAMERA_VIDEO_PARAM video;
  const uint64_t start = camkittest::NowMs();
  ASSERT_TRUE(IQeyeGetVideoParam(&p, &video));
  EXPECT_GE(camkittest::NowMs() - start, 150u);
  // The fake camera stores what it is sent, so the read after the wait finds mode9. That gives
  // index 1, the second name in the list, 352x240.
  EXPECT_EQ(m_cam.SetTargets(), (std::vector<std::string>{"/set.oid?OidSB1.17.2.6=mode9"}));
  EXPECT_EQ(video.ResolutionValue, "1");
  EXPECT_EQ(video.ResolutionNameList, "720x480;352x240");
  EXPECT_EQ(video.VideoFormatList, 5u);
  EXPECT_EQ(video.VideoFormatValue, COMPRESS_MJPEG);
  EXPECT_EQ(video.QualityValue, "1");
  EXPECT_EQ(video.FramerateValue, "25");
  EXPECT_EQ(std::string(video.FramerateValueList.c_str()).substr(0, 6), "30;29;");
  EXPECT_EQ(Saved(p), (std::pair<int, std::string>{COMPRESS_MJPEG, "1"}));

  // H.264 over RTSP: the mode reads by the stored resolution, the bit rate
  // to the nearest offered one, the audio word to its switch.
  m_cam.ClearLog();
  m_cam.Set("1.17.2.6", "mode3");
  m_cam.Set("1.17.2.2", "2200");
  m_cam.Set("1.17.2.4", "7.5");
  m_cam.Set("1.9.5", "internal");
  // A new ID on the same camera has nothing stored and starts at the low resolution, although
  // record 0 has just stored index 1. Over TCP the format list shrinks to H.264 alone.
  LITE_CONNECT_PARAM tcp = Record("IQD31S", LITE_PROTOCOL_TCP, 1);
  CAMERA_VIDEO_PARAM h264;
  ASSERT_TRUE(IQeyeGetVideoParam(&tcp, &h264));
  EXPECT_TRUE(m_cam.SetTargets().empty());
  EXPECT_EQ(h264.VideoFormatList, 4u);
  EXPECT_EQ(h264.VideoFormatValue, COMPRESS_H264);
  EXPECT_EQ(h264.ResolutionValue, "0");  // nothing stored: low
  EXPECT_EQ(h264.QualityValue, "2000");
  EXPECT_EQ(h264.FramerateValue, "7.5");
  EXPECT_EQ(h264.FramerateValueList, "30;15;10;7.5;5");
  EXPECT_TRUE(h264.bHasAudio);
  EXPECT_TRUE(h264.bEnableAudio);
  EXPECT_EQ(Saved(tcp), (std::pair<int, std::string>{COMPRESS_H264, "0"}));

  // A mode the tables do not know fails; so does an H.264 read of a series
  // without an H.264 table.
  m_cam.Set("1.17.2.6", "mode8");
  EXPECT_FALSE(IQeyeGetVideoParam(&tcp, &h264));
  LITE_CONNECT_PARAM mp = Record("IQ041S", LITE_PROTOCOL_TCP, 2);
  EXPECT_FALSE(IQeyeGetVideoParam(&mp, &h264));
  // The same model over HTTP is an MJPEG camera with one resolution.
  mp.Protocol = LITE_PROTOCOL_HTTP;
  CAMERA_VIDEO_PARAM mjpeg;
  // The camera is still in mode8, which failed the H.264 read above, so the MJPEG read of this
  // model does not depend on the mode word.
  ASSERT_TRUE(IQeyeGetVideoParam(&mp, &mjpeg));
  EXPECT_EQ(mjpeg.ResolutionNameList, "1280x1024");
  EXPECT_EQ(mjpeg.VideoFormatList, 1u);
  // Unreachable: FALSE.
  m_cam.Stop();
  EXPECT_FALSE(IQeyeGetVideoParam(&mp, &mjpeg));
}

TEST_F(IQeyeCameraTest, WritesBothDialects) {
  struct Case {
    const char* model;
    eCompressType format;
    const char* resolution;
    const char* quality;
    const char* rate;
    bool audio;
    const char* sent;
  } cases[] = {
      {"IQeye301", COMPRESS_MJPEG, "1", "0", "10", false, "/set.oid?OidTR1.2.2=2&OidSB1.2.10=HIGH&OidTB1.2.31=10.00"},
      {"IQeye301", COMPRESS_MJPEG, "", "3", "", false, "/set.oid?OidTR1.2.2=0&OidSB1.2.10=XLOW&OidTB1.2.31=15.00"},
      {"IQeye301", COMPRESS_MJPEG, "7", "", "5", false, "/set.oid?OidTR1.2.2=0&OidSB1.2.10=MEDIUM&OidTB1.2.31=5.00"},
      {"IQA25S", COMPRESS_H264, "2", "2", "", true,
       "/set.oid?OidTR1.2.2=4&OidSB1.2.10=LOW&OidTB1.17.2.4=15.00&OidTB1.17.1.1=Enabled&OidTB1.17.7.1=Enabled"},
      {"IQA25S", COMPRESS_MJPEG, "0", "1", "", false,
       "/set.oid?OidTR1.2.2=1&OidSB1.2.10=MEDIUM&OidTB1.2.31=15.00&OidTB1.17.1.1=&OidTB1.17.7.1=Disabled"},
      {"IQ041S", COMPRESS_MJPEG, "0", "2", "12", false, "/set.oid?OidSB1.2.10=LOW&OidTB1.2.31=12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record(c.model);
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = c.format;
    video.ResolutionValue = c.resolution;
    video.QualityValue = c.quality;
    video.FramerateValue = c.rate;
    video.bEnableAudio = c.audio;
    EXPECT_TRUE(IQeyeSetVideoParam(&p, &video));
    EXPECT_EQ(m_cam.SetTargets(), std::vector<std::string>{c.sent});
  }

  // A dual-codec camera: the first write switches format with fixed
  // values and stores them; later writes carry the chosen values.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM p = Record("IQD30S", LITE_PROTOCOL_TCP, 3);
  CAMERA_VIDEO_PARAM video;
  video.VideoFormatValue = COMPRESS_H264;
  video.ResolutionValue = "1";
  video.QualityValue = "3000";
  video.FramerateValue = "10";
  video.bEnableAudio = TRUE;
  // The record asks for resolution 1, 3000 and 10 frames, but the switch sends 2000 and 15 and
  // stores resolution 0. The caller has to write again to get the chosen values across.
  ASSERT_TRUE(IQeyeSetVideoParam(&p, &video));
  EXPECT_EQ(m_cam.SetTargets(),
            std::vector<std::string>{"/set.oid?OidSB1.17.2.4=15&OidTB1.17.2.2=2000&OidSB1.17.2.15=1"});
  EXPECT_EQ(Saved(p), (std::pair<int, std::string>{COMPRESS_H264, "0"}));

  // Resolution 1 is written as mode9 and 0 as mode10. When audio is wanted, a camera reporting
  // "disabled" is set to "internal", while one reporting "enabled" keeps that word.
  struct Write {
    const char* resolution;
    const char* cameraAudio;  // null: the camera has none
    bool audio;
    const char* sent;
  } writes[] = {
      {"1", "disabled", true,
       "/set.oid?OidSB1.17.2.6=mode9&OidSB1.17.2.4=10&OidTB1.17.2.2=3000&OidSB1.9.5=internal&OidSB1.17.2.15=1"},
      {"0", "enabled", true,
       "/set.oid?OidSB1.17.2.6=mode10&OidSB1.17.2.4=10&OidTB1.17.2.2=3000&OidSB1.9.5=enabled&OidSB1.17.2.15=1"},
      {"0", nullptr, false,
       "/set.oid?OidSB1.17.2.6=mode10&OidSB1.17.2.4=10&OidTB1.17.2.2=3000&OidSB1.9.5=disabled&OidSB1.17.2.15=1"},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.sent);
    // The audio value is set or erased for each case because the write before it has changed the
    // camera's store: the first case leaves "internal" behind.
    if (w.cameraAudio != nullptr) {
      m_cam.Set("1.9.5", w.cameraAudio);
    } else {
      m_cam.Erase("1.9.5");
    }
    m_cam.ClearLog();
    video.ResolutionValue = w.resolution;
    video.bEnableAudio = w.audio;
    ASSERT_TRUE(IQeyeSetVideoParam(&p, &video));
    EXPECT_EQ(m_cam.SetTargets(), std::vector<std::string>{w.sent});
  }
  // A resolution without a mode word sends nothing.
  m_cam.ClearLog();
  video.ResolutionValue = "2";
  EXPECT_FALSE(IQeyeSetVideoParam(&p, &video));
  EXPECT_TRUE(m_cam.SetTargets().empty());

  // Back to MJPEG: the switch, then the dual-codec MJPEG order.
  video.VideoFormatValue = COMPRESS_MJPEG;
  video.ResolutionValue = "0";
  video.QualityValue = "0";
  video.FramerateValue = "20";
  m_cam.ClearLog();
  // The same call is made twice on purpose. The stored format is still H.264 at first, so the
  // first call switches with fixed values, and the second finds MJPEG stored and sends the chosen
  // ones. Resolution 0 is mode11 here but mode10 in H.264.
  ASSERT_TRUE(IQeyeSetVideoParam(&p, &video));
  ASSERT_TRUE(IQeyeSetVideoParam(&p, &video));
  EXPECT_EQ(m_cam.SetTargets(), (std::vector<std::string>{
                                    "/set.oid?OidSB1.17.2.6=mode9&OidSB1.2.10=MEDIUM&OidTB1.2.31=15",
                                    "/set.oid?OidSB1.17.2.6=mode11&OidSB1.2.10=HIGH&OidTB1.2.31=20&OidSB1.17.2.4=30"}));

  LITE_CONNECT_PARAM unknown = Record("IQX");
  EXPECT_FALSE(IQeyeSetVideoParam(&unknown, &video));
}

TEST_F(IQeyeCameraTest, DetectionAndDormancy) {
  m_cam.Set("2.8", "IQD31S");
  InstallShippedFamilies();
  // The fake camera is strict about request texts, so the probes of the shipped families have to
  // be announced before detection runs.
  m_cam.ExpectShippedProbes();
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  IPCamAutoDetectModel(&p);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_NONE);
  EXPECT_EQ(m_cam.CountOf("/get.oid"), 0u);
  EXPECT_STREQ(IPCamGetBrandName(LITE_BRAND_IQEYE), "None");

  // The factory row is null because this test uses just the registry answers and creates no
  // driver.
  camkittest::CFamilyRegistration iqeye(kIQeyeInfoRow, nullptr, {LITE_BRAND_IQEYE});
  // The record is built afresh so that nothing left in it by the first detection can affect the
  // second.
  p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  ASSERT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(p.Brand, LITE_BRAND_IQEYE);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_IQEYE);
  EXPECT_EQ(p.Protocol, LITE_PROTOCOL_HTTP);
  EXPECT_STREQ(p.ModelName, "IQD31S");
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_IQEYE, "IQD31S"), LITE_MANUFACTORER_IQEYE);
  int count = 0;
  ASSERT_NE(IPCamGetModelParam(LITE_BRAND_IQEYE, &count), nullptr);
  EXPECT_EQ(count, 35);

  // No "<xmp>": the name is cleared, nothing else is touched.
  m_cam.Erase("2.8");
  LITE_CONNECT_PARAM q = camkittest::LoopbackCamera("old", m_cam.Port(), LITE_MANUFACTORER_NONE);
  q.Brand = LITE_BRAND_NONE;
  BOOL socketFailed = TRUE;
  EXPECT_FALSE(IQeyeAutoDetectModule(&q, socketFailed));
  EXPECT_STREQ(q.ModelName, "");
  EXPECT_EQ(q.Brand, LITE_BRAND_NONE);
  EXPECT_EQ(q.Manufacturer, LITE_MANUFACTORER_NONE);
  m_cam.Stop();
  // The flag is reset to FALSE first, so finding it TRUE afterwards proves that the call set it.
  // This is how a caller tells an unreachable camera from one that answered without a model name.
  socketFailed = FALSE;
  EXPECT_FALSE(IQeyeAutoDetectModule(&q, socketFailed));
  EXPECT_TRUE(socketFailed);
}

}  // namespace
}  // namespace iqeyetest
