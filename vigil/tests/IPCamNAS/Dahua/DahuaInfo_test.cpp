// The Dahua model table, the registry answers, the key reader, resolution
// names, the bit-rate list, model detection and the encoder settings over
// the fake camera, and the family's dormancy.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/Dahua/DahuaFake.h"
#include "IPCamNAS/Dahua/DahuaIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "daemon/IPCamInfoFamily.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace dahuatest {
namespace {

// Checks the Dahua helper functions in two ways: the DahuaModels, DahuaText and DahuaBitRate tests
// call them on plain values, while the DahuaCameraTest tests run them against an HTTP fake camera.
// There a test fills the fake's key store, calls a read, write or detect function, then compares
// the returned parameters and the logged requests. Accepted writes go into the same store, so
// later steps of a test see what earlier ones wrote. A resolution saved in the ini file is a
// second piece of state: for the HF3211 it decides which encoder stream is used.
TEST(DahuaModels, LookupsByPrefixAndExactNames) {
  int di = -1, dout = -1;
  EXPECT_TRUE(DahuaGetIOInfo("HF3", di, dout));  // the first row, "HF3300"
  // Both counts are packed into one number, inputs as tens and outputs as units: 11 is one input
  // and one output, 21 two inputs and one output.
  EXPECT_EQ(di * 10 + dout, 11);
  EXPECT_TRUE(DahuaGetIOInfo("HF3211", di, dout));
  EXPECT_EQ(di * 10 + dout, 21);
  // A name longer than its row, an overlong name and an empty one must all be refused. The empty
  // name needs care in a prefix lookup, since it is a prefix of every row and would otherwise
  // match the first.
  for (const std::string& bad : {std::string("HF3211X"), std::string(31, 'H'), std::string()}) {
    di = dout = -1;
    EXPECT_FALSE(DahuaGetIOInfo(bad.c_str(), di, dout)) << bad;
    EXPECT_EQ(di, -1);
    EXPECT_EQ(DahuaGetCamNumInfo(bad.c_str()), -1);
    EXPECT_EQ(DahuaSupportedProtocols(bad.c_str()), -1);
    EXPECT_EQ(DahuaGetDefaultProtocol(bad.c_str()), LITE_PROTOCOL_NONE);
    EXPECT_FALSE(DahuaIsSupportMD(bad.c_str()));
  }
  EXPECT_EQ(DahuaGetCamNumInfo("HDBW"), 1);
  EXPECT_TRUE(DahuaIsSupportMD("HDB"));
  EXPECT_EQ(DahuaSupportedProtocols("HF3110"), 3);
  EXPECT_EQ(DahuaGetDefaultProtocol("HF"), LITE_PROTOCOL_TCP);
  EXPECT_FALSE(DahuaIsProtocolEnabled(LITE_PROTOCOL_HTTP, "HF3300"));
  EXPECT_EQ(DahuaCheckManufacturer(LITE_BRAND_DAHUA, "HF3300"), LITE_MANUFACTORER_DAHUA);
  // Unlike the lookups above, this one wants the whole model name, so "HF3" is refused here
  // although DahuaGetIOInfo takes it. The brand has to fit as well.
  EXPECT_EQ(DahuaCheckManufacturer(LITE_BRAND_DAHUA, "HF3"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(DahuaCheckManufacturer(LITE_BRAND_TOLMO, "HF3300"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(sm_DahuaModelParam[0].PTZCaps, 0x7Du);
  EXPECT_EQ(sm_DahuaModelParam[4].MaxHeight, 1080);

  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("HF3211", 80, LITE_MANUFACTORER_DAHUA);
  EXPECT_EQ(DahuaIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_CAMERA);
  EXPECT_EQ(DahuaIsSupportDualStreaming(nullptr), kDUAL_STREAM_SUPPORT_NONE);
  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(DahuaGetSubStreamParam(&p, &sub));
  EXPECT_STREQ(sub.sFrameRateRangeLow, "5");
  EXPECT_STREQ(sub.sFrameRateRangeMin, "2");
  EXPECT_STREQ(sub.sResolutionRangeMin, "CIF");
  // "HF32" is only a prefix of "HF3211". That costs the record its dual streaming, yet
  // DahuaGetSubStreamParam still succeeds and now fills in ranges such as "0.1~5" instead of
  // single values.
  strcpy(p.ModelName, "HF32");
  EXPECT_EQ(DahuaIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_NONE);
  ASSERT_TRUE(DahuaGetSubStreamParam(&p, &sub));
  EXPECT_STREQ(sub.sFrameRateRangeMin, "0.1~5");
  EXPECT_STREQ(sub.sResolutionRangeLow, "D1~1080P");

  // Port 80 and the values that are no port, 0 and -1, give the bare host; another port is
  // appended together with a closing slash. Each URL starts as "old", so a call that left it alone
  // would show.
  struct UrlCase {
    long port;
    const char* url;
  } urls[] = {
      {80, "http://10.0.0.9"}, {0, "http://10.0.0.9"}, {-1, "http://10.0.0.9"}, {8080, "http://10.0.0.9:8080/"}};
  for (const UrlCase& u : urls) {
    // A prefix is enough for the web address, whereas "X1" below matches no row and leaves the
    // caller's string as it was.
    LITE_CONNECT_PARAM q = camkittest::LoopbackCamera("HF3", u.port, LITE_MANUFACTORER_DAHUA);
    strcpy(q.HostIP, "10.0.0.9");  // no brand check: the Tolmo brand passes
    QvString url("old");
    EXPECT_TRUE(DahuaGetWebInterfaceUrl(&q, url, nullptr));
    EXPECT_EQ(url, u.url);
  }
  LITE_CONNECT_PARAM q = camkittest::LoopbackCamera("X1", 80, LITE_MANUFACTORER_DAHUA);
  QvString url("old");
  EXPECT_FALSE(DahuaGetWebInterfaceUrl(&q, url, nullptr));
  EXPECT_EQ(url, "old");
}

// Pins the table's contents and order. A row added, removed or moved there has to be changed here
// too.
TEST(DahuaModels, EveryRowAnswersByItsWholeName) {
  // In the table's order, which the driver's model index follows.
  struct Row {
    const char* name;
    int di, width, height;
  } const rows[] = {{"HF3300", 1, 2048, 1536},
                    {"HF3110", 1, 1280, 960},
                    {"HDB3300", 2, 2048, 1536},
                    {"HDBW3300", 2, 2048, 1536},
                    {"HF3211", 2, 1920, 1080}};
  // Has to be an ASSERT: the loop runs to the table's own count but indexes rows, so with a longer
  // table it would read past the end of rows.
  ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), static_cast<size_t>(sm_DahuaModelCount));
  for (int i = 0; i < sm_DahuaModelCount; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(sm_DahuaModelParam[i].Name, r.name);
    EXPECT_EQ(DahuaCheckManufacturer(LITE_BRAND_DAHUA, r.name), LITE_MANUFACTORER_DAHUA);
    int di = -1, dout = -1;
    EXPECT_TRUE(DahuaGetIOInfo(r.name, di, dout));
    // The Row struct has no output count because every model has one output; the added 1 stands
    // for it. An HDB3300 with two inputs gives 21.
    EXPECT_EQ(di * 10 + dout, r.di * 10 + 1);
    // Width and height become one number, 2048x1536 giving 20481536. The factor keeps them apart
    // as long as heights stay under 10000.
    EXPECT_EQ(sm_DahuaModelParam[i].MaxWidth * 10000 + sm_DahuaModelParam[i].MaxHeight, r.width * 10000 + r.height);
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(r.name, 80, LITE_MANUFACTORER_DAHUA);
    EXPECT_EQ(DahuaIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_CAMERA);
  }
}

TEST(DahuaModels, PredicatesAndFrameRateCeilings) {
  QvString res("none");
  // For a model that needs no check the resolution argument is not written, which the preset
  // "none" proves; the HF3211 overwrites it with "D1".
  EXPECT_FALSE(DahuaNeedMultiStreamCheck("HF3300", &res));
  EXPECT_EQ(res, "none");
  EXPECT_TRUE(DahuaNeedMultiStreamCheck("HF3211", &res));
  EXPECT_EQ(res, "D1");
  EXPECT_TRUE(DahuaNeedCountBitrateModels("HF3211"));
  EXPECT_FALSE(DahuaNeedCountBitrateModels("HF32"));
  EXPECT_TRUE(DahuaNeedShutdownCamera("HF3211"));
  // maxRes is the ceiling at the model's largest size, max the one for other sizes. Only the exact
  // text "PAL" lowers the rates to 25: the HF3211 gets 25 and 25 under "PAL" but 30 and 30 under
  // "pal", and an empty standard counts like NTSC.
  struct Case {
    const char* model;
    const char* standard;
    int maxRes, max;
  } cases[] = {{"HF3110", "NTSC", 12, 30}, {"HF3300", "PAL", 15, 25}, {"HDB3300", "NTSC", 15, 30},
               {"HDBW3300", "", 15, 30},   {"HF3211", "PAL", 25, 25}, {"HF3211", "pal", 30, 30}};
  for (const Case& c : cases) {
    int maxRes = 0, max = 0;
    ASSERT_TRUE(DahuaGetMaxResolutionFPS_MaxFPS(c.model, &maxRes, &max, c.standard)) << c.model;
    EXPECT_EQ(maxRes * 100 + max, c.maxRes * 100 + c.max) << c.model << " " << c.standard;
  }
  // Neither a mere prefix nor a null output is accepted, and a refused call writes nothing: both
  // values stay 7, read back as 77.
  int maxRes = 7, max = 7;
  EXPECT_FALSE(DahuaGetMaxResolutionFPS_MaxFPS("HF3", &maxRes, &max, "PAL"));
  EXPECT_FALSE(DahuaGetMaxResolutionFPS_MaxFPS("HF3110", nullptr, &max, "PAL"));
  EXPECT_EQ(maxRes * 10 + max, 77);
}

TEST(DahuaText, KeyReaderTakesTheFirstOccurrence) {
  const char* text =
      "table.Encode[0].MainFormat[0].Video.BitRateControl=CBR\r\ntable.Encode[0].MainFormat[0].Video.BitRate=4096\r\n"
      "deviceType = IPC-HF3300 x\r\nresult=3";
  // The reader does not search on after a bad first hit. "Video.BitRate" is met inside
  // "Video.BitRateControl", where 'C' follows instead of '=', so the lookup fails although a
  // proper BitRate line comes next. An empty value, as for deviceType, still counts as found.
  struct Case {
    const char* key;
    bool found;
    const char* value;
  } cases[] = {
      {"Video.BitRateControl", true, "CBR"},
      {"Video.BitRate", false, "untouched"},  // found first inside BitRateControl
      {"deviceType", true, ""},               // a blank after '=' ends the value
      {"result", true, "3"},                  // the end of the text ends it
      {"Video", false, "untouched"},          // '.' follows, not '='
      {"missing", false, "untouched"},
  };
  for (const Case& c : cases) {
    // The preset text tells a key that was not found, which leaves the buffer alone, from one
    // found with an empty value, which clears it.
    char out[16] = "untouched";
    EXPECT_EQ(DahuaGetOptionsAsString(text, c.key, out, sizeof(out)) != FALSE, c.found) << c.key;
    EXPECT_STREQ(out, c.value) << c.key;
  }
  // Blanks and line ends may stand before the '='; a value too long for
  // its field is not taken.
  char out[4] = "abc";
  EXPECT_TRUE(DahuaGetOptionsAsString("key \r\n=ok", "key", out, sizeof(out)));
  EXPECT_STREQ(out, "ok");
  // "toolong" needs eight bytes with its terminator and the field has four. The "ok" of the call
  // before must survive, so not even a shortened value is written.
  EXPECT_FALSE(DahuaGetOptionsAsString("key=toolong", "key", out, sizeof(out)));
  EXPECT_STREQ(out, "ok");
}

TEST(DahuaText, ResolutionNamesAndSizes) {
  // The standard is compared with case: D1 is 704x576 under "PAL" but 704x480 under "pal". Names
  // the function does not know, such as "1080P" or the lower-case "d1", come back unchanged.
  struct Case {
    const char* name;
    const char* standard;
    const char* size;
  } cases[] = {{"D1", "PAL", "704x576"},  {"960H", "PAL", "960x576"},   {"QCIF", "PAL", "176x144"},
               {"D1", "pal", "704x480"},  {"D1", "NTSC", "704x480"},    {"CIF", "", "352x240"},
               {"VGA", "PAL", "640x480"}, {"1080", "PAL", "1920x1080"}, {"1080P", "PAL", "1080P"},
               {"d1", "NTSC", "d1"}};
  for (const Case& c : cases) EXPECT_EQ(DahuaConvertResNameToResSize(c.name, c.standard), c.size) << c.name;
  // Sizes without an 'x' are read no further than their end.
  struct SizeCase {
    // Width is the number at the start, height the one after the 'x'; a missing number reads as 0.
    // The strings of 5000 nines check that digits beyond the range of int stop at INT_MAX instead
    // of overflowing.
    std::string text;
    int width, height;
  } sizes[] = {{"704x480", 704, 480},
               {"1080P", 1080, 0},
               {"", 0, 0},
               {"x", 0, 0},
               {std::string(5000, '9'), INT_MAX, 0},
               {"9x" + std::string(5000, '9'), 9, INT_MAX}};
  for (const SizeCase& s : sizes) {
    EXPECT_EQ(DahuaGetResolutionWidth(s.text), s.width) << s.text.substr(0, 10);
    EXPECT_EQ(DahuaGetResolutionHeight(s.text), s.height) << s.text.substr(0, 10);
  }
}

TEST(DahuaBitRate, ListsEndAndChooseTheNearestEntry) {
  // The list runs from max down in steps of a fifth of the span, rounded down, and ends on min
  // itself. For 56 to 8192 the step is 8136 / 5 = 1627, giving 6565, 4938, 3311 and 1684; the next
  // would be 57, but 56 is listed. In the last case the span of 4000000000 does not fit a 32-bit
  // int, so it has to be computed in a wider type.
  struct Case {
    int min, max;
    std::vector<int> list;
  } cases[] = {
      {56, 8192, {8192, 6565, 4938, 3311, 1684, 56}},
      {0, 1024, {1024, 820, 616, 412, 208, 0}},
      {0, 3, {3, 0}},  // span under five: no step
      {7, 7, {7}},
      {100, 50, {50, 100}},  // a camera that lists them the wrong way round
      {-2000000000, 2000000000, {2000000000, 1200000000, 400000000, -400000000, -1200000000, -2000000000}},
  };
  for (const Case& c : cases) EXPECT_EQ(DahuaBitRateList(c.min, c.max), c.list) << c.min << ".." << c.max;
  const std::vector<int> list = DahuaBitRateList(56, 8192);
  // 5751 and 5752 stand on either side of the middle between 4938 and 6565: 5751 is 813 from the
  // lower and 814 from the higher entry, 5752 the reverse. Rates outside the range go to the
  // nearest end.
  struct Choice {
    int current, chosen;
  } choices[] = {{5000, 4938}, {4938, 4938}, {9000, 8192}, {10, 56}, {5751, 4938}, {5752, 6565}};
  for (const Choice& c : choices) EXPECT_EQ(DahuaChooseBitRate(list, 56, 8192, c.current), c.chosen) << c.current;
  // At equal distance the higher entry.
  EXPECT_EQ(DahuaChooseBitRate({300, 200, 100}, 100, 300, 150), 200);
}

// Members are destroyed in reverse order, so the fake camera stops serving before the timing
// override and the test root go away.
class DahuaCameraTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_DAHUA, LITE_PROTOCOL_TCP);
    // LoopbackCamera fills in the Tolmo brand, so a Dahua record needs its own set here.
    p.Brand = LITE_BRAND_DAHUA;
    return p;
  }
  // An NTSC camera whose main stream sends H.264 at 704x480 under CBR.
  void Camera(const std::string& control = "CBR", const std::string& rate = "5000") {
    // These options give the list 8192, 6565, 4938, 3311, 1684, 56. The default rate of 5000 is
    // deliberately not on it, so a read under CBR has something to correct; tests that want no
    // such write pass a listed rate.
    m_cam.Line("caps[0].MainFormat[0].Video.BitRateOptions", "56,8192");
    m_cam.Line("caps[0].MainFormat[0].Video.CompressionTypes", "MJPG,H.264");
    m_cam.Line("caps[0].MainFormat[0].Video.FPSMax", "30");
    m_cam.Line("caps[0].MainFormat[0].Video.ResolutionTypes", "D1,CIF,QCIF");
    // The extra stream differs from the main one in each capability, so a test can tell from the
    // result which stream was read.
    m_cam.Line("caps[0].ExtraFormat[0].Video.BitRateOptions", "20,1024");
    m_cam.Line("caps[0].ExtraFormat[0].Video.CompressionTypes", "MJPG");
    m_cam.Line("caps[0].ExtraFormat[0].Video.FPSMax", "25");
    m_cam.Line("caps[0].ExtraFormat[0].Video.ResolutionTypes", "QCIF,D1");
    m_cam.Line("table.VideoStandard", "NTSC");
    // The fake answers lines in the order they were first stored. BitRate stands ahead of
    // BitRateControl so that a reader taking the first occurrence, like DahuaGetOptionsAsString,
    // meets the right line.
    m_cam.EncodeStream("Main", {{"AudioEnable", "true"},
                                {"Video.BitRate", rate},
                                {"Video.BitRateControl", control},
                                {"Video.Compression", "H.264"},
                                {"Video.FPS", "25"},
                                {"Video.Height", "480"},
                                {"Video.Quality", "4"},
                                {"Video.Width", "704"},
                                {"VideoEnable", "true"}});
    m_cam.EncodeStream("Extra", {{"AudioEnable", "false"},
                                 {"Video.BitRate", "1024"},
                                 {"Video.BitRateControl", "CBR"},
                                 {"Video.Compression", "MJPG"},
                                 {"Video.FPS", "5"},
                                 {"Video.Height", "480"},
                                 {"Video.Quality", "4"},
                                 {"Video.Width", "704"},
                                 {"VideoEnable", "false"}});
  }
  // Puts a resolution into the ini file without touching the camera; only the resolution flag is
  // set, so nothing else is asked to be saved. ASSERT_TRUE requires a void function and on failure
  // leaves just this helper.
  void SaveResolution(const LITE_CONNECT_PARAM& p, const char* size) {
    CAMERA_VIDEO_PARAM v;
    v.ResolutionValue = size;
    CAMERA_PARAM_INI wanted{};
    wanted.ResolutionInIni = TRUE;
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &wanted));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CDahuaFakeCamera m_cam;
};

TEST_F(DahuaCameraTest, DetectsByDeviceType) {
  // The device type is searched for model names anywhere in its text, and "F728WP" is a second
  // name for the HF3211. The combined types fix the order of the search, which matters when a text
  // holds two names.
  struct Case {
    const char* type;
    const char* model;  // null: not detected
  } cases[] = {{"IPC-HF3300", "HF3300"},     {"IPC-F728WP", "HF3211"},
               {"F728WP-HF3300", "HF3300"},   // row 0 is tried before the other name
               {"F728WP-HF3110", "HF3211"},   // which is tried before rows 1 to 4
               {"IPC-HDBW3300", "HDBW3300"},  // holds no "HDB3300"
               {"IPC-HFW4300", nullptr}};
  for (const Case& c : cases) {
    m_cam.Line("deviceType", c.type);
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
    BOOL socketFailed = TRUE;
    EXPECT_EQ(DahuaAutoDetectModule(&p, socketFailed) != FALSE, c.model != nullptr) << c.type;
    if (c.model == nullptr) {
      EXPECT_STREQ(p.ModelName, "");
      // A camera that is not recognised leaves the record as it was, with the brand LoopbackCamera
      // gave it.
      EXPECT_EQ(p.Brand, LITE_BRAND_TOLMO);
      continue;
    }
    EXPECT_STREQ(p.ModelName, c.model) << c.type;
    EXPECT_EQ(p.Brand, LITE_BRAND_DAHUA);
    EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_DAHUA);
  }
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/magicBox.cgi").at(0).target, "/cgi-bin/magicBox.cgi?action=getDeviceType");
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/magicBox.cgi").at(0).Header("Authorization"),
            "Basic " + camkittest::Base64("admin:secret"));

  // The port is read while the camera still runs, so the record points to where it was.
  // socketFailed starts FALSE here to show that detection sets it when the camera cannot be
  // reached, as distinct from an unknown type.
  const int port = m_cam.Port();
  m_cam.Stop();
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", port, LITE_MANUFACTORER_NONE);
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(DahuaAutoDetectModule(&p, socketFailed));
  EXPECT_TRUE(socketFailed);
}

TEST_F(DahuaCameraTest, ReadsListsAndBringsTheBitRateOntoTheList) {
  Camera();
  LITE_CONNECT_PARAM p = Record("HF3300");
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(DahuaGetVideoParam(&p, &v));
  EXPECT_EQ(v.VideoFormatList, (1u << COMPRESS_MJPEG) | (1u << COMPRESS_H264));
  EXPECT_EQ(v.VideoFormatValue, COMPRESS_H264);
  EXPECT_EQ(v.ResolutionNameList, "D1;CIF;QCIF");
  EXPECT_EQ(v.ResolutionValueList, "704x480;352x240;176x120");
  EXPECT_EQ(v.ResolutionValue, "704x480");
  EXPECT_EQ(v.FramerateValue, "25");
  // There is one list for the largest size, 704x480, which stops at the HF3300's ceiling of 15,
  // and one under "xdefx" that starts at 30.
  ASSERT_EQ(v.FramerateNameListExt.size(), 2u);
  EXPECT_EQ(v.FramerateNameListExt[0].first, "704x480");
  EXPECT_EQ(v.FramerateNameListExt[0].second, "15;14;13;12;11;10;9;8;7;6;5;4;3;2;1");
  EXPECT_EQ(v.FramerateValueListExt[1].first, "xdefx");
  EXPECT_EQ(v.FramerateValueListExt[1].second.substr(0, 6), "30;29;");
  EXPECT_TRUE(v.bFramerateExt);
  EXPECT_EQ(v.QualityNameList, "8192;6565;4938;3311;1684;56");
  EXPECT_EQ(v.QualityValue, "4938");
  EXPECT_TRUE(v.bHasAudio);
  EXPECT_TRUE(v.bEnableAudio);
  // Reading also writes: 5000 is not on the list, so its nearest entry, 4938, is sent to the
  // camera and reported. The leading '&' is there because Writes() cuts off just
  // "action=setConfig".
  EXPECT_EQ(m_cam.Writes(), std::vector<std::string>{"&Encode[0].MainFormat[0].Video.BitRate=4938"});
  EXPECT_EQ(m_cam.Queries("/cgi-bin/configManager.cgi").at(0), "action=getConfig&name=VideoStandard");

  // On the list already: nothing written.
  m_cam.ClearLog();
  // The fake stored the 4938 written by the first read, so this one finds a listed rate.
  CAMERA_VIDEO_PARAM again;
  ASSERT_TRUE(DahuaGetVideoParam(&p, &again));
  EXPECT_EQ(again.QualityValue, "4938");
  EXPECT_TRUE(m_cam.Writes().empty());

  // Without the audio key the camera has no audio.
  m_cam.Drop("table.Encode[0].MainFormat[0].AudioEnable");
  CAMERA_VIDEO_PARAM silent;
  ASSERT_TRUE(DahuaGetVideoParam(&p, &silent));
  EXPECT_FALSE(silent.bHasAudio);
  EXPECT_FALSE(silent.bEnableAudio);
}

TEST_F(DahuaCameraTest, QualityFollowsTheRateControl) {
  // VBR H.264: the six levels; MJPEG under VBR: bit rates all the same.
  Camera("VBR", "1684");
  LITE_CONNECT_PARAM p = Record("HF3110");
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(DahuaGetVideoParam(&p, &v));
  EXPECT_EQ(v.QualityNameList, "Highest;Higher;High;Low;Lower;Lowest");
  EXPECT_EQ(v.QualityValueList, "6;5;4;3;2;1");
  // This is the stream's Video.Quality level; the bit rate of 1684 is not used for H.264 under
  // VBR.
  EXPECT_EQ(v.QualityValue, "4");
  EXPECT_EQ(v.FramerateNameListExt.at(0).second.substr(0, 3), "12;");  // HF3110's ceiling

  // Only the compression changes; the rate control in the store is still VBR. The reported quality
  // switches from the level 4 to the bit rate 1684, which is on the list and so needs no write.
  m_cam.EncodeStream("Main", {{"Video.Compression", "MJPG"}});
  CAMERA_VIDEO_PARAM j;
  ASSERT_TRUE(DahuaGetVideoParam(&p, &j));
  EXPECT_EQ(j.VideoFormatValue, COMPRESS_MJPEG);
  EXPECT_EQ(j.QualityValueList, "8192;6565;4938;3311;1684;56");
  EXPECT_EQ(j.QualityValue, "1684");
  EXPECT_TRUE(m_cam.Writes().empty());

  // Bit-rate options with a span under five still give a list that ends.
  m_cam.Line("caps[0].MainFormat[0].Video.BitRateOptions", "1684,1686");
  CAMERA_VIDEO_PARAM narrow;
  ASSERT_TRUE(DahuaGetVideoParam(&p, &narrow));
  EXPECT_EQ(narrow.QualityValueList, "1686;1684");
}

TEST_F(DahuaCameraTest, ReadFailsWithoutItsPages) {
  Camera();
  LITE_CONNECT_PARAM p = Record("HF3300");
  // Each page fails alone, because the fault is cleared before the next turn; this shows that the
  // read needs both.
  for (const char* path : {"/cgi-bin/encode.cgi", "/cgi-bin/configManager.cgi"}) {
    camkittest::FakeFault notFound;
    notFound.statusLine = "HTTP/1.0 404 Not Found";
    m_cam.SetFault(path, notFound);
    CAMERA_VIDEO_PARAM v;
    EXPECT_FALSE(DahuaGetVideoParam(&p, &v)) << path;
    m_cam.ClearFault(path);
  }
  // The stored rate of 5000 is off the list, so a read that went on after a missing page would
  // have shown up here as a write.
  EXPECT_TRUE(m_cam.Writes().empty());
}

TEST_F(DahuaCameraTest, Hf3211SavedAtD1UsesTheExtraStream) {
  Camera();
  LITE_CONNECT_PARAM p = Record("HF3211");
  // 704x480 is D1 under the camera's NTSC standard, the one saved size that sends an HF3211 to its
  // extra stream.
  SaveResolution(p, "704x480");
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(DahuaGetVideoParam(&p, &v));
  EXPECT_EQ(v.VideoFormatValue, COMPRESS_MJPEG);
  EXPECT_EQ(v.VideoFormatList, 1u << COMPRESS_MJPEG);
  // The extra stream's last size joins the main stream's.
  EXPECT_EQ(v.ResolutionNameList, "D1;CIF;QCIF;D1");
  EXPECT_EQ(v.ResolutionValueList, "704x480;352x240;176x120;704x480");
  // 1024 is the top entry of the extra stream's own list, so nothing is corrected. The main
  // stream's unlisted 5000 is left alone too, as that stream's rate is not in use.
  EXPECT_EQ(v.QualityValue, "1024");
  EXPECT_FALSE(v.bEnableAudio);
  EXPECT_TRUE(m_cam.Writes().empty());

  // Another saved size, or another model, reads the main stream.
  SaveResolution(p, "352x240");
  CAMERA_VIDEO_PARAM m;
  ASSERT_TRUE(DahuaGetVideoParam(&p, &m));
  EXPECT_EQ(m.VideoFormatValue, COMPRESS_H264);
  // The choice of stream changes the values but not the sizes offered: the extra stream's D1 is
  // still joined on.
  EXPECT_EQ(m.ResolutionNameList, "D1;CIF;QCIF;D1");
}

TEST_F(DahuaCameraTest, WritesChangesInTwoRequestsByFrameRate) {
  Camera("CBR", "4938");
  LITE_CONNECT_PARAM p = Record("HF3300");
  // Raises every change flag, so it is up to DahuaSetVideoParam to compare with the camera and
  // drop what is already so.
  auto wish = [](const char* fps) {
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = COMPRESS_H264;
    v.ResolutionValue = "352x240";
    v.FramerateValue = fps;
    v.QualityValue = "2048";
    v.bEnableAudio = TRUE;
    v.bHasAudio = TRUE;
    v.bFormatChanged = v.bResolutionChanged = v.bFramerateChanged = v.bQualityChanged = v.bAudioChanged = TRUE;
    return v;
  };
  // At most the ceiling at the largest size (15): rate first, sizes after.
  CAMERA_VIDEO_PARAM low = wish("10");
  ASSERT_TRUE(DahuaSetVideoParam(&p, &low));
  EXPECT_FALSE(low.bFormatChanged);  // the camera sends H.264 already
  EXPECT_FALSE(low.bAudioChanged);
  EXPECT_EQ(m_cam.Writes(), (std::vector<std::string>{
                                "&Encode[0].MainFormat[0].Video.FPS=10",
                                "&Encode[0].MainFormat[0].Video.BitRate=2048&Encode[0].MainFormat[0].Video.Height=240"
                                "&Encode[0].MainFormat[0].Video.Width=352"}));
  // Above it: the sizes first, the rate after.
  m_cam.ClearLog();
  // Builds on the first write: the store now holds 352x240, 10 frames and a rate of 2048. The
  // wished 2048 is therefore no change and is missing from the requests, while size, format and
  // frame rate differ.
  CAMERA_VIDEO_PARAM high = wish("20");
  high.ResolutionValue = "704x480";
  high.VideoFormatValue = COMPRESS_MJPEG;
  ASSERT_TRUE(DahuaSetVideoParam(&p, &high));
  EXPECT_EQ(m_cam.Writes(),
            (std::vector<std::string>{
                "&Encode[0].MainFormat[0].Video.Compression=MJPG&Encode[0].MainFormat[0].Video.Height=480"
                "&Encode[0].MainFormat[0].Video.Width=704",
                "&Encode[0].MainFormat[0].Video.FPS=20"}));
  // A refused first request ends it: no second one.
  m_cam.ClearLog();
  // Format, size and frame rate all differ from the store here, so an accepted first request would
  // have been followed by a second. The refused one is still logged, hence the count of 1.
  m_cam.RefuseWrites(1);
  CAMERA_VIDEO_PARAM refused = wish("5");
  EXPECT_FALSE(DahuaSetVideoParam(&p, &refused));
  EXPECT_EQ(m_cam.Writes().size(), 1u);
  // Nothing left to change: nothing sent, TRUE.
  m_cam.ClearLog();
  // The refused request never reached the store, so it still holds MJPEG, 704x480 and 20 frames
  // from the write before, just what is wished here.
  CAMERA_VIDEO_PARAM same = wish("20");
  same.VideoFormatValue = COMPRESS_MJPEG;
  same.ResolutionValue = "704x480";
  ASSERT_TRUE(DahuaSetVideoParam(&p, &same));
  EXPECT_TRUE(m_cam.Writes().empty());
}

TEST_F(DahuaCameraTest, Hf3211AtD1IsWrittenToTheExtraStreamAndSaved) {
  Camera();
  LITE_CONNECT_PARAM p = Record("HF3211");
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_MJPEG;
  v.ResolutionValue = "704x480";
  v.FramerateValue = "10";
  v.QualityValue = "512";
  // Only these two are flagged, yet VideoEnable=true is sent as well: the extra stream is switched
  // off in the store and has to be turned on to deliver pictures.
  v.bFramerateChanged = v.bQualityChanged = TRUE;
  ASSERT_TRUE(DahuaSetVideoParam(&p, &v));
  EXPECT_EQ(m_cam.Writes(), (std::vector<std::string>{
                                "&Encode[0].ExtraFormat[0].Video.FPS=10&Encode[0].ExtraFormat[0].VideoEnable=true",
                                "&Encode[0].ExtraFormat[0].Video.BitRate=512"}));
  // The size is what the next read goes by.
  m_cam.ClearLog();
  CAMERA_VIDEO_PARAM read;
  // No test helper saved a size here, so the read finds the extra stream only because the write
  // saved 704x480. The main stream would have answered 25 frames and H.264.
  ASSERT_TRUE(DahuaGetVideoParam(&p, &read));
  EXPECT_EQ(read.FramerateValue, "10");
  EXPECT_EQ(read.VideoFormatValue, COMPRESS_MJPEG);
}

TEST_F(DahuaCameraTest, DetectedOnlyOnceRegistered) {
  InstallShippedFamilies();
  // The fake camera is strict about requests, so the probes of the shipped families have to be
  // allowed before detection runs.
  m_cam.ExpectShippedProbes();
  m_cam.Line("deviceType", "IPC-HF3300");
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  IPCamAutoDetectModel(&p);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_NONE);
  // The camera would answer with a known device type, so a count of zero shows that the Dahua
  // probe was not even sent.
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/magicBox.cgi"), 0u);

  // Registers the info row alone, with no factory row: detecting a camera needs no driver. The
  // same record is then tried again, so the registration is what makes the difference.
  camkittest::CFamilyRegistration dahua(kDahuaInfoRow, nullptr, {LITE_BRAND_DAHUA});
  ASSERT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(p.Brand, LITE_BRAND_DAHUA);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_DAHUA);
  EXPECT_STREQ(p.ModelName, "HF3300");
}

}  // namespace
}  // namespace dahuatest
