// The Truen model table and registry answers, model detection, and the
// settings of both streams over the fake camera.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/Truen/TruenFake.h"
#include "IPCamNAS/Truen/TruenIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "daemon/IPCamInfoFamily.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace truentest {
namespace {

// This test uses no fixture and starts no fake camera, so the expected answers have to come from
// the model name and the record alone.
TEST(TruenModels, SecondStreamDecidesProtocolsDualStreamingAndSubStreams) {
  EXPECT_TRUE(TruenIsSupportMJPEG("TCS-20"));
  // A name that fits no row still gets TRUE, while an empty name and one of 31 characters are
  // refused.
  EXPECT_TRUE(TruenIsSupportMJPEG("anything"));
  EXPECT_FALSE(TruenIsSupportMJPEG("TCS-200"));
  EXPECT_FALSE(TruenIsSupportMJPEG(""));
  EXPECT_FALSE(TruenIsSupportMJPEG(std::string(31, 'T').c_str()));
  // Part of a name is enough here: no row is called TCS-20, yet it gets a protocol set, and only a
  // text that begins no row, such as XYZ, gives -1.
  EXPECT_EQ(TruenSupportedProtocols("TCS-20"), 7);
  EXPECT_EQ(TruenSupportedProtocols("TCS-200"), 3);
  EXPECT_EQ(TruenSupportedProtocols("XYZ"), -1);
  EXPECT_EQ(TruenGetDefaultProtocol("TCAM"), LITE_PROTOCOL_TCP);
  // Brand and whole model name must both fit. Each of the next two lines spoils one of them and
  // gets no manufacturer.
  EXPECT_EQ(TruenCheckManufacturer(LITE_BRAND_TRUEN, "TCS-2000"), LITE_MANUFACTORER_TRUEN);
  EXPECT_EQ(TruenCheckManufacturer(LITE_BRAND_TRUEN, "TCS-20"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(TruenCheckManufacturer(LITE_BRAND_TOLMO, "TCS-2000"), LITE_MANUFACTORER_NONE);
  // Both start at -1 so that an output left unwritten shows in the sum below: one input and one
  // output give 1 * 10 + 1 = 11, untouched values would give -11.
  int di = -1, dout = -1;
  EXPECT_TRUE(TruenGetIOInfo("TCAM-53", di, dout));  // the first row beginning so: TCAM-530
  EXPECT_EQ(di * 10 + dout, 11);
  EXPECT_TRUE(TruenIsSupportMD("TCAM-3"));
  // These two lines address rows by index, so a row inserted at the top of the table or a change
  // of order breaks them.
  EXPECT_EQ(sm_TruenModelParam[1].PTZCaps, 0x31u);
  EXPECT_EQ(sm_TruenModelParam[0].VideoCodec, qvVideoCodecH264);

  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("TCS-2000", 80, LITE_MANUFACTORER_TRUEN);
  EXPECT_EQ(TruenIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_CAMERA);
  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(TruenGetSubStreamParam(&p, &sub));
  EXPECT_STREQ(sub.sFormatMin, "MJPEG");
  EXPECT_STREQ(sub.sResolutionRangeLow, "CIF~Full D1");
  EXPECT_STREQ(sub.sFrameRateRangeMin, "0.1~10");
  strcpy(p.ModelName, "TCS-200");
  EXPECT_EQ(TruenIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_NONE);
  // A marker in the output structure: the call that fails for a model without a second stream must
  // leave the caller's data as it was.
  strcpy(sub.sFormatLow, "kept");
  EXPECT_FALSE(TruenGetSubStreamParam(&p, &sub));
  EXPECT_STREQ(sub.sFormatLow, "kept");
  strcpy(p.ModelName, "TCS-20");
  EXPECT_EQ(TruenIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_NONE);  // not a whole name

  // No brand check; a slash only after a port.
  QvString url;
  p.Brand = LITE_BRAND_TOLMO;
  // The record still has port 80 from its creation, and the URL leaves that port out. With 8080
  // below, the port is written and the slash follows it.
  strcpy(p.HostIP, "10.0.0.7");
  ASSERT_TRUE(TruenGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://10.0.0.7");
  p.Port = 8080;
  ASSERT_TRUE(TruenGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://10.0.0.7:8080/");
}

TEST(TruenModels, OptionParserSkipsQuotesAndStopsAtBlanksAndAmpersands) {
  // The key is searched with its equals sign, so VID_DUALRESOLUTION=4 does not answer for
  // VID_RESOLUTION= and the second stream's value cannot pass for the main one's. A value ends at
  // a blank, a quote, an ampersand or the end of the text.
  struct Case {
    const char* text;
    const char* key;
    bool found;
    const char* value;
  } cases[] = {
      {"VID_RESOLUTION= \"17\"\r\n", "VID_RESOLUTION=", true, "17"},
      {"SYS_MODELNAME=Truen TCAM-570 HD", "SYS_MODELNAME=Truen ", true, "TCAM-570"},
      {"A=1&B=2", "A=", true, "1"},
      {"VID_DUALRESOLUTION=4", "VID_RESOLUTION=", false, "keep"},
      {"K=0123456789abcdefXYZ", "K=", true, "0123456789abcde"},  // cut to the field
  };
  for (const Case& c : cases) {
    // The 16 bytes hold 15 characters and the terminator, which is why the long value ends at "e".
    // The text "keep" shows that a missed key leaves the buffer alone.
    char out[16] = "keep";
    EXPECT_EQ(TruenGetOptionsAsString2(c.text, c.key, out, sizeof(out)) != FALSE, c.found) << c.text;
    EXPECT_STREQ(out, c.value) << c.text;
  }
}

// Each test gets its own root, timings and fake camera. Members are destroyed in reverse order, so
// the camera stops its server before the timings and the root are taken away.
class TruenCameraTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_TRUEN);
    p.Brand = LITE_BRAND_TRUEN;
    return p;
  }
  // Stores the format alone, which later decides the stream that TruenGetVideoParam reads. A
  // failed ASSERT leaves only this helper, not the test that called it.
  void SaveFormat(const LITE_CONNECT_PARAM& p, eCompressType format) {
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = format;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &flags));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CTruenFakeCamera m_cam;
};

TEST_F(TruenCameraTest, DetectionTakesTheFirstWordAfterTheMaker) {
  // TCAM-531 finds the joint row, but TCAM-551 does not, although that row's name ends in 551.
  // XTCAM-540B shows that other letters may surround a row's name, and TCS-200 and TCS-2000 must
  // not be taken for each other.
  struct Case {
    const char* reply;
    const char* model;  // null: not detected
  } cases[] = {
      {"SYS_MODELNAME=Truen TCS-2000\r\n", "TCS-2000"},
      {"SYS_MODELNAME=Truen TCS-200\r\n", "TCS-200"},
      {"SYS_MODELNAME=Truen TCAM-531\r\n", "TCAM-531/531BIR/551"},
      {"SYS_MODELNAME=Truen TCAM-551\r\n", nullptr},
      {"SYS_MODELNAME=Truen TCAM-570 Dome\r\n", "TCAM-570"},
      {"SYS_MODELNAME=Truen XTCAM-540B\r\n", "TCAM-540"},
      {"SYS_MODELNAME=Other TCAM-570\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    m_cam.ModelLine(c.reply);
    // Model "old" and no manufacturer are the values a failed detection has to leave in the
    // record.
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("old", m_cam.Port(), LITE_MANUFACTORER_NONE);
    // 7 is neither TRUE nor FALSE, so a write of either value would show.
    BOOL socketFailed = 7;
    EXPECT_EQ(TruenAutoDetectModule(&p, socketFailed) != FALSE, c.model != nullptr);
    EXPECT_STREQ(p.ModelName, c.model ? c.model : "old");
    EXPECT_EQ(p.Manufacturer, c.model ? LITE_MANUFACTORER_TRUEN : LITE_MANUFACTORER_NONE);
    EXPECT_EQ(socketFailed, 7);  // never written by this family
  }
  // Through the registry only once the family is listed.
  InstallShippedFamilies();
  // The fake is strict and lists only this family's requests by itself, but the registry lets the
  // shipped families probe the camera too.
  m_cam.ExpectShippedProbes();
  m_cam.ModelLine("SYS_MODELNAME=Truen TCS-300\r\n");
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  IPCamAutoDetectModel(&p);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_NONE);
  // From here to the end of the test the family is listed, and the same record and camera that
  // gave nothing above are now detected. Detection needs no driver, hence the null factory row.
  camkittest::CFamilyRegistration truen(kTruenInfoRow, nullptr, {LITE_BRAND_TRUEN});
  ASSERT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_STREQ(p.ModelName, "TCS-300");
  EXPECT_EQ(p.Brand, LITE_BRAND_TRUEN);
}

TEST_F(TruenCameraTest, ListsFollowModelFormatAndInputSignal) {
  // "old" as an expected value means that the list is not written. An unknown input such as 999
  // leaves all three lists alone, while 300 on the TCS-300 still fills the resolutions and leaves
  // only the rates.
  struct Case {
    const char* model;
    eCompressType format;
    const char* input;  // VID_INPUTFORMAT, or SYS_STANDARD for TCS-200
    const char* resolutionValues;
    const char* lastResolutionName;
    const char* rateNames;
  } cases[] = {
      {"TCAM-570", COMPRESS_H264, "", "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17", "1920x1080",
       "30;25;20;15;10;8;6;5;4;3;2;1"},
      {"TCAM-540", COMPRESS_MJPEG, "", "0;1;2;3;4;5;6;7;16", "1280x720", "30;25;20;15;10;8;6;5;4;3;2;1"},
      {"TCS-2000", COMPRESS_H264, "776", "0;1;2;3;4;5;6;7;27;8;9;10;16;11;12;13;14;15;17", "1920x1080",
       "25;20;15;10;8;6;5;4;3;2;1"},
      {"TCS-2000", COMPRESS_MJPEG, "776", "0;1;2;3;4;5;6;7", "352x288", "25;20;15;10;8;6;5;4;3;2;1"},
      {"TCS-2000", COMPRESS_H264, "789", "0;1;2;3;4;5;6;7;27;8;9;10;16;11;12;13;14;15;17", "1920x1080",
       "25;20;15;10;8;6;5;4;3;2;1"},
      {"TCS-2000", COMPRESS_MJPEG, "789", "0;1;2;3;4;5;6;7", "352x288", "30;25;20;15;10;8;6;5;4;3;2;1"},
      {"TCS-2000", COMPRESS_H264, "791", "0;1;2;3;4;5;6;7;27;8;9", "800x600", "25;20;15;10;8;6;5;4;3;2;1"},
      {"TCS-2000", COMPRESS_H264, "784", "0;1;2;3;4;5;6;7;8;9;10;16;11;17", "1920x1080",
       "30;25;20;15;10;8;6;5;4;3;2;1"},
      {"TCS-2000", COMPRESS_H264, "999", "old", "old", "old"},
      {"TCS-300", COMPRESS_H264, "256", "4;5;6;7", "352x288", "25;20;15;10;8;6;5;4;3;2;1"},
      {"TCS-300", COMPRESS_H264, "257", "0;1;2;3", "352x240", "30;25;20;15;10;8;6;5;4;3;2;1"},
      {"TCS-300", COMPRESS_MJPEG, "300", "0;1;2;3;4;5;6;7", "352x288", "old"},
      {"TCS-200", COMPRESS_H264, "0", "0;1;2;3;18", "176x144", "25;20;16;12;10;8;6;5;4;3;2;1;0.6;0.4;0.2"},
      {"TCS-200", COMPRESS_H264, "1", "0;1;2;3;18", "176x120", "30;25;20;15;10;8;6;5;4;3;2;1;0.6;0.4;0.2"},
      {"TCS-200", COMPRESS_H264, "", "old", "old", "old"},
      {"TCS-20", COMPRESS_H264, "", "old", "old", "old"},  // no row of that whole name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + "/" + std::to_string(c.format) + "/" + c.input);
    const bool standard = strcmp(c.model, "TCS-200") == 0;
    // The two streams report different resolutions, 3 and 7, so the value read back tells which
    // stream was used.
    m_cam.Page("video", std::string("VID_RESOLUTION=3\r\nVID_FRAMERATE=2\r\nVID_DUALRESOLUTION=7\r\n") +
                            (!standard && c.input[0] ? std::string("VID_INPUTFORMAT=") + c.input + "\r\n" : ""));
    // The page is set in every round, also to an empty text, because the fake keeps pages and
    // would still serve the standard of an earlier case.
    m_cam.Page("system", standard && c.input[0] ? std::string("SYS_STANDARD=") + c.input + "\r\n" : "");
    LITE_CONNECT_PARAM p = Record(c.model);
    SaveFormat(p, c.format);
    CAMERA_VIDEO_PARAM v;
    v.ResolutionValueList = v.ResolutionNameList = v.FramerateNameList = "old";
    ASSERT_TRUE(TruenGetVideoParam(&p, &v));
    EXPECT_EQ(v.ResolutionValueList, c.resolutionValues);
    const std::string names = v.ResolutionNameList;
    // For a list without a semicolon rfind gives npos, and npos + 1 wraps to 0, so the whole text
    // "old" is compared.
    EXPECT_EQ(names.substr(names.rfind(';') + 1), c.lastResolutionName);
    EXPECT_EQ(v.FramerateNameList, c.rateNames);
    EXPECT_EQ(v.ResolutionValue, c.format == COMPRESS_MJPEG ? "7" : "3");
    // Only the TCS-200 gets 4. The TCS-20, which has no row, gets 5 like the models with a second
    // stream.
    EXPECT_EQ(v.VideoFormatList, standard ? 4u : 5u);
  }
}

TEST_F(TruenCameraTest, ReadingWithoutSavedSettingsQualityAndAudio) {
  // Nothing saved: the primary stream, audio from the camera's mode.
  m_cam.Page("video", "VID_PREFERENCE=0\r\nVID_QUALITY=2\r\n");
  m_cam.Page("audio", "AUD_AUDIOMODE=3\r\n");
  LITE_CONNECT_PARAM p = Record("TCAM-570");
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(TruenGetVideoParam(&p, &v));
  EXPECT_EQ(v.VideoFormatValue, COMPRESS_H264);
  EXPECT_EQ(v.VideoFormatList, 5u);
  EXPECT_TRUE(v.bHasAudio);
  EXPECT_TRUE(v.bEnableAudio);
  EXPECT_EQ(v.QualityValue, "2");
  EXPECT_EQ(v.QualityValueList, "0;1;2;3;4;5;6;7");

  // 531: per-resolution frame rates, the plain lists untouched.
  LITE_CONNECT_PARAM q = Record("TCAM-531/531BIR/551");
  CAMERA_VIDEO_PARAM w;
  w.FramerateNameList = "old";
  ASSERT_TRUE(TruenGetVideoParam(&q, &w));
  EXPECT_TRUE(w.bFramerateExt);
  EXPECT_EQ(w.FramerateNameList, "old");
  // ASSERT and not EXPECT, since index 2 of this list is read below.
  ASSERT_EQ(w.FramerateValueListExt.size(), 3u);
  EXPECT_EQ(w.FramerateNameListExt[1].first, "10");
  EXPECT_EQ(w.FramerateNameListExt[1].second.substr(0, 5), "22.5;");
  EXPECT_EQ(w.FramerateValueListExt[2].first, "11");

  // The camera's bit rate is raised to the next step of the model's list: 3000 becomes 4096 on the
  // TCAM-570 but 4000 on the TCS-200, and 0 becomes the lowest step, 32. A rate above the last
  // step, such as 4001 on the TCS-200, leaves the value unset.
  struct Rate {
    const char* model;
    const char* bandwidth;
    const char* quality;
  } rates[] = {{"TCAM-570", "3000", "4096"}, {"TCS-200", "3000", "4000"},  {"TCAM-570", "0", "32"},
               {"TCAM-570", "33", "64"},     {"TCAM-570", "9000", "kept"}, {"TCS-200", "4001", "kept"}};
  for (const Rate& r : rates) {
    SCOPED_TRACE(std::string(r.model) + "/" + r.bandwidth);
    m_cam.Page("video", std::string("VID_PREFERENCE=1\r\nVID_BANDWIDTH=") + r.bandwidth + "\r\n");
    m_cam.Page("audio", "AUD_AUDIOMODE=2\r\n");
    LITE_CONNECT_PARAM rec = Record(r.model);
    CAMERA_VIDEO_PARAM x;
    x.QualityValue = "kept";
    ASSERT_TRUE(TruenGetVideoParam(&rec, &x));
    EXPECT_EQ(x.QualityValue, r.quality);
    EXPECT_FALSE(x.bEnableAudio);
  }
  // The second stream carries no audio; an unknown preference offers no
  // quality list.
  LITE_CONNECT_PARAM mj = Record("TCAM-540");
  SaveFormat(mj, COMPRESS_MJPEG);
  m_cam.Page("video", "VID_DUALQUALITY=5\r\n");
  m_cam.Page("audio", "AUD_AUDIOMODE=1\r\n");
  CAMERA_VIDEO_PARAM y;
  // Set beforehand, so the FALSE expected below must have been written by the call, against the
  // audio mode 1 on the page.
  y.bEnableAudio = TRUE;
  ASSERT_TRUE(TruenGetVideoParam(&mj, &y));
  EXPECT_FALSE(y.bHasAudio);
  EXPECT_FALSE(y.bEnableAudio);
  EXPECT_EQ(y.QualityValue, "5");
  LITE_CONNECT_PARAM h = Record("TCAM-540");
  // Sets this record apart from mj, whose MJPEG format was just saved, so it is read as one
  // without saved settings. The page still lacks VID_PREFERENCE, which makes the preference
  // unknown.
  h.ID = 1;
  CAMERA_VIDEO_PARAM z;
  z.QualityNameList = "none";
  ASSERT_TRUE(TruenGetVideoParam(&h, &z));
  EXPECT_EQ(z.QualityNameList, "none");
  // An unreachable camera still answers TRUE.
  m_cam.Stop();
  CAMERA_VIDEO_PARAM u;
  // TRUE therefore does not tell a caller that the camera was reached.
  EXPECT_TRUE(TruenGetVideoParam(&h, &u));
}

TEST_F(TruenCameraTest, WritesTheChosenStreamAndTheSecondStreamSwitch) {
  // The page is the camera's state before the call and decides which writes are needed. A second
  // stream that is off is switched on first, even when only audio changed. For 1280x720 on the
  // second stream the main stream goes from 17 to 16 before it, and rate and quality follow in a
  // request of their own; where both are at 16 already, only that last request is sent.
  struct Case {
    const char* name;
    const char* model;
    eCompressType format;
    const char* page;
    BOOL qualityChanged;
    BOOL audioChanged;
    const char* resolution;
    std::vector<std::string> writes;
  } cases[] = {
      {"audio only, second stream off",
       "TCAM-570",
       COMPRESS_H264,
       "VID_USEDUAL=0\r\nVID_DUALALGORITHM=1\r\n",
       FALSE,
       TRUE,
       "4",
       {"VID_USEDUAL=1&VID_DUALALGORITHM=1", "AUD_AUDIOMODE=1"}},
      {"quality control",
       "TCAM-570",
       COMPRESS_H264,
       "VID_USEDUAL=1\r\nVID_DUALALGORITHM=1\r\nVID_PREFERENCE=0\r\n",
       TRUE,
       FALSE,
       "4",
       {"VID_RESOLUTION=4&VID_FRAMERATE=3&VID_QUALITY=2"}},
      {"bit-rate control",
       "TCAM-570",
       COMPRESS_H264,
       "VID_USEDUAL=1\r\nVID_DUALALGORITHM=1\r\nVID_PREFERENCE=1\r\n",
       TRUE,
       FALSE,
       "4",
       {"VID_RESOLUTION=4&VID_FRAMERATE=3&VID_BANDWIDTH=2"}},
      {"TCS-200 writes its only stream",
       "TCS-200",
       COMPRESS_MJPEG,
       "VID_USEDUAL=1\r\nVID_DUALALGORITHM=2\r\n",
       TRUE,
       FALSE,
       "4",
       {"VID_RESOLUTION=4&VID_FRAMERATE=3&VID_QUALITY=2"}},
      {"second stream",
       "TCS-300",
       COMPRESS_MJPEG,
       "VID_USEDUAL=1\r\nVID_DUALALGORITHM=1\r\n",
       TRUE,
       FALSE,
       "4",
       {"VID_DUALRESOLUTION=4&VID_DUALFRAMERATE=3&VID_DUALQUALITY=2"}},
      {"second stream at 1280x720",
       "TCAM-530",
       COMPRESS_MJPEG,
       "VID_USEDUAL=1\r\nVID_DUALALGORITHM=1\r\nVID_RESOLUTION=17\r\nVID_DUALRESOLUTION=16\r\n",
       TRUE,
       FALSE,
       "16",
       {"VID_RESOLUTION=16", "VID_DUALRESOLUTION=16", "VID_DUALFRAMERATE=3&VID_DUALQUALITY=2"}},
      {"second stream at 1280x720 already",
       "TCAM-530",
       COMPRESS_MJPEG,
       "VID_USEDUAL=1\r\nVID_DUALALGORITHM=1\r\nVID_RESOLUTION=16\r\nVID_DUALRESOLUTION=16\r\n",
       TRUE,
       FALSE,
       "16",
       {"VID_DUALFRAMERATE=3&VID_DUALQUALITY=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes() reads the whole request log, so without this the writes of earlier cases would be
    // compared as well.
    m_cam.ClearLog();
    m_cam.Page("video", c.page);
    LITE_CONNECT_PARAM p = Record(c.model);
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = c.format;
    // Resolution, rate and quality differ within each case, so a value sent under the wrong key
    // shows. The quality 2 goes out as VID_QUALITY or VID_BANDWIDTH, depending on the page's
    // VID_PREFERENCE.
    v.ResolutionValue = c.resolution;
    v.FramerateValue = "3";
    v.QualityValue = "2";
    v.bQualityChanged = c.qualityChanged;
    v.bAudioChanged = c.audioChanged;
    v.bEnableAudio = TRUE;
    ASSERT_TRUE(TruenSetVideoParam(&p, &v));
    // Compares whole vectors: an extra write, a missing one or another order fails.
    EXPECT_EQ(m_cam.Writes(), c.writes);
    // A fresh structure, so the format checked below comes from the saved settings and not from
    // the request.
    CAMERA_VIDEO_PARAM saved;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    ASSERT_TRUE(IPCamLoadVideoParamFromIni(&p, &saved, &flags));
    EXPECT_EQ(saved.VideoFormatValue, c.format);
  }
}

}  // namespace
}  // namespace truentest
