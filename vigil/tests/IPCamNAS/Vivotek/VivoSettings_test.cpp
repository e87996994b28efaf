// The Vivotek video-settings read and write against fake camera stores: the
// lists each series and model offers, and the orders on the wire.
#include <gtest/gtest.h>

#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"
#include "IPCamNAS/Vivotek/VivoTestUtil.h"
#include "core/IPCamInfo.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

// Camera parameters by name, in the order a case loads them into the fake camera with Set before
// the call under test. A parameter left out stays unset on that camera, and some cases rely on
// this.
typedef std::vector<std::pair<std::string, std::string>> Store;

std::string Pair(const QvStringPairs& v, const char* key) {
  for (const auto& p : v) {
    if (p.first == key) return p.second;
  }
  return "<none>";
}

// The timing override is a member, so it is in place before each test body starts and goes away
// after it. Tests that measure a wait therefore take their bound from CamTiming() and not from a
// fixed number.
class VivoSettingsTest : public ::testing::Test {
 protected:
  CCamTimingOverride m_timing{ShortTimings()};
};

TEST_F(VivoSettingsTest, ReadListsPerSeriesAndModel) {
  // Sizes are numbered from 1 in list order, so these five give "1;2;3;4;5" and 800x600 is "4".
  // Not each model offers them as they stand: the IP7130 case expects only the first three, and
  // the IP8332 case expects seventeen values whatever this list says.
  const Store capability5 = {{"capability_videoin_resolution", "176x144,320x240,640x480,800x600,1280x960"}};
  struct Case {
    const char* model;
    LITE_BRAND brand;
    Store store;
    DWORD formats;
    eCompressType format;
    // Null leaves the names unchecked, as for IP8332; the values are still compared.
    const char* resNames;
    const char* resValues;
    const char* defRates;   // the "xdefx" pair's names, or the plain list
    // Kept apart from the names because the two can differ: the 50 Hz IP8332 case expects the name
    // 50 in the same place as the value 60. It is compared only when the read sets bFramerateExt.
    const char* defValues;  // its values
    // Either the levels 1 to 5 or, for the H.264 cases whose rate control mode is "cbr", bit
    // rates. The top rate depends on the model: FE8171 goes up to 12000000, IP8133W stops at
    // 4000000.
    const char* qualityValues;
  } cases[] = {
      {"TC-131",
       LITE_BRAND_TOLMO,
       {},
       2,
       COMPRESS_MPEG4,
       "352x240/352x288;704x480/704x576",
       "3;5",
       "1;2;3;5;10;15;20;25;30",
       "1;2;3;5;10;15;20;25;30",
       "1;2;3;4;5"},
      {"FCS-1010",
       LITE_BRAND_LEVELONE,
       {},
       2,
       COMPRESS_MPEG4,
       "Half;Half x2;Normal;Normal x2;Double",
       "1;2;3;4;5",
       "1;2;3;5;10;15;20;25",
       "1;2;3;5;10;15;20;25",
       "1;2;3;4;5"},
      {"IP7137",
       LITE_BRAND_VIVOTEK,
       {},
       2,
       COMPRESS_MPEG4,
       "176 x 144;320 x 240;640 x 480",
       "2;3;4",
       "1;2;3;5;10;15;20;25;30",
       "1;2;3;5;10;15;20;25;30",
       "1;2;3;4;5"},
      {"IP7130",
       LITE_BRAND_VIVOTEK,
       {{"videoin_c0_s0_codectype", "mjpeg"}, {"status_videomode_c0", "ntsc"}, capability5[0]},
       3,
       COMPRESS_MJPEG,
       "176x144;320x240;640x480",
       "1;2;3",
       "1;2;3;5;8;10;15;20;25;30",
       "1;2;3;5;8;10;15;20;25;30",
       "1;2;3;4;5"},
      {"IP8332",
       LITE_BRAND_VIVOTEK,
       {{"videoin_c0_s0_codectype", "mjpeg"}, {"videoin_c0_cmosfreq", "50"}, capability5[0]},
       7,
       COMPRESS_MJPEG,
       nullptr,
       "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17",
       "1;2;3;5;8;10;15;20;25;50",
       "1;2;3;5;8;10;15;20;25;60",
       "1;2;3;4;5"},
      {"FE8171",
       LITE_BRAND_VIVOTEK,
       {{"videoin_c0_s0_codectype", "h264"}, {"videoin_c0_s0_h264_ratecontrolmode", "cbr"}, capability5[0]},
       7,
       COMPRESS_H264,
       "176x144;320x240;640x480;800x600;1280x960",
       "1;2;3;4;5",
       "1;2;3;5;8;10;12;15",
       "1;2;3;5;8;10;12;15",
       "20000;30000;40000;50000;64000;128000;256000;512000;768000;1000000;1500000;2000000;3000000;4000000;6000000;"
       "8000000;10000000;12000000"},
      {"IP8133W",
       LITE_BRAND_VIVOTEK,
       {{"videoin_c0_s2_codectype", "h264"}, {"videoin_c0_s2_h264_ratecontrolmode", "cbr"}, capability5[0]},
       7,
       COMPRESS_H264,
       "176x144;320x240;640x480;800x600;1280x960",
       "1;2;3;4;5",
       "1;2;3;5;8;10;15;20;25;30",
       "1;2;3;5;8;10;15;20;25;30",
       "20000;30000;40000;50000;64000;128000;256000;512000;768000;1000000;1500000;2000000;3000000;4000000"},
  };
  for (const Case& c : cases) {
    // A new camera for each case, so no parameter of an earlier store can reach a later model's
    // read.
    CVivoFakeCamera cam;
    for (const auto& kv : c.store) cam.Set(kv.first, kv.second);
    LITE_CONNECT_PARAM rec = CamRecord(c.model, cam.Port(), c.brand);
    CAMERA_VIDEO_PARAM v;
    EXPECT_TRUE(IPCamGetVideoParam(&rec, &v)) << c.model;
    EXPECT_EQ(v.VideoFormatList, c.formats) << c.model;
    EXPECT_EQ(v.VideoFormatValue, c.format) << c.model;
    if (c.resNames) {
      EXPECT_EQ(v.ResolutionNameList, c.resNames) << c.model;
    }
    EXPECT_EQ(v.ResolutionValueList, c.resValues) << c.model;
    // Frame rates come back in one of two shapes. With bFramerateExt set they are in keyed pairs
    // and the plain name list must be empty; otherwise the plain list alone carries them.
    if (v.bFramerateExt) {
      EXPECT_EQ(Pair(v.FramerateNameListExt, "xdefx"), c.defRates) << c.model;
      EXPECT_EQ(Pair(v.FramerateValueListExt, "xdefx"), c.defValues) << c.model;
      EXPECT_EQ(v.FramerateNameList, "") << c.model;
    } else {
      EXPECT_EQ(v.FramerateNameList, c.defRates) << c.model;
    }
    EXPECT_EQ(v.QualityValueList, c.qualityValues) << c.model;
  }
}

TEST_F(VivoSettingsTest, ReadPairsValuesAndAudio) {
  CVivoFakeCamera cam;
  // The sizes are separated by spaces here and by commas in the other tests, so the read has to
  // take both forms.
  for (const auto& kv : Store{{"videoin_c0_s0_codectype", "mjpeg"},
                              {"videoin_c0_cmosfreq", "60"},
                              {"capability_videoin_resolution", "320x240 640x480 1280x1024 1600x1200"},
                              {"videoin_c0_s0_resolution", "1280x1024"},
                              {"videoin_c0_s0_mjpeg_quant", "4"},
                              {"videoin_c0_s0_mjpeg_maxframe", "12"},
                              {"audioin_c0_mute", "0"}}) {
    cam.Set(kv.first, kv.second);
  }
  LITE_CONNECT_PARAM rec = CamRecord("IP8161", cam.Port());
  CAMERA_VIDEO_PARAM v;
  EXPECT_TRUE(VivoGetVideoParam(&rec, &v));
  EXPECT_EQ(Pair(v.FramerateNameListExt, "6"), "1;2;3;5;8;10;15");
  EXPECT_EQ(Pair(v.FramerateValueListExt, "5"), "1;2;3;5;8;10;15");
  // 1280x1024 is the third of the camera's four sizes, so the value is its position, "3", and not
  // the size text.
  EXPECT_EQ(v.ResolutionValue, "3");
  EXPECT_EQ(v.QualityValue, "4");
  EXPECT_EQ(v.FramerateValue, "12");
  EXPECT_TRUE(v.bHasAudio);
  // The camera reports mute, the opposite of the flag: mute "0" reads as audio enabled.
  EXPECT_TRUE(v.bEnableAudio);

  // A failing audio query fails the read although every list is filled.
  cam.Erase("audioin_c0_mute");
  // From here the handler answers the parameter queries. It refuses a whole request that mentions
  // audioin and otherwise returns only those of the three listed parameters that the query names,
  // with values still taken from the camera's store.
  cam.Answer("/cgi-bin/admin/getparam.cgi", [&cam](const FakeRequest& r) {
    if (r.query.find("audioin") != std::string::npos) return HttpAnswer(500, "Error", "");
    std::string body;
    for (const char* k : {"videoin_c0_s0_codectype", "capability_videoin_resolution", "videoin_c0_s0_resolution"}) {
      if (r.query.find(k) != std::string::npos) body += std::string(k) + "='" + cam.Get(k) + "'\r\n";
    }
    return HttpAnswer(200, "OK", body);
  });
  // A fresh result, so the lists checked below cannot be left over from the successful read.
  CAMERA_VIDEO_PARAM w;
  EXPECT_FALSE(VivoGetVideoParam(&rec, &w));
  EXPECT_EQ(w.ResolutionValueList, "1;2;3;4");
  EXPECT_EQ(w.QualityValueList, "1;2;3;4;5");

  LITE_CONNECT_PARAM unknown = CamRecord("nothing", cam.Port());
  // The earlier reads are in the log; without clearing it the check that an unknown model causes
  // no request at all would fail.
  cam.ClearLog();
  EXPECT_FALSE(VivoGetVideoParam(&unknown, &w));
  EXPECT_TRUE(cam.Log().empty());
}

// One write and the orders it must cause. An empty resolution, frame rate or quality means that
// value is not being set, so its parameter must be absent from the order.
struct WriteCase {
  const char* name;
  const char* model;
  Store store;
  eCompressType format;
  const char* resolution;
  const char* framerate;
  const char* quality;
  BOOL audio;
  // Matters only to some models. The IP7138 and IP8133W cases set it and expect audioin_c0_mute,
  // which is the inverse of audio (audio 1 gives mute=0). The 6000 and 7000 cases expect
  // Audio_transfermode although it is 0, and FD7130 expects no audio parameter although it is 1.
  BOOL audioChanged;
  BOOL qualityChanged;
  const char* wire;  // the requests other than the queries, one per line
};

// Flattens the camera's log into one string, a line per request in order of arrival, so one
// comparison checks content, order and number. A GET appears as its target; a POST has its body
// joined on with "?" and " POST" added, so body "size=4&flip=no" reads
// "/cgi-bin/video.cgi?size=4&flip=no POST". Parameter and config file queries are left out, so an
// empty result means that nothing was set, not that nothing was asked.
std::string Orders(const CVivoFakeCamera& cam) {
  std::string out;
  for (const FakeRequest& r : cam.Log()) {
    if (r.path == "/cgi-bin/admin/getparam.cgi" || r.path == "/cgi-bin/admin/configfile.cgi") continue;
    out += r.method == "POST" ? r.path + "?" + r.body + " POST" : r.target;
    out += "\n";
  }
  return out;
}

TEST_F(VivoSettingsTest, WriteOrdersPerSeries) {
  // The 2000 and 3000 series orders carry flip=no, and the 3000 series mirror=no as well, so the
  // camera must hold these values beforehand. WriteEdgeCases shows the write failing when they are
  // missing.
  const Store flips = {{"<flip>", "NO"}, {"<mirror>", "NO"}, {"<vertical flip>", "NO"}};
  // The fifth size is 1280x1024, yet the IP7138 case asks for "5" in MPEG-4 and expects 800x600,
  // the fourth, on the wire.
  const Store v2 = {{"capability_videoin_resolution", "176x144,320x240,640x480,800x600,1280x1024"}};
  // The quality value selects the mode. On IP6114 "1000000" goes out as Video_bitrate with
  // Video_quality=0, while "3" goes out as Video_quant with Video_quality=1. In H.264, "3" becomes
  // vbr with quant 5 and "512000" becomes cbr with that bit rate; the mode is first sent in an
  // order of its own, then repeated with the other values. A size the model lacks, such as "9" on
  // IP7137, is dropped and the rest is still sent.
  const WriteCase cases[] = {
      {"2000 size", "VS2401", flips, COMPRESS_MJPEG, "2", "", "", 0, 0, 0, "/cgi-bin/video.cgi?size=4&flip=no POST\n"},
      {"2000 nothing", "VS2401", flips, COMPRESS_MJPEG, "", "", "", 0, 0, 0, ""},
      {"3000 frame", "IP3135", flips, COMPRESS_MPEG4, "", "10", "", 1, 0, 0,
       "/setup/video.cgi?frame=10&flip=no&mirror=no POST\n"},
      {"6000 bit rate",
       "IP6114",
       {},
       COMPRESS_MJPEG,
       "",
       "",
       "1000000",
       1,
       0,
       0,
       "/cgi-bin/admin/setparam.cgi?Video_codectype=1&Audio_transfermode=0&Video_quality=0&Video_bitrate=1000000 "
       "POST\n"},
      {"6000 quant",
       "IP6114",
       {},
       COMPRESS_MPEG4,
       "3",
       "25",
       "3",
       0,
       0,
       0,
       "/cgi-bin/admin/setparam.cgi?Video_codectype=0&Audio_transfermode=4&Video_size=3&Video_quality=1&"
       "Video_quant=3&Video_maxframe=25 POST\n"},
      {"7000 size 5",
       "IP7137",
       {},
       COMPRESS_MPEG4,
       "5",
       "",
       "",
       1,
       0,
       0,
       "/cgi-bin/admin/setparam.cgi?nosync=1&Audio_transfermode=3&Video_resolution=640x480 POST\n"},
      {"7000 size 9",
       "IP7137",
       {},
       COMPRESS_MPEG4,
       "9",
       "",
       "",
       0,
       0,
       0,
       "/cgi-bin/admin/setparam.cgi?nosync=1&Audio_transfermode=4 POST\n"},
      {"2403",
       "VS2403",
       {},
       COMPRESS_MJPEG,
       "1",
       "6",
       "2",
       0,
       0,
       0,
       "/cgi-bin/admin/setparam.cgi?Video_size_0=1&Video_maxframe_0=6&Video_quality_0=2 POST\n"},
      {"IP7138 MPEG-4 1280x1024", "IP7138", v2, COMPRESS_MPEG4, "5", "", "", 1, 1, 0,
       "/cgi-bin/admin/setparam.cgi?nosync=1&videoin_c0_s0_codectype=mpeg4&audioin_c0_mute=0&"
       "videoin_c0_s0_resolution=800x600\n"},
      {"FD8134 size 1",
       "FD8134",
       {},
       COMPRESS_MJPEG,
       "1",
       "",
       "",
       0,
       1,
       0,
       "/cgi-bin/admin/setparam.cgi?nosync=1&videoin_c0_s0_codectype=mjpeg&videoin_c0_s0_resolution=176x144&"
       "roi_c0_s0_size=1024x768\n"},
      {"H.264 level",
       "IP7142",
       {},
       COMPRESS_H264,
       "",
       "",
       "3",
       0,
       0,
       0,
       "/cgi-bin/admin/setparam.cgi?videoin_c0_s0_h264_ratecontrolmode=vbr\n"
       "/cgi-bin/admin/setparam.cgi?nosync=1&videoin_c0_s0_codectype=h264&videoin_c0_s0_h264_ratecontrolmode=vbr&"
       "videoin_c0_s0_h264_quant=5\n"},
      {"IP8133W bit rate",
       "IP8133W",
       {},
       COMPRESS_H264,
       "",
       "20",
       "512000",
       0,
       1,
       1,
       "/cgi-bin/admin/setparam.cgi?videoin_c0_s2_h264_ratecontrolmode=cbr\n"
       "/cgi-bin/admin/setparam.cgi?nosync=1&videoin_c0_s2_codectype=h264&audioin_c0_mute=1&"
       "videoin_c0_s2_h264_maxframe=20&videoin_c0_s2_h264_ratecontrolmode=cbr&videoin_c0_s2_h264_bitrate=512000\n"},
      {"no audio codec",
       "FD7130",
       {},
       COMPRESS_MJPEG,
       "",
       "",
       "",
       1,
       1,
       0,
       "/cgi-bin/admin/setparam.cgi?nosync=1&videoin_c0_s0_codectype=mjpeg\n"},
  };
  for (const WriteCase& c : cases) {
    CVivoFakeCamera cam;
    for (const auto& kv : c.store) cam.Set(kv.first, kv.second);
    LITE_CONNECT_PARAM rec = CamRecord(c.model, cam.Port());
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = c.format;
    v.ResolutionValue = c.resolution;
    v.FramerateValue = c.framerate;
    v.QualityValue = c.quality;
    v.bEnableAudio = c.audio;
    v.bAudioChanged = c.audioChanged;
    v.bQualityChanged = c.qualityChanged;
    // Success is expected even where nothing goes out, as in "2000 nothing": having no value to
    // set is not an error.
    EXPECT_TRUE(IPCamSetVideoParam(&rec, &v)) << c.name;
    EXPECT_EQ(Orders(cam), c.wire) << c.name;
  }
}

TEST_F(VivoSettingsTest, WriteOptionsOrderBetweenItsWaits) {
  CVivoFakeCamera cam;
  cam.Set("capability_videoin_resolution", "320x240,640x480,1280x960,1600x1200");
  // The camera starts in another mode than the write needs, which is what brings in the separate
  // options order expected below.
  cam.Set("videoin_c0_options", "framerate");
  LITE_CONNECT_PARAM rec = CamRecord("IP7161", cam.Port());
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_MJPEG;
  v.ResolutionValue = "4";
  v.FramerateValue = "30";
  EXPECT_TRUE(VivoSetVideoParam(&rec, &v));
  // The write lowers the rate in the caller's own record: 30 was asked for at 1600x1200, and 15 is
  // both left here and sent as maxframe.
  EXPECT_EQ(v.FramerateValue, "15");
  auto log = cam.Log();
  // Two queries, then the options order, then the settings. The exact count matters because the
  // checks below go by position.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].query, "videoin_c0_options");
  EXPECT_EQ(log[1].query, "capability_videoin_resolution");
  EXPECT_EQ(log[2].target, "/cgi-bin/admin/setparam.cgi?videoin_c0_options=quality");
  EXPECT_EQ(log[3].target,
            "/cgi-bin/admin/setparam.cgi?nosync=1&videoin_c0_s0_codectype=mjpeg&videoin_c0_s0_resolution=1600x1200&"
            "roi_c0_s0_size=1600x1200&videoin_c0_s0_mjpeg_maxframe=15");
  // The gaps are measured on the camera's side, between the arrival times of neighbouring
  // requests. The 5 ms taken off lets a wait that measures slightly short still pass.
  EXPECT_GE(log[2].atMs - log[1].atMs, CamTiming().optionsBeforeMs - 5);
  EXPECT_GE(log[3].atMs - log[2].atMs, CamTiming().optionsAfterMs - 5);
}

TEST_F(VivoSettingsTest, WriteEdgeCases) {
  CVivoFakeCamera cam;
  // All values empty: the 3000 series sends nothing but moves the audio into
  // its transport; the 8000 series still sends the codec and waits.
  LITE_CONNECT_PARAM rec = CamRecord("IP3135", cam.Port());
  // The write changes the Protocol in the caller's record: with audio on, HTTP becomes TCP. The
  // second call starts from that TCP and, with audio off, turns it back into HTTP, so the order of
  // the two calls matters.
  rec.Protocol = LITE_PROTOCOL_HTTP;
  CAMERA_VIDEO_PARAM v;
  v.bEnableAudio = TRUE;
  EXPECT_TRUE(VivoSetVideoParam(&rec, &v));
  EXPECT_EQ(rec.Protocol, LITE_PROTOCOL_TCP);
  v.bEnableAudio = FALSE;
  EXPECT_TRUE(VivoSetVideoParam(&rec, &v));
  EXPECT_EQ(rec.Protocol, LITE_PROTOCOL_HTTP);
  EXPECT_TRUE(cam.Log().empty());

  rec = CamRecord("IP8161", cam.Port());
  v.VideoFormatValue = COMPRESS_H264;
  // The settling wait happens inside the call, so timing the whole call is enough to show it.
  uint64_t start = NowMs();
  EXPECT_TRUE(VivoSetVideoParam(&rec, &v));
  EXPECT_GE(NowMs() - start, CamTiming().settingsSettleMs - 5);
  EXPECT_EQ(Orders(cam), "/cgi-bin/admin/setparam.cgi?nosync=1&videoin_c0_s0_codectype=h264\n");

  // Values that are not plain numbers are refused before anything is sent.
  cam.ClearLog();
  // If pasted into the order as it stands, the first value would add a parameter of its own; the
  // others bring a sign and a space.
  for (const char* bad : {"5&x=1", "-1", "1 2"}) {
    CAMERA_VIDEO_PARAM w;
    w.ResolutionValue = bad;
    EXPECT_FALSE(VivoSetVideoParam(&rec, &w)) << bad;
    // The resolution is emptied again so that the second refusal can come only from the quality
    // value.
    w.ResolutionValue = "";
    w.QualityValue = bad;
    EXPECT_FALSE(VivoSetVideoParam(&rec, &w)) << bad;
  }
  // A resolution without the list, and flip values missing, fail unsent.
  CAMERA_VIDEO_PARAM r;
  // This camera was never given a size list, so position "1" cannot be turned into a size. The
  // same record then goes to VS2401, for which this camera holds no flip values.
  r.ResolutionValue = "1";
  EXPECT_FALSE(VivoSetVideoParam(&rec, &r));
  LITE_CONNECT_PARAM old = CamRecord("VS2401", cam.Port());
  EXPECT_FALSE(VivoSetVideoParam(&old, &r));
  // The log has not been cleared since before the bad values, so this one check covers each
  // refused write above.
  EXPECT_EQ(Orders(cam), "");
}

}  // namespace
