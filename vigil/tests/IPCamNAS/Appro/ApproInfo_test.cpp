// The Appro model table, detection, command page and encoder settings
// against the fake camera.
#include <gtest/gtest.h>

#include <string>

#include "IPCamNAS/Appro/ApproFake.h"
#include "IPCamNAS/Appro/ApproIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace approtest {
namespace {

// Checks the model lookups and text helpers without a camera, then runs detection, reading and
// writing of settings over loopback against a CApproFakeCamera held by the fixture. A test scripts
// the camera through Param and Set, calls a driver function with a record aimed at the fake's
// port, and compares the filled structure or the logged commands. Param stores its value under a
// "p:" key that "paratest" reads back, so erasing that key turns the read into an "NG" answer.
// Answers stay in force until changed, so the later steps of a test build on the earlier ones and
// cannot be reordered freely.
TEST(ApproModels, Lookups) {
  EXPECT_EQ(kApproModels.Prefix("GLC-1"), 0);
  EXPECT_EQ(ApproGetCamNumInfo("GLS-2104"), 4);
  // An empty name gives -1, which callers can tell from 0, a channel count that the table does
  // hold (row 6 below).
  EXPECT_EQ(ApproGetCamNumInfo(""), -1);
  // Brand and model are matched together: the same model name is refused under one brand and
  // accepted under the other.
  EXPECT_EQ(ApproCheckManufacturer(LITE_BRAND_ENEO, "LC-7222EP"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(ApproCheckManufacturer(LITE_BRAND_APPRO, "LC-7222EP"), LITE_MANUFACTORER_APPRO);
  EXPECT_EQ(ApproSupportedProtocols("GLC-1601"), 4);
  EXPECT_EQ(ApproGetDefaultProtocol("GLC-1601"), LITE_PROTOCOL_HTTP);
  EXPECT_FALSE(ApproIsProtocolEnabled(LITE_PROTOCOL_TCP, "GLC-1601"));
  EXPECT_EQ(ApproGetModelIndex("GLC-1610H"), 15);
  EXPECT_EQ(GetApproNewModelParamIndex("GLS-2301H"), 2);

  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("GLS-2104", 8080, LITE_MANUFACTORER_APPRO);
  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(ApproGetSubStreamParam(&p, &sub));
  EXPECT_STREQ(sub.sFormatLow, "MJPEG");
  EXPECT_STREQ(sub.sFrameRateRangeMin, "0.1~10");
  EXPECT_STREQ(sub.sResolutionRangeLow, "QCIF~Half D1");
  EXPECT_STREQ(sub.sResolutionRangeMin, "QCIF~Half D1");
  EXPECT_TRUE(ApproIsSupportDualStreaming(&p));
  QvString url;
  EXPECT_TRUE(ApproGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://127.0.0.1:8080/");
  // Port 0 and port 80 both leave the port out of the address, while 8080 above is written out.
  for (long port : {0L, 80L}) {
    p.Port = port;
    EXPECT_TRUE(ApproGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(url, "http://127.0.0.1/");
  }
  // The same record is reused with another model name, so the two refusals below follow from the
  // model alone.
  strcpy(p.ModelName, "GLC-1601");
  EXPECT_FALSE(ApproGetSubStreamParam(&p, &sub));
  EXPECT_FALSE(ApproIsSupportDualStreaming(&p));

  int count = 0;
  const LITE_MODEL_PARAM* rows = ApproGetModelParam(LITE_BRAND_APPRO, &count);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(count, 16);
  // Rows asked for under one brand begin with a row of the other: both brands share the table.
  EXPECT_EQ(rows[0].Brand, LITE_BRAND_ENEO);
  EXPECT_STREQ(rows[6].Name, "LC-7222EP");
  EXPECT_EQ(rows[6].CamNum, 0);
  // A foreign brand gives a null pointer and a count of -1, so test the pointer before walking the
  // rows.
  EXPECT_EQ(ApproGetModelParam(LITE_BRAND_AXIS, &count), nullptr);
  EXPECT_EQ(count, -1);
}

TEST(ApproText, ValueListsAndAnswers) {
  // The "x" shows that the list is replaced and not appended to. In "A;B;" the closing semicolon
  // starts no third entry, hence "0;1".
  QvString values = "x";
  ApproGenerateValueList("A;B;", values);
  EXPECT_EQ(values, "0;1");
  ApproGenerateValueList("A", values);
  EXPECT_EQ(values, "0");
  ApproGenerateValueList("", values);
  EXPECT_EQ(values, "");
  // Past ten entries the indexes go on in decimal.
  ApproGenerateValueList("a;b;c;d;e;f;g;h;i;j;k;l", values);
  EXPECT_EQ(values, "0;1;2;3;4;5;6;7;8;9;10;11");
  EXPECT_TRUE(ApproAnswerOk("OK resolution"));
  // An "NG" later in the answer overrules the leading "OK", because one request can carry several
  // commands and each may be refused separately.
  EXPECT_FALSE(ApproAnswerOk("OK resolution\r\nNG quality"));
  EXPECT_FALSE(ApproAnswerOk("resolution"));
  // Name and password are escaped one by one, so the plain colon between them stays the separator.
  // A raw "&" in the password would end the login item and begin another command.
  EXPECT_EQ(ApproLoginCommand("ad min", "p&w:"), "login=ad%20min:p%26w%3a");
}

class ApproCameraTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model = "GLC-1601", long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_APPRO);
    p.Brand = LITE_BRAND_ENEO;
    p.ID = id;
    return p;
  }
  // An MPEG-4 camera whose parameter page answers every read.
  void Mpeg4Camera() {
    // List entries are separated by semicolons and the current values are indexes into them:
    // "mpeg4resolution" 1 is CIF, "mpeg4framerate" 2 is 5. "mpeg4cenable" 0 makes quality an index
    // too, not a bit rate.
    for (auto kv : std::vector<std::pair<const char*, const char*>>{{"supportavc", "0"},
                                                                    {"supportmultiprofile", "0"},
                                                                    {"supportmpeg4", "1"},
                                                                    {"format", "1"},
                                                                    {"mpeg4desired", "1"},
                                                                    {"mpeg4resname.all", "D1;CIF"},
                                                                    {"mpeg4resolution", "1"},
                                                                    {"mpeg4qualityname.all", "High;Low"},
                                                                    {"mpeg4quality", "0"},
                                                                    {"mpeg4frameratename.all", "30;15;5"},
                                                                    {"mpeg4framerate", "2"},
                                                                    {"mpeg4cenable", "0"},
                                                                    {"supportaudio", "1"},
                                                                    {"audioenable", "1"}}) {
      m_cam.Param(kv.first, kv.second);
    }
  }

  // Members go away in reverse order, so the camera stops before the timings and the test root are
  // put back.
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CApproFakeCamera m_cam;
};

TEST_F(ApproCameraTest, DetectsTheModelAfterTheLogin) {
  struct Case {
    std::string model;
    const char* expected;
  } cases[] = {{"MPEG4 VIDEO SERVER", "GLC-1701/IR"}, {"LC-7222EP", "LC-7222EP"}, {"GLD-1501/IR", "GLD-1501/IR"}};
  for (const Case& c : cases) {
    // The page is replaced before each detection. The server's generic title is translated to a
    // model name, while the other two names are taken as the page gives them.
    m_cam.Set("version", VersionPage(c.model));
    LITE_CONNECT_PARAM p = Record("");
    strcpy(p.UserName, "ad min");
    BOOL failed = TRUE;
    ASSERT_TRUE(ApproAutoDetectModule(&p, failed)) << c.model;
    EXPECT_STREQ(p.ModelName, c.expected);
    EXPECT_EQ(p.Brand, LITE_BRAND_ENEO);  // both brands' models
    EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_APPRO);
    EXPECT_EQ(p.Protocol, LITE_PROTOCOL_HTTP);
  }
  EXPECT_EQ(m_cam.LogOf("/vb.htm")[0].query, "login=ad%20min:secret");
  // No marker: FALSE, the flag as it was; a refused login; no camera.
  m_cam.Set("version", "<html>no model</html>");
  LITE_CONNECT_PARAM p = Record("");
  // 7 is neither TRUE nor FALSE, so a flag that was left alone can be told from one that was
  // written.
  BOOL failed = 7;
  EXPECT_FALSE(ApproAutoDetectModule(&p, failed));
  EXPECT_EQ(failed, 7);
  m_cam.Set("login", "NG login\r\n");
  EXPECT_FALSE(ApproAutoDetectModule(&p, failed));
  // FALSE here means that the camera answered but turned the login down. TRUE, after the stop
  // below, means that it could not be reached.
  EXPECT_FALSE(failed);
  m_cam.Stop();
  EXPECT_FALSE(ApproAutoDetectModule(&p, failed));
  EXPECT_TRUE(failed);
}

TEST_F(ApproCameraTest, ReadsMpeg4Settings) {
  Mpeg4Camera();
  LITE_CONNECT_PARAM p = Record("GLC-1701/IR");
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(ApproGetVideoParam(&p, &video));
  // The JPEG-only camera in the next test gives 1, so MPEG-4 support adds 2 to the set.
  EXPECT_EQ(video.VideoFormatList, 3u);
  EXPECT_EQ(video.VideoFormatValue, COMPRESS_MPEG4);
  EXPECT_EQ(video.ResolutionNameList, "D1(no substream);CIF(no substream)");
  EXPECT_EQ(video.ResolutionValueList, "0;1");
  EXPECT_EQ(video.FramerateValueList, "0;1;2");
  EXPECT_EQ(video.FramerateValue, "2");
  EXPECT_EQ(video.QualityValueList, "0;1");
  // The model has no audio: the camera's answer is overruled.
  EXPECT_FALSE(video.bHasAudio);

  // Bit-rate quality.
  m_cam.Param("mpeg4cenable", "1");
  // With "mpeg4cenable" 1 the quality is the bit rate itself, so the value list holds rates and no
  // longer indexes.
  m_cam.Param("mpeg4cvalue", "768");
  CAMERA_VIDEO_PARAM rate;
  ASSERT_TRUE(ApproGetVideoParam(&p, &rate));
  EXPECT_EQ(rate.QualityValue, "768");
  EXPECT_EQ(rate.QualityValueList, "64;128;256;512;768;1024;1500;2000;3000;4000;6000;8000");

  // An unreadable "mpeg4desired" fails the call; a failed login leaves the record.
  m_cam.Erase("p:mpeg4desired");
  CAMERA_VIDEO_PARAM failed;
  EXPECT_FALSE(ApproGetVideoParam(&p, &failed));
  m_cam.Set("login", "NG login\r\n");
  CAMERA_VIDEO_PARAM untouched;
  // TRUE does not prove that settings were read: after a refused login the structure keeps its
  // defaults. "mpeg4desired" is still missing here, so the call must have ended before reading it.
  EXPECT_TRUE(ApproGetVideoParam(&p, &untouched));
  EXPECT_EQ(untouched.VideoFormatValue, COMPRESS_NONE);
}

TEST_F(ApproCameraTest, ReadsJpegSettingsInRounds) {
  for (auto kv : std::vector<std::pair<const char*, const char*>>{{"supportmpeg4", "0"},
                                                                  {"livequality", "2"},
                                                                  {"resolutionname.all", "640x480;320x240"},
                                                                  {"qualityname.all", "Low;Mid;High"},
                                                                  {"supportaudio", "1"}}) {
    m_cam.Param(kv.first, kv.second);
  }
  // No "audioenable" yet: each round fails until the camera answers it.
  LITE_CONNECT_PARAM p = Record("LC-7228P");
  CAMERA_VIDEO_PARAM video;
  std::thread later([&] {
    // Holds "audioenable" back until twelve command page requests have come in, so the first
    // rounds run without it and a later one succeeds.
    m_cam.WaitCount("/vb.htm", 12, 5000);
    m_cam.Param("audioenable", "1");
  });
  ASSERT_TRUE(ApproGetVideoParam(&p, &video));
  later.join();
  EXPECT_EQ(video.VideoFormatList, 1u);
  EXPECT_EQ(video.VideoFormatValue, COMPRESS_MJPEG);
  EXPECT_EQ(video.QualityValue, "2");
  EXPECT_EQ(video.QualityValueList, "0;1;2");
  EXPECT_EQ(video.ResolutionValueList, "0;1");
  EXPECT_TRUE(video.bHasAudio && video.bEnableAudio);
  // An answer that fills the 256-byte buffer counts as a failed read.
  m_cam.Param("qualityname.all", std::string(300, 'q'));
  CAMERA_VIDEO_PARAM longList;
  // The log still holds the requests of the first call, so the second is measured as a difference.
  const size_t before = m_cam.CountOf("/vb.htm");
  // Running out of rounds is no failure of the call: it returns TRUE and the name list stays
  // empty.
  ASSERT_TRUE(ApproGetVideoParam(&p, &longList));
  EXPECT_TRUE(longList.QualityNameList.empty());
  EXPECT_GT(m_cam.CountOf("/vb.htm") - before, 15u * 4);  // every round tried again
}

TEST_F(ApproCameraTest, WritesCommandsAndWaits) {
  CamTimings t = camkittest::ShortTimings();
  // 150 ms is long enough to measure. This override lies on top of the fixture's and ends with the
  // test.
  t.codecSettleMs = 150;
  CCamTimingOverride timing(t);
  m_cam.Param("supportavc", "0");
  m_cam.Param("format", "0");
  m_cam.Param("mpeg4cenable", "1");
  LITE_CONNECT_PARAM p = Record("GLC-1601");
  CAMERA_VIDEO_PARAM jpeg;
  jpeg.VideoFormatValue = COMPRESS_MJPEG;
  jpeg.ResolutionValue = "1";
  // Quality 7 is not sent as given: the command below carries "quality=0".
  jpeg.QualityValue = "7";
  jpeg.bEnableAudio = TRUE;
  const uint64_t start = camkittest::NowMs();
  EXPECT_TRUE(ApproSetVideoParam(&p, &jpeg));
  EXPECT_GE(camkittest::NowMs() - start, 150u);
  CAMERA_VIDEO_PARAM mpeg4;
  mpeg4.VideoFormatValue = COMPRESS_MPEG4;
  mpeg4.ResolutionValue = "0";
  // With "mpeg4cenable" 1 the quality is a bit rate. 50 is not among the rates listed in the
  // MPEG-4 test, and 1024 goes out in its place.
  mpeg4.QualityValue = "50";
  mpeg4.FramerateValue = "2";
  mpeg4.bFramerateChanged = TRUE;
  EXPECT_TRUE(ApproSetVideoParam(&p, &mpeg4));
  // Commands() drops the reads and strips the login, so what remains is one request per call, with
  // all its settings joined in a fixed order.
  EXPECT_EQ(m_cam.Commands(),
            (std::vector<std::string>{"imageformat=0&resolution=1&quality=0&audiostream=1&audioenable=1",
                                      "imageformat=1&mpeg4resolution=0&mpeg4cvalue=1024&mpeg4framerate=2"
                                      "&mpeg4cenable=1&audiostream=0&audioenable=0"}));
  // A refusal ("OK" with "NG") is a failure, and still waits.
  m_cam.Set("command", "OK\r\nNG quality\r\n");
  const uint64_t refused = camkittest::NowMs();
  EXPECT_FALSE(ApproSetVideoParam(&p, &jpeg));
  EXPECT_GE(camkittest::NowMs() - refused, 150u);
  // Without "format" nothing is sent.
  m_cam.Erase("p:format");
  // Earlier writes are still logged; without clearing them the empty list would say nothing about
  // this call.
  m_cam.ClearLog();
  EXPECT_FALSE(ApproSetVideoParam(&p, &jpeg));
  EXPECT_TRUE(m_cam.Commands().empty());
}

}  // namespace
}  // namespace approtest
