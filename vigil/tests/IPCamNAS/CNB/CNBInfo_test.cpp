// The CNB model table, registry answers, list parsers, detection and video
// settings against the fake camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/CNB/CNBFake.h"
#include "IPCamNAS/CNB/CNBIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace cnbtest {
namespace {

// Checks the CNB functions in two ways: the CNBModels tests call the lookups and list parsers with
// plain arguments, while the fixture's tests run detection, reading and writing against a
// CCNBFakeCamera on loopback. A fixture test sets group texts, which the camera serves to list
// queries, hands a CNB function a record aimed at the camera's port, then checks the filled
// structure or the orders received. The camera's groups, request log and order list live for a
// whole test, so the table loops must reset them or count from an offset between cases.
class CNBInfoTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_CNB, LITE_PROTOCOL_TCP);
    p.Brand = LITE_BRAND_CNB;
    return p;
  }
  // Saves the format alone: just the first flag is set, and the writer test loads the format back
  // with the same flags. A failed ASSERT in here ends this helper but not the test that called it.
  void SaveFormat(LITE_CONNECT_PARAM& p, eCompressType format) {
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = format;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &flags));
  }
  // Strips the 14 characters of "action=update&", so "action=update&audio.audioflag=1" comes back
  // as "audio.audioflag=1". The result covers every update since the test began, because the
  // camera's order list is not emptied between cases.
  std::vector<std::string> Updates() {
    std::vector<std::string> out;
    for (const std::string& o : m_cam.Orders())
      if (o.rfind("action=update&", 0) == 0) out.push_back(o.substr(14));
    return out;
  }

  // The test root and the short timings stand before the camera so that they are in place when it
  // is built and are torn down after it.
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CCNBFakeCamera m_cam;
};

TEST(CNBModels, LookupsByPrefixAndByWholeName) {
  EXPECT_EQ(CNBGetCamNumInfo("IBE"), 1);
  // Both counts start at 7, so the zeros below must have been written by the call.
  int di = 7, dout = 7;
  EXPECT_TRUE(CNBGetIOInfo("IBE", di, dout));
  EXPECT_EQ(di, 0);
  EXPECT_EQ(dout, 0);
  EXPECT_FALSE(CNBGetIOInfo("XBE", di, dout));
  // The bare prefix "IBE" was enough for the camera count and the I/O counts, but a manufacturer
  // is given for the whole model name only.
  EXPECT_EQ(CNBCheckManufacturer(LITE_BRAND_CNB, "IBE"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(CNBCheckManufacturer(LITE_BRAND_CNB, "IBE5810NCR"), LITE_MANUFACTORER_CNB);
  EXPECT_EQ(CNBCheckManufacturer(LITE_BRAND_SANTEC, "IGP1030"), LITE_MANUFACTORER_NONE);
  EXPECT_FALSE(CNBIsSupportMD("IGP1030"));
  EXPECT_EQ(kCNBModels.Exact("IPM3063P"), 18);
  // These two lines depend on position as well as content: a row inserted ahead of index 2 breaks
  // them.
  EXPECT_EQ(sm_CNBModelParam[2].AudioCodec, qvACodecAAC);
  EXPECT_EQ(sm_CNBModelParam[2].VideoCodec, qvVideoCodecMJPEG);

  // The default protocol does not need a table row: IDC4000T and IVC4000T-X default to HTTP
  // although their supported protocols come back as -1, the answer for a model without a row.
  // "Axis" and the empty name get neither.
  struct {
    const char* model;
    LITE_PROTOCOL defaultProtocol;
    int protocols;
  } kProtocols[] = {
      {"IDC4000T", LITE_PROTOCOL_HTTP, -1},  // a T model has no row
      {"IVC4000T-X", LITE_PROTOCOL_HTTP, -1}, {"IGP1030", LITE_PROTOCOL_TCP, 3}, {"IBE", LITE_PROTOCOL_TCP, 3},
      {"Axis", LITE_PROTOCOL_NONE, -1},       {"", LITE_PROTOCOL_NONE, -1},
  };
  for (const auto& c : kProtocols) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(CNBGetDefaultProtocol(c.model), c.defaultProtocol);
    EXPECT_EQ(CNBSupportedProtocols(c.model), c.protocols);
  }
  EXPECT_FALSE(CNBIsProtocolEnabled(LITE_PROTOCOL_HTTP, "IGP1030"));
  EXPECT_TRUE(CNBIsProtocolEnabled(LITE_PROTOCOL_UDP, "IGP1030"));

  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("IGP1030", 80, LITE_MANUFACTORER_CNB);
  p.Brand = LITE_BRAND_CNB;
  for (long port : {80L, 0L, -1L, 8080L}) {
    p.Port = port;
    // The old text must be replaced, not added to. Ports 80, 0 and -1 all give the address without
    // a port; 8080 is appended.
    QvString url = "old";
    ASSERT_TRUE(CNBGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(std::string(url.c_str()), port == 8080 ? "http://127.0.0.1:8080" : "http://127.0.0.1");
  }
  p.Brand = LITE_BRAND_SANTEC;
  QvString url;
  EXPECT_FALSE(CNBGetWebInterfaceUrl(&p, url, nullptr));
  // The record is shared by the checks below, so it becomes a CNB one again first.
  p.Brand = LITE_BRAND_CNB;

  EXPECT_EQ(CNBIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_CAMERA);
  SUB_STREAM_PARAM sub;
  ASSERT_TRUE(CNBGetSubStreamParam(&p, &sub));
  EXPECT_EQ(std::string(sub.sFrameRateRangeLow), "0.1~10");
  EXPECT_EQ(std::string(sub.sResolutionRangeMin), "CIF~SXGA");
  strcpy(p.ModelName, "IDP4000VR");
  EXPECT_EQ(CNBIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_NONE);
  SUB_STREAM_PARAM untouched;
  // A refused call must leave the caller's structure alone; the marker text would show a write.
  strcpy(untouched.sFormatLow, "keep");
  EXPECT_FALSE(CNBGetSubStreamParam(&p, &untouched));
  EXPECT_EQ(std::string(untouched.sFormatLow), "keep");
  // A prefix is not enough here either: IGP1030 has dual streaming, "IGP" has none.
  strcpy(p.ModelName, "IGP");
  EXPECT_EQ(CNBIsSupportDualStreaming(&p), kDUAL_STREAM_SUPPORT_NONE);
}

TEST(CNBModels, ListParsers) {
  // A value starts after the "=" and the blanks behind it and runs to the end of its line. In
  // "codec\r\n =  3 \r\n" the line break before the "=" is passed over and the trailing blank is
  // kept, which gives "3 ". Without a "=" the key counts as not found. The key may match inside a
  // longer word, so "framerate" finds the 8 of "dualframerate".
  struct {
    const char* text;
    const char* key;
    bool found;
    const char* value;
  } kTexts[] = {
      {"codec = 3\r\nbitrate=2000\r\n", "codec", true, "3"},
      {"codec\r\n =  3 \r\n", "codec", true, "3 "},
      {"codec 3\r\n", "codec", false, ""},
      {"resolution=640x480", "resolution", true, "640x480"},            // the end of the text ends the value
      {"dualframerate=8\r\nframerate=25\r\n", "framerate", true, "8"},  // the first occurrence counts
      {"platform=\r\n", "platform", true, ""},
      {"", "codec", false, ""},
  };
  for (const auto& c : kTexts) {
    SCOPED_TRACE(c.text);
    // Refilled for each case, so "unset" afterwards proves that a failed lookup wrote nothing.
    char value[16] = "unset";
    EXPECT_EQ(CNBGetOptionsAsString(c.text, c.key, value, sizeof(value)) != FALSE, c.found);
    EXPECT_STREQ(value, c.found ? c.value : "unset");
  }
  // Six bytes hold five characters and the terminator, so "IDC4000T-lobby" ends up as "IDC40".
  char small[6];
  ASSERT_TRUE(CNBGetOptionsAsString("hostname = IDC4000T-lobby\r\n", "hostname", small, sizeof(small)));
  EXPECT_STREQ(small, "IDC40");  // cut to the field

  // Reading stops at the first character that is no digit, so "12;x" gives 12; a value without
  // digits counts as not found. "counter=4" fails because "er" stands between the key and the "=":
  // what follows the key matters, though what precedes it does not.
  struct {
    const char* text;
    bool found;
    int value;
  } kNumbers[] = {{"count = 12;x\r\n", true, 12},
                  {"count=-3\r\n", true, -3},
                  {"count=abc\r\n", false, 0},
                  {"count=\r\n", false, 0},
                  {"counter=4", false, 0}};
  for (const auto& c : kNumbers) {
    SCOPED_TRACE(c.text);
    // 99 must survive each failed lookup.
    int v = 99;
    EXPECT_EQ(CNBGetOptionsAsInt(c.text, "count", v) != FALSE, c.found);
    EXPECT_EQ(v, c.found ? c.value : 99);
  }
}

TEST_F(CNBInfoTest, DetectionFromThePlatform) {
  // The whole platform text becomes the model, even when only a part of it matches a row. For
  // DM365-T1 the network list decides: its hostname replaces the model, a list without a hostname
  // leaves DM365-T1 standing, and no list at all means nothing is found.
  struct {
    const char* platform;
    const char* network;  // null: no network list
    bool found;
    const char* model;
    LITE_PROTOCOL protocol;
  } kCases[] = {
      {"platform = IGP1030\r\n", nullptr, true, "IGP1030", LITE_PROTOCOL_TCP},
      // The first row whose name occurs wins: IGP1030 stands before IGP1000.
      {"platform = cam-IGP1000-IGP1030\r\n", nullptr, true, "cam-IGP1000-IGP1030", LITE_PROTOCOL_TCP},
      {"platform = DM365-T1\r\n", "hostname = IDC4000T\r\n", true, "IDC4000T", LITE_PROTOCOL_HTTP},
      {"platform = DM365-T1\r\n", "ip = 1.2.3.4\r\n", true, "DM365-T1", LITE_PROTOCOL_HTTP},
      {"platform = DM365-T1\r\n", nullptr, false, "", LITE_PROTOCOL_NONE},
      {"platform = XYZ100\r\n", nullptr, false, "", LITE_PROTOCOL_NONE},
      {"version = 1\r\n", nullptr, false, "", LITE_PROTOCOL_NONE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.platform) + (c.network ? c.network : ""));
    m_cam.Group("sysinfo", c.platform);
    if (c.network) m_cam.Group("network", c.network);
    else m_cam.Erase("group:network");
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record("");
    // Cleared so that the CNB brand checked below can only come from the detection.
    p.Brand = LITE_BRAND_NONE;
    BOOL socketFail = TRUE;
    EXPECT_EQ(CNBAutoDetectModule(&p, socketFail) != FALSE, c.found);
    EXPECT_STREQ(p.ModelName, c.model);
    if (c.found) {
      EXPECT_EQ(p.Protocol, c.protocol);
      EXPECT_EQ(p.Brand, LITE_BRAND_CNB);
      EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_CNB);
    }
    // A T camera whose network list fails is asked once per row.
    if (!c.found && c.network == nullptr && strstr(c.platform, "T1") != nullptr) {
      // CountOf takes in every Param.cgi request since ClearLog, whichever group it asked for. The
      // number is tied to the model table and moves when rows are added.
      EXPECT_EQ(m_cam.CountOf("/cgi-bin/Param.cgi"), 20u);
      EXPECT_TRUE(socketFail);  // the caller's value stands
    } else if (!c.found) {
      // The camera did answer, so the TRUE set beforehand must have been turned to FALSE.
      EXPECT_FALSE(socketFail);
    }
  }
  // Kept before Stop so that the next record aims at a port where the camera no longer listens.
  // The flag starts at FALSE this time, so TRUE must come from the failed connection.
  const int port = m_cam.Port();
  m_cam.Stop();
  LITE_CONNECT_PARAM gone = camkittest::LoopbackCamera("", port, LITE_MANUFACTORER_CNB);
  BOOL socketFail = FALSE;
  EXPECT_FALSE(CNBAutoDetectModule(&gone, socketFail));
  EXPECT_TRUE(socketFail);
}

TEST_F(CNBInfoTest, ReaderFillsListsByModelAndValuesFromTheCamera) {
  m_cam.Group("audio", "audioflag = 1\r\nencoding = 3\r\n");
  // Codec 1 reads as MJPEG, 2 as MPEG-4 and 3 as H.264; the unknown 9 falls back to MPEG-4. The
  // quality value is "quality" for MJPEG and "bitrate" otherwise: with quality=7 and bitrate=3000,
  // IVP4030VR gives 7 and IGP1000 gives 3000. A missing frame rate stays empty.
  struct {
    const char* model;
    const char* video;
    int rates;
    const char* resolutions;
    eCompressType format;
    const char* quality;
    const char* rate;
  } kCases[] = {
      {"IVP4030VR", "codec=1\r\nquality=7\r\nbitrate=3000\r\nresolution=4\r\nframerate=10\r\n", 24, "1;2;4;5",
       COMPRESS_MJPEG, "7", "10"},
      {"IGP1000", "codec=3\r\nquality=7\r\nbitrate=3000\r\nresolution=2\r\nframerate=10\r\n", 30, "1;2", COMPRESS_H264,
       "3000", "10"},
      // "framerate" is found inside "dualframerate" when that comes first.
      {"ISS2765PW", "codec=2\r\nbitrate=1500\r\nresolution=3\r\ndualframerate=8\r\nframerate=25\r\n", 30, "1;3",
       COMPRESS_MPEG4, "1500", "8"},
      {"IGP1030", "codec=9\r\nbitrate=1500\r\n", 24, "1;2;4;5", COMPRESS_MPEG4, "1500", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.model);
    m_cam.Group("video", c.video);
    LITE_CONNECT_PARAM p = Record(c.model);
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(CNBGetVideoParam(&p, &v));
    // Spells out the expected list from its length: 24 becomes "1;2;...;24".
    std::string rates = "1";
    for (int n = 2; n <= c.rates; ++n) rates += ";" + std::to_string(n);
    EXPECT_EQ(std::string(v.FramerateValueList.c_str()), rates);
    EXPECT_EQ(std::string(v.ResolutionValueList.c_str()), c.resolutions);
    EXPECT_EQ(std::string(v.QualityValueList.c_str()), "1;2;3;4;5;6;7;8;9;10");
    EXPECT_EQ(v.VideoFormatValue, c.format);
    EXPECT_EQ(std::string(v.QualityValue.c_str()), c.quality);
    EXPECT_EQ(std::string(v.FramerateValue.c_str()), c.rate);
    EXPECT_EQ(v.VideoFormatList, 7u);
    EXPECT_TRUE(v.bHasAudio);
    EXPECT_TRUE(v.bEnableAudio);
  }

  // A T model: its resolution by size, the MPEG-4 values or the dual ones.
  m_cam.Group("video", "resolution=640x480\r\ndualquality=5\r\ndualframerate=6\r\nbitrate=900\r\nframerate=20\r\n");
  LITE_CONNECT_PARAM t = Record("IDC4000T");
  CAMERA_VIDEO_PARAM v;
  // This text has no codec key, so the format rests on what was saved for the camera. With nothing
  // saved, the quality is the bitrate, 900; once MJPEG is saved below, it is dualquality, 5. The
  // size 640x480 becomes choice "2".
  ASSERT_TRUE(CNBGetVideoParam(&t, &v));  // nothing saved: MPEG-4
  EXPECT_EQ(std::string(v.ResolutionValue.c_str()), "2");
  EXPECT_EQ(std::string(v.QualityValue.c_str()), "900");
  EXPECT_EQ(std::string(v.FramerateValue.c_str()), "6");  // again the first occurrence
  EXPECT_EQ(v.VideoFormatList, 3u);
  SaveFormat(t, COMPRESS_MJPEG);
  // A fresh structure, so the 5 cannot be left over from the call before.
  CAMERA_VIDEO_PARAM mj;
  ASSERT_TRUE(CNBGetVideoParam(&t, &mj));
  EXPECT_EQ(std::string(mj.QualityValue.c_str()), "5");

  // The audio list failing: its flag is looked for in the video list.
  m_cam.Erase("group:audio");
  CAMERA_VIDEO_PARAM noAudio;
  LITE_CONNECT_PARAM p = Record("IGP1000");
  // The video text still set has no audioflag, so the call fails, yet the lists that depend on the
  // model alone are already filled. FALSE does not mean an untouched structure.
  EXPECT_FALSE(CNBGetVideoParam(&p, &noAudio));
  EXPECT_EQ(std::string(noAudio.ResolutionValueList.c_str()), "1;2");
  m_cam.Group("video", "codec=2\r\naudioflag=0\r\n");
  EXPECT_TRUE(CNBGetVideoParam(&p, &noAudio));
  EXPECT_FALSE(noAudio.bEnableAudio);
  m_cam.Erase("group:video");
  CAMERA_VIDEO_PARAM none;
  EXPECT_FALSE(CNBGetVideoParam(&p, &none));
  EXPECT_EQ(std::string(none.FramerateValueList.c_str()).substr(0, 5), "1;2;3");
}

TEST_F(CNBInfoTest, WriterSendsAudioThenVideoOrders) {
  // Orders are listed without their "action=update&". Models with a row get one order for
  // resolution and frame rate and a second for the codec, where the same 2000 goes out as quality
  // for MJPEG and as bitrate otherwise. T models get a single order, with the dual keys for MJPEG.
  struct {
    const char* model;
    eCompressType format;
    BOOL hasAudio;
    std::vector<std::string> orders;
  } kCases[] = {
      {"IGP1030", COMPRESS_H264, FALSE, {"video.resolution=2&video.framerate=15", "video.codec=3&video.bitrate=2000"}},
      {"IGP1030",
       COMPRESS_MJPEG,
       TRUE,
       {"audio.audioflag=1", "video.resolution=2&video.framerate=15", "video.codec=1&video.quality=2000"}},
      {"IGP1000", COMPRESS_MPEG4, FALSE, {"video.resolution=2&video.framerate=15", "video.codec=2&video.bitrate=2000"}},
      {"IDC4000T", COMPRESS_MPEG4, FALSE, {"video.resolution=2&video.framerate=15&video.bitrate=2000"}},
      {"IVC4000T", COMPRESS_MJPEG, FALSE, {"video.resolution=2&video.dualframerate=15&video.dualquality=2000"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.model);
    m_cam.ClearLog();
    // ClearLog does not empty the order list, so the new orders are found by offset. The offset
    // counts all orders but is applied to the updates, which fits as long as every order so far
    // was an update.
    const size_t before = m_cam.Orders().size();
    LITE_CONNECT_PARAM p = Record(c.model);
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = c.format;
    v.ResolutionValue = "2";
    v.FramerateValue = "15";
    v.QualityValue = "2000";
    v.bHasAudio = c.hasAudio;
    // Set in every case, so a missing audio order shows that bHasAudio decides whether one is
    // sent.
    v.bEnableAudio = TRUE;
    ASSERT_TRUE(CNBSetVideoParam(&p, &v));
    std::vector<std::string> got = Updates();
    got.erase(got.begin(), got.begin() + static_cast<long>(before));
    EXPECT_EQ(got, c.orders);
    CAMERA_VIDEO_PARAM saved;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    // Writing also saves the format locally, which the reader depends on for T models.
    ASSERT_TRUE(IPCamLoadVideoParamFromIni(&p, &saved, &flags));
    EXPECT_EQ(saved.VideoFormatValue, c.format);
  }
  // A value cannot add an order of its own.
  LITE_CONNECT_PARAM p = Record("IGP1000");
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_MJPEG;
  v.ResolutionValue = "1&video.codec=3";
  v.bHasAudio = FALSE;
  m_cam.ClearLog();
  ASSERT_TRUE(CNBSetVideoParam(&p, &v));
  // The log was just cleared and no audio order precedes it, so entry 0 is the order carrying the
  // resolution.
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/Param.cgi").at(0).query.find("&video.codec=3"), std::string::npos);

  // The audio order failing ends the write before anything else.
  const int port = m_cam.Port();
  m_cam.Stop();
  LITE_CONNECT_PARAM gone = camkittest::LoopbackCamera("IGP1000", port, LITE_MANUFACTORER_CNB);
  CAMERA_VIDEO_PARAM a;
  // Makes the audio order the first one due, and with the camera stopped it cannot be delivered.
  a.bHasAudio = TRUE;
  EXPECT_FALSE(CNBSetVideoParam(&gone, &a));
}

}  // namespace
}  // namespace cnbtest
