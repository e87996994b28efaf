// The Hikvision text functions, model table, detection and encoder settings
// against the fake camera.
#include <gtest/gtest.h>

#include <string>

#include "IPCamNAS/Hikvision/HikvisionFake.h"
#include "IPCamNAS/Hikvision/HikvisionIPCam.h"
#include "IPCamNAS/Hikvision/HikvisionIPCamInfo.h"
#include "IPCamNAS/Hikvision/HikvisionParseData.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace hikvisiontest {
namespace {

TEST(HikvisionText, Readers) {
  QvString v = "kept";
  const char doc[] =
      "<a><firmwareReleasedDate type=\"date\">100515</firmwareReleasedDate>"
      "<videoCodecType opt=\"MJPEG, MPEG4,H.264\">H.264</videoCodecType></a>";
  EXPECT_TRUE(HikvisionGetOptionsAsString(doc, "<firmwareReleasedDate", v));
  EXPECT_EQ(v, "100515");
  v = "kept";
  EXPECT_FALSE(HikvisionGetOptionsAsString(doc, "<model", v));
  EXPECT_EQ(v, "kept");
  EXPECT_TRUE(HikvisionGetOptionsAsStringList(doc, "<videoCodecType opt=\"", v));
  EXPECT_EQ(v, "MJPEG;MPEG4;H.264");
  int n = -1;
  EXPECT_TRUE(HikvisionGetOptionsAsInt(doc, "<firmwareReleasedDate", n));
  EXPECT_EQ(n, 100515);
  // A value without its end within the scan bound fails.
  const std::string open = "<x>" + std::string(1200, 'a');
  EXPECT_FALSE(HikvisionGetOptionsAsString(open.c_str(), "<x", v));
  EXPECT_FALSE(HikvisionGetOptionsAsStringList(("<y opt=\"" + std::string(1200, 'b')).c_str(), "<y opt=\"", v));

  const char presets[] =
      "<PresetIDList><PresetID><id>1</id><enabled>true</enabled></PresetID>"
      "<PresetID><id>3</id><enabled>false</enabled></PresetID></PresetIDList>";
  int state = -1;
  EXPECT_TRUE(HikvisionPresetParsing(presets, 1, state));
  EXPECT_EQ(state, 1);
  EXPECT_TRUE(HikvisionPresetParsing(presets, 3, state));
  EXPECT_EQ(state, 0);
  state = 7;
  EXPECT_FALSE(HikvisionPresetParsing(presets, 2, state));
  EXPECT_EQ(state, 7);
}

TEST(HikvisionText, ListsAndNearestBitRate) {
  struct Near {
    const char* rate;
    const char* expected;
  } cases[] = {{"40", "48"}, {"39", "32"}, {"50", "64"}, {"100", "64"}, {"10", "0"}, {"0", "64"}, {"-5", "64"}};
  for (const Near& c : cases) {
    QvString value = "x";
    HikvisionFindNearBitRate(value, "32;48;64", c.rate);
    EXPECT_EQ(value, c.expected) << c.rate;
  }
  QvString out;
  HikvisionGenResolutionNameList("1280*720;640*480", out);
  EXPECT_EQ(out, "1280x720;640x480");
  HikvisionGenFramerateList("2500;1250;100", out);
  EXPECT_EQ(out, "25;12;1");
  HikvisionGenFramerateList("50", out);
  EXPECT_EQ(out, "0");
  HikvisionGetQualityStringList("1;20;40;60;80;100", out);
  EXPECT_EQ(out, "2;21;41;61;81;101");
  HikvisionGetQualityStringList("", out);
  EXPECT_EQ(out, "");
  // Past fifteen entries the indexes go on in decimal.
  HikvisionGenValueList("a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q", out);
  EXPECT_EQ(out, "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16");
  QvString w = "w", h = "h";
  HikvisionParseWidthHeight("704x576", w, h);
  EXPECT_EQ(std::string(w) + "/" + std::string(h), "704/576");
  h = "kept";
  HikvisionParseWidthHeight("704", w, h);
  EXPECT_EQ(std::string(w) + "/" + std::string(h), "704/kept");
}

TEST(HikvisionText, Editing) {
  char out[64] = "";
  int len = 0;
  EXPECT_TRUE(HikvisionSetOptionsAsString(out, sizeof(out), "<tag a=\"1\">value", len));
  EXPECT_STREQ(out, "<tag a=\"1\">");
  EXPECT_EQ(len, 11);
  EXPECT_FALSE(HikvisionSetOptionsAsString(out, sizeof(out), std::string(1200, 'x').c_str(), len));
  // An output that would not fit is refused, the buffer kept.
  EXPECT_FALSE(HikvisionSetOptionsAsString(out, sizeof(out), ("<" + std::string(60, 'y') + ">").c_str(), len));
  EXPECT_EQ(len, 11);
  int pos = 0;
  EXPECT_TRUE(HikvisionJumpTag("abc<d>", pos));
  EXPECT_EQ(pos, 3);

  for (const char* before : {"true", "false"}) {
    QvString doc = std::string("<PresetIDList><PresetID><id>3</id><enabled>") + before +
                   "</enabled></PresetID><PresetID><id>13</id><enabled>true</enabled></PresetID></PresetIDList>";
    const std::string original = doc;
    EXPECT_TRUE(HikvisionPresetEnable(doc, 3, FALSE));
    std::string expected = original;
    expected.replace(original.find(before), strlen(before), "false");
    EXPECT_EQ(doc, expected);
    EXPECT_FALSE(HikvisionPresetEnable(doc, 4, TRUE));
    EXPECT_EQ(doc, expected);
  }
  QvString big = "<PresetIDList><PresetID><id>1</id><enabled>false</enabled>" + std::string(14950, ' ');
  EXPECT_FALSE(HikvisionPresetEnable(big, 1, TRUE));
}

TEST(HikvisionModels, Lookups) {
  EXPECT_EQ(kHikvisionModels.Prefix("DS-2CD802PF"), 3);
  EXPECT_EQ(kHikvisionModels.Prefix("DS-2CD8"), 0);
  EXPECT_EQ(HikvisionGetCamNumInfo("DS-2CD802PF"), 1);
  EXPECT_EQ(HikvisionGetCamNumInfo("DS-9"), -1);
  EXPECT_EQ(HikvisionGetCamNumInfo(std::string(31, 'D').c_str()), -1);
  EXPECT_EQ(HikvisionSupportedProtocols("DS-2CD7153-E"), 1);
  EXPECT_EQ(HikvisionSupportedProtocols("DS-2CD7133-E"), 3);
  EXPECT_EQ(HikvisionSupportedProtocols("X"), -1);
  EXPECT_FALSE(HikvisionIsProtocolEnabled(LITE_PROTOCOL_HTTP, "DS-2CD802PF"));
  EXPECT_EQ(HikvisionGetDefaultProtocol("DS-2CD802PF"), LITE_PROTOCOL_TCP);
  int di = -1, dout = -1;
  EXPECT_TRUE(HikvisionGetIOInfo("DS-2CD793PFWD-E", di, dout));
  EXPECT_EQ(di * 10 + dout, 22);
  EXPECT_EQ(HikvisionCheckManufacturer(LITE_BRAND_HIKVISION, "DS-2CD802PF-"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(HikvisionCheckManufacturer(LITE_BRAND_HIKVISION, "DS-2CD802PF-E"), LITE_MANUFACTORER_HIKVISION);
  EXPECT_EQ(HikvisionCheckManufacturer(LITE_BRAND_TOLMO, "DS-2CD802PF-E"), LITE_MANUFACTORER_NONE);
  const LITE_MODEL_PARAM& server = sm_HikvisionModelParam[1];
  EXPECT_EQ(server.VideoCodec, qvVideoCodecMPEG4);
  EXPECT_STREQ(server.VideoCodecDesc, "H264");
  EXPECT_EQ(sm_HikvisionModelParam[0].PTZCaps, 383u);
  EXPECT_EQ(sm_HikvisionModelParam[30].PTZCaps, 365u);

  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("DS-2CD802PF", 80, LITE_MANUFACTORER_HIKVISION);
  p.Brand = LITE_BRAND_HIKVISION;
  QvString url = "old";
  for (long port : {80L, 0L, -1L}) {
    p.Port = port;
    EXPECT_TRUE(HikvisionGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(url, "http://127.0.0.1/");
  }
  p.Port = 8080;
  EXPECT_TRUE(HikvisionGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ(url, "http://127.0.0.1:8080/");
  p.Brand = LITE_BRAND_TOLMO;
  EXPECT_FALSE(HikvisionGetWebInterfaceUrl(&p, url, nullptr));

  EXPECT_EQ(CHikvisionIPCam::GetModelName(57), nullptr);
  EXPECT_STREQ(CHikvisionIPCam::GetModelName(56), "DS-2CD863PF-E");
  EXPECT_EQ(CHikvisionIPCam::GetBrand(1), LITE_BRAND_NONE);
  EXPECT_EQ(CHikvisionIPCam::GetModelIndex("DS-2CD802PF-E"), 5);
  EXPECT_EQ(CHikvisionIPCam::GetModelIndex("DS-2CD802P"), -1);
}

// Every row of the model table against the family's published list: the
// rows that differ written out whole, the others the common values.
TEST(HikvisionModels, EveryRowHoldsItsPublishedValues) {
  struct Want {
    const char* name;
    int di, dout;
    IPCamVideoCodec codec;
    bool audio, server;
    int width, height;
    bool mega;
    DWORD ptz;
  };
  const Want common = {nullptr, 1, 1, qvVideoCodecH264, true, false, 704, 576, false, 365};
  const Want differ[] = {
      {"DS-2CD852MF-E", 1, 1, qvVideoCodecH264, true, false, 1600, 1200, true, 383},
      {"DS-6101HFI-IP", 1, 1, qvVideoCodecMPEG4, false, true, 704, 576, false, 0},
      {"DS-2CD862MF-E", 1, 1, qvVideoCodecH264, true, false, 1280, 720, true, 365},
      {"DS-2CD752MF-E", 1, 1, qvVideoCodecH264, true, false, 1600, 1200, true, 365},
      {"DS-2CD752MF-FB", 1, 1, qvVideoCodecH264, true, false, 1600, 1200, true, 365},
      {"DS-2CD762MF-FB", 1, 1, qvVideoCodecH264, true, false, 1280, 720, true, 365},
      {"DS-2CD7133-E", 0, 0, qvVideoCodecH264, false, false, 640, 480, false, 0},
      {"DS-2CD7153-E", 0, 0, qvVideoCodecH264, false, false, 1600, 1200, false, 0},
      {"DS-2CD733F-E", 2, 2, qvVideoCodecH264, true, false, 640, 480, false, 365},
      {"DS-2CD753F-E", 2, 2, qvVideoCodecH264, true, false, 1600, 1200, false, 365},
      {"DS-2CD793PFWD-E", 2, 2, qvVideoCodecH264, true, false, 704, 576, false, 365},
      {"DS-2CD863PF-E", 1, 1, qvVideoCodecH264, true, false, 1280, 960, false, 365},
  };
  const int differRows[] = {0, 1, 2, 48, 49, 50, 51, 52, 53, 54, 55, 56};
  const char* const names[57] = {
      "DS-2CD852MF-E",  "DS-6101HFI-IP",   "DS-2CD862MF-E",  "DS-2CD802PF",    "DS-2CD802NF",    "DS-2CD802PF-E",
      "DS-2CD802NF-E",  "DS-2CD802PF-W",   "DS-2CD802NF-W",  "DS-2CD802P-IR1", "DS-2CD802N-IR1", "DS-2CD802P-IR3",
      "DS-2CD802N-IR3", "DS-2CD802P-IR5",  "DS-2CD802N-IR5", "DS-2CD812PF",    "DS-2CD812NF",    "DS-2CD812PF-E",
      "DS-2CD812NF-E",  "DS-2CD812PF-W",   "DS-2CD812NF-W",  "DS-2CD812P-IR1", "DS-2CD812N-IR1", "DS-2CD812P-IR3",
      "DS-2CD812N-IR3", "DS-2CD812P-IR5",  "DS-2CD812N-IR5", "DS-2CD832F",     "DS-2CD832F-E",   "DS-2CD892PF",
      "DS-2CD892NF",    "DS-2CD892PF-E",   "DS-2CD892NF-E",  "DS-2CD892PF-W",  "DS-2CD892NF-W",  "DS-2CD892P-IR1",
      "DS-2CD892N-IR1", "DS-2CD892P-IR3",  "DS-2CD892N-IR3", "DS-2CD892P-IR5", "DS-2CD892N-IR5", "DS-2CD702PF-E",
      "DS-2CD702NF-E",  "DS-2CD712PF-E",   "DS-2CD712NF-E",  "DS-2CD732F-E",   "DS-2CD792PF-E",  "DS-2CD792NF-E",
      "DS-2CD752MF-E",  "DS-2CD752MF-FB",  "DS-2CD762MF-FB", "DS-2CD7133-E",   "DS-2CD7153-E",   "DS-2CD733F-E",
      "DS-2CD753F-E",   "DS-2CD793PFWD-E", "DS-2CD863PF-E",
  };
  ASSERT_EQ(CHikvisionIPCam::GetModelCount(), 57);
  for (int i = 0; i < 57; ++i) {
    SCOPED_TRACE(names[i]);
    Want w = common;
    w.name = names[i];
    for (size_t k = 0; k < sizeof(differRows) / sizeof(differRows[0]); ++k) {
      if (differRows[k] == i) w = differ[k];
    }
    const LITE_MODEL_PARAM& r = sm_HikvisionModelParam[i];
    EXPECT_STREQ(r.Name, w.name);
    EXPECT_EQ(r.Brand, LITE_BRAND_HIKVISION);
    EXPECT_EQ(r.CamNum, 1);
    EXPECT_EQ(r.DINum, w.di);
    EXPECT_EQ(r.DONum, w.dout);
    EXPECT_STREQ(r.VideoCodecDesc, "H264");
    EXPECT_EQ(r.VideoCodec, w.codec);
    EXPECT_STREQ(r.AudioCodecDesc, w.audio ? "G.711" : "N/A");
    EXPECT_EQ(r.AudioCodec, w.audio ? qvACodecG711 : qvACodecNone);
    EXPECT_EQ(r.IsVideoServer != FALSE, w.server);
    EXPECT_EQ(r.MaxWidth, w.width);
    EXPECT_EQ(r.MaxHeight, w.height);
    EXPECT_EQ(r.IsMegaPixel != FALSE, w.mega);
    EXPECT_EQ(r.PTZCaps, w.ptz);
    EXPECT_TRUE(r.SupportMotionDetect);
  }
}

class HikvisionCameraTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model = "DS-2CD802PF-E", long id = 0) {
    LITE_CONNECT_PARAM p =
        camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_HIKVISION, LITE_PROTOCOL_TCP);
    p.Brand = LITE_BRAND_HIKVISION;
    p.ID = id;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CHikvisionFakeCamera m_cam;
};

TEST_F(HikvisionCameraTest, DetectsNewAndOldFirmware) {
  struct Case {
    std::string date, model, serial;
    const char* expected;  // null: not detected
  } cases[] = {
      {"100515", "DS-2CD802PF-E", "x", "DS-2CD802PF-E"},                 // the longest contained name
      {"100514", "DS-2CD852MF-E", "DS2CD802PF20100101", "DS-2CD802PF"},  // old: the serial number
      {"", "", "DS-2CD7153-E0120100101", "DS-2CD7153-E"},                // no date, a serial without "DS2"
      {"100515", "", "DS-2CD802PF", nullptr},                            // new firmware without its model
      {"100514", "", "DS2XX", nullptr},                                  // no row matches
  };
  for (const Case& c : cases) {
    m_cam.Set("/System/deviceInfo", DeviceInfo(c.date, c.model, c.serial));
    LITE_CONNECT_PARAM p = Record("");
    p.Brand = LITE_BRAND_TOLMO;
    BOOL failed = TRUE;
    EXPECT_EQ(HikvisionAutoDetectModule(&p, failed) != FALSE, c.expected != nullptr) << c.serial;
    if (c.expected == nullptr) {
      EXPECT_STREQ(p.ModelName, "") << c.serial;
      continue;
    }
    EXPECT_STREQ(p.ModelName, c.expected);
    EXPECT_EQ(p.Brand, LITE_BRAND_HIKVISION);
    EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_HIKVISION);
    EXPECT_EQ(p.Protocol, LITE_PROTOCOL_TCP);
  }
  // Another document, or no camera at all: only the latter is a socket failure.
  m_cam.Set("/System/deviceInfo", "<DeviceInfo version=\"2.0\"><model>DS-2CD802PF</model></DeviceInfo>");
  LITE_CONNECT_PARAM p = Record("");
  BOOL failed = FALSE;
  EXPECT_FALSE(HikvisionAutoDetectModule(&p, failed));
  EXPECT_FALSE(failed);
  m_cam.Stop();
  EXPECT_FALSE(HikvisionAutoDetectModule(&p, failed));
  EXPECT_TRUE(failed);
}

TEST_F(HikvisionCameraTest, ReadsTheCapabilities) {
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(HikvisionGetVideoParam(&p, &video));
  EXPECT_EQ(video.VideoFormatValue, COMPRESS_H264);
  EXPECT_EQ(video.VideoFormatList, 4u);
  EXPECT_EQ(video.ResolutionValue, "704x576");
  EXPECT_EQ(video.ResolutionValueList, "1280x720;704x576;352x288");
  EXPECT_EQ(video.ResolutionNameList, video.ResolutionValueList);
  // Bit-rate mode: a maximum above 4000 offers the largest rate; the current
  // 1000 is shown as its nearest list entry.
  EXPECT_EQ(video.QualityValueList.substr(video.QualityValueList.size() - 6), ";16384");
  EXPECT_EQ(video.QualityValue, "1024");
  EXPECT_EQ(video.FramerateValueList, "2500;2200;2000;1800;1600;1500;1200;1000;800;600;400;200;100");
  EXPECT_EQ(video.FramerateNameList, "25;22;20;18;16;15;12;10;8;6;4;2;1");
  EXPECT_EQ(video.FramerateValue, "2500");
  EXPECT_TRUE(video.bHasAudio && video.bEnableAudio);

  struct Limit {
    const char* max;
    const char* model;
    bool longList;
  } limits[] = {{"4000", "DS-2CD802PF-E", false}, {"4001", "DS-2CD802PF-E", true}, {"8000", "DS-6101HFI-IP", false}};
  for (const Limit& l : limits) {
    m_cam.Set("/Streaming/channels/1/capabilities", Capabilities("MPEG4", "CBR", l.max, "50"));
    LITE_CONNECT_PARAM q = Record(l.model);
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(HikvisionGetVideoParam(&q, &v));
    EXPECT_EQ(v.QualityValueList.find("16384") != std::string::npos, l.longList) << l.max << " " << l.model;
    EXPECT_EQ(v.VideoFormatList, 3u);
    EXPECT_EQ(v.FramerateValue, "100");
    EXPECT_EQ(v.bHasAudio, strcmp(l.model, "DS-6101HFI-IP") != 0 ? TRUE : FALSE);
  }

  // Fixed quality, old firmware: its names and the two-blank pattern.
  std::string caps = Capabilities("MJPEG", "VBR");
  caps.replace(caps.find("<fixedQuality opt="), 18, "<fixedQuality  opt=");
  caps.replace(caps.find("<videoResolutionWidth"), 0, "<videoResolution opt=\"D1,CIF\">D1</videoResolution>\n");
  m_cam.Set("/Streaming/channels/1/capabilities", caps);
  m_cam.Set("/System/deviceInfo", DeviceInfo("100514", "", "DS2CD802PF-E"));
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(HikvisionGetVideoParam(&p, &v));
  EXPECT_EQ(v.VideoFormatValue, COMPRESS_MJPEG);
  EXPECT_EQ(v.QualityValueList, "2;21;41;61;81;101");
  EXPECT_EQ(v.QualityValue, "61");
  EXPECT_EQ(v.QualityNameList, "Excellent;Fine;Normal;Low;Lower;Lowest");
  EXPECT_EQ(v.ResolutionValue, "D1");
  EXPECT_EQ(v.ResolutionValueList, "D1;CIF");

  // No capability document: success, nothing read; no codec: failure.
  m_cam.Set("/Streaming/channels/1/capabilities", "<html>no</html>");
  CAMERA_VIDEO_PARAM untouched;
  EXPECT_TRUE(HikvisionGetVideoParam(&p, &untouched));
  EXPECT_EQ(untouched.VideoFormatValue, COMPRESS_NONE);
  EXPECT_TRUE(untouched.QualityValueList.empty());
  m_cam.Set("/Streaming/channels/1/capabilities", Root("StreamingChannel") + "</StreamingChannel>");
  EXPECT_FALSE(HikvisionGetVideoParam(&p, &untouched));
}

TEST_F(HikvisionCameraTest, WritesTheChannelDocumentInPlace) {
  LITE_CONNECT_PARAM p = Record();
  const std::string original = Channel();
  auto lastPut = [&] {
    std::string body;
    for (const FakeRequest& r : m_cam.LogOf("/Streaming/channels/1")) {
      if (r.method == "PUT") body = r.body;
    }
    return body;
  };
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string doc = original;
    doc.replace(doc.find(from), from.size(), to);
    return doc;
  };

  CAMERA_VIDEO_PARAM video;
  video.VideoFormatValue = COMPRESS_H264;  // stored, not sent: its flag is clear
  video.FramerateValue = "1200";
  video.bFramerateChanged = TRUE;
  ASSERT_TRUE(HikvisionSetVideoParam(&p, &video));
  EXPECT_EQ(lastPut(), edited("<maxFrameRate>2500<", "<maxFrameRate>1200<"));
  CAMERA_VIDEO_PARAM stored;
  CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
  EXPECT_TRUE(IPCamLoadVideoParamFromIni(&p, &stored, &flags));
  EXPECT_EQ(stored.VideoFormatValue, COMPRESS_H264);

  struct Edit {
    const char* quality;
    std::string control, value;
  } edits[] = {{"61", "<videoQualityControlType>VBR<", "<fixedQuality>60<"},
               {"512", "<videoQualityControlType>CBR<", "<constantBitRate>512<"}};
  for (const Edit& e : edits) {
    m_cam.Set("/Streaming/channels/1", original);
    CAMERA_VIDEO_PARAM q;
    q.QualityValue = e.quality;
    q.bQualityChanged = TRUE;
    ASSERT_TRUE(HikvisionSetVideoParam(&p, &q));
    const std::string put = lastPut();
    EXPECT_NE(put.find(e.control), std::string::npos) << put;
    EXPECT_NE(put.find(e.value), std::string::npos) << put;
  }

  // New firmware: width and height; the audio switch after the frame rate.
  m_cam.Set("/Streaming/channels/1", original);
  CAMERA_VIDEO_PARAM r;
  r.ResolutionValue = "1280x720";
  r.bResolutionChanged = TRUE;
  r.VideoFormatValue = COMPRESS_MPEG4;
  r.bFormatChanged = TRUE;
  r.bEnableAudio = FALSE;
  r.bAudioChanged = TRUE;
  ASSERT_TRUE(HikvisionSetVideoParam(&p, &r));
  std::string expected = edited("<videoResolutionWidth>704<", "<videoResolutionWidth>1280<");
  expected.replace(expected.find("<videoResolutionHeight>576<"), 27, "<videoResolutionHeight>720<");
  expected.replace(expected.find("<videoCodecType>H.264<"), 22, "<videoCodecType>MPEG4<");
  expected.replace(expected.find("<enabled>true</enabled>\n<audio"), 23, "<enabled>false</enabled>");
  EXPECT_EQ(lastPut(), expected);
  EXPECT_NE(expected.find("<enabled>true</enabled>\n<Video>"), std::string::npos);
}

TEST_F(HikvisionCameraTest, ChannelDocumentsThatCannotBeEditedAreNotSent) {
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM video;
  video.FramerateValue = "120000";  // two bytes longer than the camera's value
  video.bFramerateChanged = TRUE;
  // Missing element, a document past the camera's size, a refused PUT.
  std::string missing = Channel();
  missing.erase(missing.find("<maxFrameRate>"), strlen("<maxFrameRate>2500</maxFrameRate>\n"));
  std::string large = Channel();
  large.insert(large.find("</StreamingChannel>"), std::string(3070 - large.size(), ' '));
  ASSERT_LT(large.size(), 3072u);
  for (const std::string& doc : {missing, large}) {
    m_cam.Set("/Streaming/channels/1", doc);
    m_cam.ClearLog();
    EXPECT_FALSE(HikvisionSetVideoParam(&p, &video));
    EXPECT_TRUE(m_cam.Puts("/Streaming/channels/1").empty());
  }
  m_cam.Set("/Streaming/channels/1", Channel());
  m_cam.ClearLog();
  // Only the PUT is refused: the GETs before it go first.
  m_cam.Answer("/Streaming/channels/1", [](const FakeRequest& r) {
    return r.method == "PUT" ? camkittest::HttpAnswer(403, "Forbidden", "")
                             : camkittest::HttpAnswer(200, "OK", Channel());
  });
  EXPECT_FALSE(HikvisionSetVideoParam(&p, &video));
  CAMERA_VIDEO_PARAM stored;
  CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
  EXPECT_FALSE(IPCamLoadVideoParamFromIni(&p, &stored, &flags));
  // No camera: nothing read, nothing sent.
  m_cam.Stop();
  EXPECT_FALSE(HikvisionSetVideoParam(&p, &video));
  EXPECT_FALSE(HikvisionGetVideoParam(&p, &video));
}

}  // namespace
}  // namespace hikvisiontest
