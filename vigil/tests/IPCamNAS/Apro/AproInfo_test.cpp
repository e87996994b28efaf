// The Apro model table, registry answers, "/vb.htm" requests and encoder
// settings against the fake camera.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/Apro/AproFake.h"
#include "IPCamNAS/Apro/AproIPCamInfo.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace aprotest {
namespace {

// Works on the static tables alone: no request is sent, so the loopback records only carry a model
// name and a port.
TEST(AproModels, TableAndLookups) {
  EXPECT_EQ(AproGetCamIndex("SNC-6"), 0);
  // "SNC-6" has row 0 in the table, yet it is not accepted as a model when the manufacturer is
  // looked up by brand and name.
  EXPECT_EQ(AproCheckManufacturer(LITE_BRAND_SANTEC, "SNC-6"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(AproCheckManufacturer(LITE_BRAND_SANTEC, "SNC-6201M"), LITE_MANUFACTORER_APRO);
  EXPECT_EQ(AproCheckManufacturer(LITE_BRAND_CNB, "SNC-6201M"), LITE_MANUFACTORER_NONE);
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("SNC-6", 80, LITE_MANUFACTORER_APRO);
  EXPECT_EQ(AproIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_NONE);
  // "SNC-620" is a prefix of "SNC-6201M", yet each must find its own row, 4 and 7. A lookup that
  // stopped at the first matching prefix would give 4 for both.
  EXPECT_EQ(AproGetCamIndex("SNC-6201M"), 7);
  EXPECT_EQ(AproGetCamIndex("SNC-620"), 4);
  // Names that match nothing, the empty one included, give -1 and not 0, because 0 is a valid row.
  EXPECT_EQ(AproGetCamIndex(std::string(31, 'S').c_str()), -1);
  EXPECT_EQ(AproGetCamIndex(""), -1);
  EXPECT_EQ(AproSupportedProtocols("SNC-3903M"), 3);
  EXPECT_EQ(AproSupportedProtocols("SVS-1100"), 7);
  // An unknown model supports no protocol and gives 0, while a null name gives -1, so a caller can
  // tell the two apart.
  EXPECT_EQ(AproSupportedProtocols("XYZ"), 0);
  EXPECT_EQ(AproSupportedProtocols(nullptr), -1);
  EXPECT_EQ(AproGetDefaultProtocol("SNC-620/W"), LITE_PROTOCOL_HTTP);
  EXPECT_EQ(AproGetDefaultProtocol("SNC-6201M"), LITE_PROTOCOL_TCP);
  EXPECT_EQ(AproGetMotionRestrictionValue("SNC-3903M"), 1);
  EXPECT_EQ(AproGetMotionRestrictionValue("nothing"), 0);
  // Starting at -5 shows that both outputs are written: two inputs and two outputs fold to 2 * 10
  // + 2 = 22, untouched values to -55.
  int di = -5, dout = -5;
  EXPECT_TRUE(AproGetIOInfo("SVS", di, dout));
  EXPECT_EQ(di * 10 + dout, 22);
  int count = 0;
  const LITE_MODEL_PARAM* rows = AproGetModelParam(LITE_BRAND_SANTEC, &count);
  // ASSERT, because the lines below read through the pointer.
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(count, 18);
  // With 18 rows the last index is 17, so this also checks that the count and the table's end
  // agree.
  EXPECT_STREQ(rows[17].Name, "SVS-1100");
  EXPECT_EQ(rows[17].CamNum, 0);
  // A brand outside the family gives no table, and the count is overwritten with -1 instead of
  // keeping the 18 from the call before.
  EXPECT_EQ(AproGetModelParam(LITE_BRAND_CNB, &count), nullptr);
  EXPECT_EQ(count, -1);
  SUB_STREAM_PARAM sub{};
  p = camkittest::LoopbackCamera("SNC-6303M", 80, LITE_MANUFACTORER_APRO);
  ASSERT_TRUE(AproGetSubStreamParam(&p, &sub));
  EXPECT_STREQ(sub.sResolutionRangeLow, "VGA~3M");
  EXPECT_STREQ(sub.sFrameRateRangeMin, "0.3~0.8");
  // Port 80, 0 and -1 give no port; another port follows a colon.
  const struct {
    long port;
    const char* url;
  } kUrls[] = {
      {80, "http://127.0.0.1/"}, {0, "http://127.0.0.1/"}, {-1, "http://127.0.0.1/"}, {8080, "http://127.0.0.1:8080/"}};
  for (const auto& u : kUrls) {
    // The record is reused and only its port changes, so differences between the URLs come from
    // the port alone.
    p.Port = u.port;
    QvString url;
    ASSERT_TRUE(AproGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(std::string(url.c_str()), u.url);
  }
}

// The list runs from high to low. 2200 lies 200 from 2000 and 300 from 2500, so 2000 wins; 9000
// and 50 lie outside the list and take its ends, 4000 and 100.
TEST(AproModels, NearestBitRate) {
  QvString list = "4000;3500;3000;2500;2000;1500;1000;500;200;100", out;
  const struct {
    const char* current;
    const char* expected;
  } kCases[] = {{"2200", "2000"}, {"9000", "4000"}, {"50", "100"}, {"2000", "2000"}};
  for (const auto& c : kCases) {
    AproFindNearBitRate(out, list, c.current);
    EXPECT_EQ(std::string(out.c_str()), c.expected) << c.current;
  }
  // The output still holds "2000" from the last case, so finding it empty shows that an empty list
  // clears the result.
  QvString empty;
  AproFindNearBitRate(out, empty, "10");
  EXPECT_TRUE(out.empty());
}

// Calls the family's functions directly, with no monitor or driver in between. The saved settings
// live under the test root, and the fake plays the camera's side.
class AproCameraTest : public ::testing::Test {
 protected:
  // Leaves the protocol as the kit sets it; tests that read a model over TCP change it on the
  // returned record.
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_APRO);
    p.Brand = LITE_BRAND_SANTEC;
    return p;
  }
  // Writes all five settings, which gives the reader and the writer the saved state they compare
  // with. A failed ASSERT leaves only this helper, not the calling test.
  void Save(LITE_CONNECT_PARAM& p, eCompressType format, const char* res, const char* rate, const char* quality,
            BOOL audio) {
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = format;
    v.ResolutionValue = res;
    v.FramerateValue = rate;
    v.QualityValue = quality;
    v.bEnableAudio = audio;
    CAMERA_PARAM_INI all{TRUE, TRUE, TRUE, TRUE, TRUE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &all));
  }
  // Reads the saved settings back, to show what a reader or writer stored as opposed to what it
  // returned.
  CAMERA_VIDEO_PARAM Load(LITE_CONNECT_PARAM& p) {
    CAMERA_VIDEO_PARAM v;
    CAMERA_PARAM_INI all{TRUE, TRUE, TRUE, TRUE, TRUE};
    EXPECT_TRUE(IPCamLoadVideoParamFromIni(&p, &v, &all));
    return v;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CAproFakeCamera m_cam;
};

TEST_F(AproCameraTest, RequestsParametersAndRefusals) {
  LITE_CONNECT_PARAM p = Record("SNC-620/W");
  m_cam.Set("imagesource", "1");
  m_cam.Set("livequality", "Normal high");
  // Preset to 7 so that a successful read must change it and a refused one must leave it alone.
  int n = 7;
  EXPECT_TRUE(AproGetCameraParaAsInt(&p, "imagesource", n));
  EXPECT_EQ(n, 1);
  n = 7;
  EXPECT_FALSE(AproGetCameraParaAsInt(&p, "twoway", n));  // "OK" without the key
  EXPECT_EQ(n, 7);
  QvString text = "kept";
  EXPECT_TRUE(AproGetCameraParaAsString(&p, "livequality", text));
  // The value contains a space, so the text after "=" has to be taken whole and not cut at the
  // first word.
  EXPECT_EQ(std::string(text.c_str()), "Normal high");
  // The fake is strict and would not serve this made-up command, so it has to be admitted first.
  m_cam.Expect("GET /vb.htm?a=1");
  EXPECT_TRUE(AproSendCGI(&p, "a=1"));
  // Three of these replies contain "OK" and are still refusals, so finding the word is not enough
  // to call a command accepted.
  for (const char* refusal : {"OK UA", "NS OK", "OK UW", "fine"}) {
    m_cam.Reply(refusal);
    EXPECT_FALSE(AproSendCGI(&p, "a=1")) << refusal;
  }
  // The reply starts with "OK" and is 5002 bytes long, so it is its length that makes the call
  // fail.
  m_cam.Reply("OK" + std::string(5000, ' '));  // over the reply buffer
  EXPECT_FALSE(AproSendCGI(&p, "a=1"));
  // The first request on record must have gone out without credentials in its header.
  EXPECT_EQ(m_cam.LogOf("/vb.htm").at(0).raw.find("Authorization"), std::string::npos);
}

// The record starts without a model, so the name can come only from the camera's devicename
// answer.
TEST_F(AproCameraTest, DetectionTakesTheDeviceName) {
  m_cam.Set("devicename", "SNC-6201M");
  LITE_CONNECT_PARAM p = Record("");
  BOOL failed = TRUE;
  ASSERT_TRUE(AproAutoDetectModule(&p, failed));
  EXPECT_STREQ(p.ModelName, "SNC-6201M");
  EXPECT_EQ(p.Brand, LITE_BRAND_SANTEC);
  EXPECT_EQ(p.Protocol, LITE_PROTOCOL_HTTP);
  // A 40-character name is refused, and the record keeps the model it had rather than a shortened
  // name.
  m_cam.Set("devicename", std::string(40, 'N'));
  LITE_CONNECT_PARAM q = Record("SNC-620/W");
  EXPECT_FALSE(AproAutoDetectModule(&q, failed));
  EXPECT_STREQ(q.ModelName, "SNC-620/W");
  // Once stopped, the fake answers nothing, so this is a failed connection and not a refused name.
  m_cam.Stop();
  EXPECT_FALSE(AproAutoDetectModule(&q, failed));
  EXPECT_TRUE(failed);
}

// The saved H.264 is not kept for this model: with the camera in mode 1 the reader settles on
// MPEG-4, replaces the saved resolution "1" by "2" and stores the corrected format.
TEST_F(AproCameraTest, D1ReaderTakesMpeg4ForASavedH264AndRoundsTheBitRate) {
  LITE_CONNECT_PARAM p = Record("SNC-620/W");
  Save(p, COMPRESS_H264, "1", "0", "2000", TRUE);
  for (auto kv : std::vector<std::pair<const char*, const char*>>{{"imagesource", "0"},
                                                                  {"videocodecmode", "1"},
                                                                  {"jpegframerate", "3"},
                                                                  {"livequality", "2"},
                                                                  {"mpeg4cvalue", "2200"},
                                                                  {"mpeg4framerate", "1"},
                                                                  {"supportaudio", "1"},
                                                                  {"twoway", "3"}})
    m_cam.Set(kv.first, kv.second);
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(AproGetVideoParam(&p, &v));
  EXPECT_EQ(v.VideoFormatValue, COMPRESS_MPEG4);
  EXPECT_EQ(v.VideoFormatList, 3u);
  EXPECT_EQ(std::string(v.ResolutionValue.c_str()), "2");
  // 2200 is not a listed rate; 2000 is nearer than 2500.
  EXPECT_EQ(std::string(v.QualityValue.c_str()), "2000");
  EXPECT_EQ(std::string(v.ResolutionNameList.c_str()), "352x240(no 2nd stream);720x240(no 2nd stream);720x480");
  EXPECT_FALSE(v.bEnableAudio);           // twoway 3 leaves the reset value
  EXPECT_TRUE(m_cam.Commands().empty());  // mode 1 and the JPEG sub-stream already fit
  // The correction must reach the saved settings too, or the next load would bring H.264 back.
  EXPECT_EQ(Load(p).VideoFormatValue, COMPRESS_MPEG4);
  // A JPEG sub-stream at other values is set once, then waited for.
  m_cam.Set("jpegframerate", "1");
  CAMERA_VIDEO_PARAM again;
  ASSERT_TRUE(AproGetVideoParam(&p, &again));
  // Quality and rate go out together even though only the rate differs. The fake records commands
  // without applying them, so jpegframerate stays at "1" during the wait; the read must still
  // succeed and must not repeat the order.
  EXPECT_EQ(m_cam.Commands(), (std::vector<std::string>{"quality=2&jpegframerate=3"}));
}

// The saved H.264 and resolution "1" win over the camera's mode here: the reader orders the camera
// to fit them instead of adopting what it reports.
TEST_F(AproCameraTest, Mega3ReaderForcesTheModeAndFillsPerResolutionRates) {
  LITE_CONNECT_PARAM p = Record("SNC-3903M");
  p.Protocol = LITE_PROTOCOL_TCP;
  Save(p, COMPRESS_H264, "1", "0", "4000", FALSE);
  for (auto kv : std::vector<std::pair<const char*, const char*>>{{"imagesource", "0"},
                                                                  {"videocodecmode", "0"},
                                                                  {"videocodecres", "0"},
                                                                  {"mpeg4cvalue", "9000"},
                                                                  {"mpeg4framerate", "2"},
                                                                  {"supportaudio", "0"},
                                                                  {"twoway", "0"}})
    m_cam.Set(kv.first, kv.second);
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(AproGetVideoParam(&p, &v));
  EXPECT_EQ(v.VideoFormatValue, COMPRESS_H264);
  EXPECT_EQ(std::string(v.ResolutionValue.c_str()), "1");
  // Rates depend on the resolution on this series, so the common list stays empty and the extended
  // one is filled.
  EXPECT_TRUE(v.FramerateNameList.empty());
  // ASSERT, because the next line indexes the second entry.
  ASSERT_EQ(v.FramerateNameListExt.size(), 2u);
  EXPECT_EQ(std::string(v.FramerateNameListExt[1].first.c_str()), "xdefx");
  EXPECT_EQ(std::string(v.QualityValue.c_str()), "9000");  // never rounded on this series
  // Audio was saved as off, so TRUE comes from the camera's twoway value 0. The D1 test shows that
  // 3 does not switch it on.
  EXPECT_TRUE(v.bEnableAudio);
  // The codec order has to come first, then the one for the JPEG sub-stream. The second is sent
  // because the store holds neither livequality nor jpegframerate, so those reads find no value.
  EXPECT_EQ(m_cam.Commands(),
            (std::vector<std::string>{"codecnumber=1&codecmenu=0&resmenu=0", "quality=2&jpegframerate=3"}));
}

// The 1.3-megapixel reader's resolution for every codec mode and
// resolution code of its MPEG-4 and H.264 tables (the family's published
// tables typed in); "keep" rows keep a saved 0 and give 1 otherwise.
TEST_F(AproCameraTest, Mega13ResolutionFollowsTheCodecModeTables) {
  CamTimings quick = camkittest::ShortTimings();
  // The fake never applies an order, so waiting for a new mode would only add its full delay to
  // each case. This override lies inside the fixture's own and ends before it.
  quick.codecModeMs = quick.codecModeShortMs = quick.subStreamOrderMs = quick.probeGapMs = 0;
  CCamTimingOverride noWaits(quick);
  const eCompressType M = COMPRESS_MPEG4, H = COMPRESS_H264;
  // Each row pairs the saved format and resolution with the mode and code the camera reports. For
  // example, saved MPEG-4 at "2" with mode 1 and code 2 must read as "3".
  const struct {
    eCompressType saved;
    const char* savedRes;
    int mode, code;
    const char* res;  // nullptr: the read fails
  } cases[] = {
      // MPEG-4
      {M, "2", 2, 0, "1"},
      {M, "2", 3, 4, "1"},
      {M, "2", 8, 2, "1"},
      {M, "2", 1, 0, "1"},
      {M, "2", 1, 2, "3"},
      {M, "2", 4, 1, "3"},
      {M, "2", 4, 2, "5"},
      {M, "2", 4, 0, "1"},
      {M, "2", 4, 3, nullptr},
      {M, "2", 6, 1, "3"},
      {M, "2", 6, 2, "5"},
      {M, "0", 6, 0, "0"},
      {M, "2", 6, 0, "1"},
      {M, "2", 7, 0, "3"},
      {M, "2", 7, 1, "5"},
      {M, "2", 7, 2, nullptr},
      {M, "0", 9, 3, "0"},
      {M, "2", 9, 3, "1"},
      // H.264
      {H, "2", 0, 2, "3"},
      {H, "2", 2, 0, "1"},
      {H, "2", 4, 0, "1"},
      {H, "2", 9, 3, "1"},
      {H, "2", 3, 1, "3"},
      {H, "2", 3, 2, "5"},
      {H, "2", 3, 0, "1"},
      {H, "2", 3, 3, nullptr},
      {H, "2", 5, 1, "3"},
      {H, "2", 5, 2, "5"},
      {H, "0", 5, 0, "0"},
      {H, "2", 5, 0, "1"},
      {H, "2", 7, 0, "3"},
      {H, "2", 7, 1, "5"},
      {H, "2", 7, 2, nullptr},
      {H, "0", 8, 0, "0"},
      {H, "2", 8, 0, "1"},
  };
  // Values for both encoders are present because the mode decides which one is read. They equal
  // the saved rate and quality, so only the resolution varies between cases.
  for (auto kv : std::vector<std::pair<const char*, const char*>>{{"imagesource", "0"},
                                                                  {"jpegframerate", "3"},
                                                                  {"livequality", "2"},
                                                                  {"mpeg4cvalue", "2000"},
                                                                  {"mpeg4framerate", "1"},
                                                                  {"mpeg42cvalue", "2000"},
                                                                  {"mpeg42framerate", "1"},
                                                                  {"supportaudio", "0"},
                                                                  {"twoway", "0"}})
    m_cam.Set(kv.first, kv.second);
  for (const auto& c : cases) {
    // The cases share one loop, so a failure needs this text to show which row it belongs to.
    SCOPED_TRACE(std::string(c.saved == M ? "MPEG-4" : "H.264") + " saved " + c.savedRes + ", mode " +
                 std::to_string(c.mode) + ", code " + std::to_string(c.code));
    LITE_CONNECT_PARAM p = Record("SNC-6201M");
    p.Protocol = LITE_PROTOCOL_TCP;
    // Saved anew in each round, since a read can rewrite the settings and would otherwise carry
    // one row's result into the next.
    Save(p, c.saved, c.savedRes, "1", "2000", FALSE);
    m_cam.Set("videocodecmode", std::to_string(c.mode));
    m_cam.Set("videocodecres", std::to_string(c.code));
    CAMERA_VIDEO_PARAM v;
    const BOOL read = AproGetVideoParam(&p, &v);
    EXPECT_EQ(read != FALSE, c.res != nullptr);
    // Both conditions are needed: a failed read leaves nothing to compare, and building a
    // std::string from a null expectation is undefined.
    if (read && c.res) {
      EXPECT_EQ(v.VideoFormatValue, c.saved);
      EXPECT_EQ(std::string(v.ResolutionValue.c_str()), c.res);
    }
  }
}

// Each row starts from known saved settings, asks for new ones and checks the single command sent,
// the quality saved and the seconds the caller is told to wait. The writer compares with the saved
// settings, so a row means little without its starting point in the loop.
TEST_F(AproCameraTest, WriterSendsOneOrderAndLeavesTheWait) {
  struct Case {
    const char* model;
    eCompressType format;
    const char *res, *rate, *quality;
    // TRUE goes out as settwoway=0 and FALSE as settwoway=2.
    BOOL audio;
    const char* sent;  // "" sends nothing
    const char* savedQuality;
    // Seconds expected in dwSleepInSec, which the writer reports and does not sleep through
    // itself.
    DWORD sleep;
  };
  // What a row changes is its difference from the saved start. The third row asks for resolution
  // "1" where "2" is saved, so it is a resolution change: quality 100 is raised to 200 and a wait
  // of 50 is reported.
  const Case kCases[] = {
      // Nothing changed.
      {"SNC-620/W", COMPRESS_MPEG4, "2", "0", "2000", FALSE, "", "2000", 0},
      // Audio alone.
      {"SNC-620/W", COMPRESS_MPEG4, "2", "0", "2000", TRUE, "settwoway=0", "2000", 0},
      // D1 resolution "1" with quality 100: 200.
      {"SNC-620/W", COMPRESS_MPEG4, "1", "0", "100", FALSE,
       "videocodecmode=3&videocodecres=0&mpeg4cvalue=200&mpeg4framerate=0&settwoway=2", "200", 50},
      // Format changes: 50 s, and 30 s on the 3-megapixel series.
      {"SNC-620/W", COMPRESS_MJPEG, "2", "0", "2000", FALSE,
       "videocodecmode=1&videocodecres=0&quality=0&jpegframerate=1&settwoway=2", "0", 50},
      {"SNC-3903M", COMPRESS_MJPEG, "2", "0", "2000", FALSE,
       "codecnumber=1&codecmenu=1&resmenu=2&quality=0&jpegframerate=1&settwoway=2", "0", 30},
      // 3-megapixel H.264 resolution change: 9000 becomes 8000.
      {"SNC-3903M", COMPRESS_H264, "2", "0", "9000", FALSE, "", "", 0},
      // Rate only at "3": 9000 unchanged, the camera probed.
      {"SNC-6201M", COMPRESS_MPEG4, "3", "1", "9000", FALSE, "mpeg4cvalue=9000&mpeg4framerate=1&settwoway=2", "9000",
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sent);
    LITE_CONNECT_PARAM p = Record(c.model);
    // The starting point decides what counts as changed. "SNC-6201M" starts at "3" with rate "0",
    // so asking for rate "1" changes the rate alone; the H.264 row starts at "1" and asks for "2".
    if (std::string(c.model) == "SNC-6201M") Save(p, COMPRESS_MPEG4, "3", "0", "9000", FALSE);
    else if (c.format == COMPRESS_H264) Save(p, COMPRESS_H264, "1", "0", "9000", FALSE);
    else Save(p, COMPRESS_MPEG4, "2", "0", "2000", FALSE);
    // Commands and log are cleared together, because the probe check at the end of the loop
    // compares their counts for this row alone.
    m_cam.ClearCommands();
    m_cam.ClearLog();
    m_cam.Set("imagesource", "0");
    // These are the sub-stream values the reader test shows as already fitting, so a probe has no
    // reason to add an order of its own.
    m_cam.Set("jpegframerate", "3");
    m_cam.Set("livequality", "2");
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = c.format;
    v.ResolutionValue = c.res;
    v.FramerateValue = c.rate;
    v.QualityValue = c.quality;
    v.bEnableAudio = c.audio;
    // Cleared so that a row without a wait must still read 0 after the call.
    v.dwSleepInSec = 0;
    ASSERT_TRUE(AproSetVideoParam(&p, &v));
    // This row is checked apart and its sent text is empty. Without the continue, the next test
    // would take that as "sends nothing" and fail.
    if (c.format == COMPRESS_H264) {
      EXPECT_EQ(m_cam.Commands(), (std::vector<std::string>{"codecnumber=0&codecmenu=0&resmenu=3&mpeg4cvalue=8000"
                                                            "&mpeg4framerate=0&settwoway=2"}));
      // The quality is saved as it was sent, 8000, and not as the 9000 that was asked for.
      EXPECT_EQ(std::string(Load(p).QualityValue.c_str()), "8000");
      continue;
    }
    if (*c.sent == '\0') {
      EXPECT_TRUE(m_cam.Commands().empty());
    } else {
      // Comparing the whole list also proves that there was one command, not several partial ones.
      EXPECT_EQ(m_cam.Commands(), (std::vector<std::string>{c.sent}));
      // What is saved can differ from the request: the MJPEG rows ask for 2000 and store "0",
      // matching the quality=0 they send.
      EXPECT_EQ(std::string(Load(p).QualityValue.c_str()), c.savedQuality);
    }
    EXPECT_EQ(v.dwSleepInSec, c.sleep);
    // Only a change that keeps format and resolution probes the camera.
    const bool probed = m_cam.CountOf("/vb.htm") > m_cam.Commands().size();
    // Each command is itself one "/vb.htm" request, so a higher count means that values were read
    // as well. The audio row has wait 0 and a command, so it must probe; a format change has one
    // request for one command and must not; the unchanged row has neither.
    EXPECT_EQ(probed, c.sleep == 0 && *c.sent != '\0');
  }
}

}  // namespace
}  // namespace aprotest
