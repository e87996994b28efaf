// PanasonicPro settings writing against a fake camera: the requests of each
// series and model type, the values replaced on the way, and what a failed
// request stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/PanasonicPro/PanasonicProFake.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

namespace {

using Strings = std::vector<std::string>;

// Runs the functions that write and read a camera's video settings against a fake camera and
// checks the requests sent, the values returned and the values stored. The fixture answers the
// order pages with an empty success, so a test changes just the answers it is about. Write tests
// compare the complete list of orders, then load the stored settings back. Read tests use a
// derived fixture that also supplies the camera's settings page. Whether something is already
// stored for the record decides the path of a read: without it, defaults are pushed to the camera
// first.
class PanasonicProSettingsTest : public ::testing::Test {
 protected:
  PanasonicProSettingsTest() {
    for (const char* page : {"/cgi-bin/set_audio", "/cgi-bin/set_stream", "/cgi-bin/set_mpeg", "/cgi-bin/set_h264",
                             "/cgi-bin/set_jpeg", "/cgi-bin/set_imagemode", "/cgi-bin/mode", "/cgi-bin/getdata"}) {
      m_cam.Answer(page, camkittest::HttpAnswer(200, "OK", ""));
    }
    // These two numbers turn up in the expected orders: 1024 as mpeg_bandwidth, and 128 as
    // h264_bandwidth where it is not raised to 256.
    Info("iBitrate=1024\r\niBitrate_h264=128\r\n");
  }
  // A later call is meant to replace the answer, which lets a test give different facts to each of
  // its cases.
  void Info(const std::string& body) { m_cam.Answer("/cgi-bin/getinfo", camkittest::HttpAnswer(200, "OK", body)); }
  LITE_CONNECT_PARAM Record(const char* model, long channel = 1) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_PANASONICPRO);
    p.Brand = LITE_BRAND_PANASONIC;
    p.Channel = channel;
    return p;
  }
  // The orders sent (no reads), in order.
  Strings Orders() {
    Strings out;
    for (const camkittest::FakeRequest& r : m_cam.Log()) {
      if (r.path != "/cgi-bin/getinfo" && r.path != "/cgi-bin/getdata") out.push_back(r.target);
    }
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  panasonicprotest::CStrictCamera m_cam;
};

// An empty orders list means that the camera must receive no order at all. An empty storedRate
// means that the stored rate is not compared. With a null resolution, rate and quality are still
// filled in but count as unchanged.
struct Case {
  const char* model;
  long channel;
  eCompressType format;
  const char* resolution;  // null: none of the values changed
  const char* rate;
  const char* quality;
  BOOL audio;
  const char* qualityNames;
  Strings orders;
  const char* storedResolution;
  const char* storedRate;
};

// Each row is written through PanasonicProSetVideoParam, and then the orders and the stored values
// are compared. Order matters: where audio is sent it comes first, and stream or scan mode comes
// before the picture settings. The stored values are those after replacement, so WV-NP1000, asked
// for 30 pictures, sends and stores 15.
TEST_F(PanasonicProSettingsTest, RequestsBySeriesAndType) {
  // Quality names become numbers on JPEG orders: S gives 0, Normal 5 and L 9, while the digit 7
  // stays 7. A name that does not fit falls back, as fine does to 5 on WJ-GXE500. On that model
  // input 3 adds _ch3 to the keys and input 1 adds nothing. On WV-NM100, Slow becomes a refresh of
  // 1000 and an empty rate 300. WV-NP472 gets no order, yet the call succeeds and the values are
  // stored.
  const Case cases[] = {
      // MPEG-4 has no megapixel picture on this model.
      {"WV-NP244",
       1,
       COMPRESS_MPEG4,
       "1280x960",
       "10",
       "SuperFine",
       TRUE,
       "",
       {"/cgi-bin/set_audio?audio=1",
        "/cgi-bin/set_mpeg?mpeg_transmit=1&mpeg_bandwidth=1024&mpeg_resolution=640&mpeg_quality=Fine&set_kind=2"},
       "640x480",
       "10"},
      // H.264 megapixel: the camera's low bit rate is raised to 256 ...
      {"WV-SC385",
       1,
       COMPRESS_H264,
       "1280x960",
       "15",
       "4",
       TRUE,
       "Fine;Normal",
       {"/cgi-bin/set_audio?audio=inout_full", "/cgi-bin/set_stream?stream_mode=1",
        "/cgi-bin/set_h264?h264_transmit=1&h264_bandwidth=256&h264_resolution=1280&h264_quality=Normal"
        "&f_priority=1&nr_framerate=15&set_kind=2"},
       "1280x960",
       "15"},
      // ... unless the camera offers to disable the stream.
      {"WV-SC385",
       1,
       COMPRESS_H264,
       "1280x960",
       "15",
       "Fine",
       FALSE,
       "disable;Fine",
       {"/cgi-bin/set_audio?audio=out", "/cgi-bin/set_stream?stream_mode=1",
        "/cgi-bin/set_h264?h264_transmit=1&h264_bandwidth=128&h264_resolution=1280&h264_quality=Fine"
        "&f_priority=1&nr_framerate=15&set_kind=2"},
       "1280x960",
       "15"},
      // Full scan first, at most 15 pictures, the largest picture.
      {"WV-NP1000",
       1,
       COMPRESS_MJPEG,
       "1280x960",
       "30",
       "Normal",
       TRUE,
       "",
       {"/cgi-bin/set_audio?audio=1", "/cgi-bin/set_imagemode?scanmode=full",
        "/cgi-bin/set_jpeg?jpeg_interval=15&jpeg_resolution=max&jpeg_quality=5&set_kind=1"},
       "1280x960",
       "15"},
      {"WJ-GXE500",
       3,
       COMPRESS_MJPEG,
       "640x480",
       "5",
       "7",
       TRUE,
       "",
       {"/cgi-bin/set_audio?audio=inout_full",
        "/cgi-bin/set_jpeg?jpeg_interval_ch3=5&jpeg_resolution_ch3=640&jpeg_quality_ch3=7&set_kind=1"},
       "640x480",
       "5"},
      {"WJ-GXE500",
       1,
       COMPRESS_MJPEG,
       "640x480",
       "5",
       "fine",
       TRUE,
       "",
       {"/cgi-bin/set_audio?audio=inout_full",
        "/cgi-bin/set_jpeg?jpeg_interval=5&jpeg_resolution=640&jpeg_quality=5&set_kind=1"},
       "640x480",
       "5"},
      // Nothing chosen: the new series' defaults.
      {"WV-NW964",
       1,
       COMPRESS_MJPEG,
       nullptr,
       "30",
       "Low",
       TRUE,
       "",
       {"/cgi-bin/set_audio?audio=inout_full",
        "/cgi-bin/set_jpeg?jpeg_interval=5&jpeg_resolution=640&jpeg_quality=1&set_kind=1"},
       "640x480",
       "5"},
      {"WJ-NT314",
       1,
       COMPRESS_MJPEG,
       "320x240",
       "1",
       "L",
       TRUE,
       "",
       {"/cgi-bin/set_audio?audio=inout",
        "/cgi-bin/set_jpeg?jpeg_interval=1&jpeg_resolution=320&jpeg_quality=9&set_kind=1"},
       "320x240",
       "1"},
      {"DG-SF334",
       1,
       COMPRESS_MJPEG,
       "640x480",
       "2",
       "S",
       FALSE,
       "",
       {"/cgi-bin/set_audio?audio=off",
        "/cgi-bin/set_jpeg?jpeg_interval=2&jpeg_resolution=640&jpeg_quality=0&set_kind=1"},
       "640x480",
       "2"},
      // No audio codec: no audio request.
      {"WV-NW484",
       1,
       COMPRESS_MJPEG,
       "640x480",
       "2",
       "1",
       TRUE,
       "",
       {"/cgi-bin/set_jpeg?jpeg_interval=2&jpeg_resolution=640&jpeg_quality=1&set_kind=1"},
       "640x480",
       "2"},
      // The old series.
      {"WV-NM100",
       1,
       COMPRESS_MJPEG,
       "320x240",
       "Slow",
       "Low",
       FALSE,
       "",
       {"/cgi-bin/mode?opmode=jpeg&jpeg_refresh=1000&mpeg_bandwidth=unlimited&jpeg_size=qvga&jpeg_quality=rough"},
       "320x240",
       "Slow"},
      {"WV-NM100",
       1,
       COMPRESS_MPEG4,
       "160x120",
       "",
       "SuperFine",
       FALSE,
       "",
       {"/cgi-bin/mode?opmode=mpeg&jpeg_refresh=300&mpeg_bandwidth=unlimited&mpeg_size=qcif&mpeg_quality=fine"},
       "160x120",
       ""},
      {"WV-NP472", 1, COMPRESS_MJPEG, "640x480", "5", "Fine", FALSE, "", {}, "640x480", "5"},
  };
  long id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + (c.resolution ? c.resolution : "-"));
    // The camera is shared by all rows, so without this the orders of earlier rows would be
    // compared too.
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record(c.model, c.channel);
    // The IDs run from 0 to 8 and then start again: the tenth row gets ID 0, like the first, and
    // its own values must be the ones loaded afterwards.
    p.ID = id++ % 9;
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = c.format;
    // The null row still asks for 1280x960 here, but with all three changed flags off. The
    // expected 640x480 and rate 5 therefore show that unchanged values give way to the defaults.
    video.ResolutionValue = c.resolution ? c.resolution : "1280x960";
    video.FramerateValue = c.rate;
    video.QualityValue = c.quality;
    video.QualityNameList = c.qualityNames;
    video.bEnableAudio = c.audio;
    video.bResolutionChanged = video.bFramerateChanged = video.bQualityChanged = c.resolution != nullptr;
    ASSERT_TRUE(PanasonicProSetVideoParam(&p, &video));
    EXPECT_EQ(c.orders, Orders());
    CAMERA_VIDEO_PARAM stored;
    CAMERA_PARAM_INI flags{TRUE, TRUE, TRUE, TRUE, TRUE};
    ASSERT_TRUE(IPCamLoadVideoParamFromIni(&p, &stored, &flags));
    EXPECT_EQ(c.storedResolution, stored.ResolutionValue);
    // Skipped for the WV-NM100 row that was given no rate.
    if (c.storedRate[0] != '\0') {
      EXPECT_EQ(c.storedRate, stored.FramerateValue);
    }
  }
}

// Audio is the first order for this model, so refusing it shows that neither set_stream nor
// set_h264 follows. Nothing may be stored either, or the stored settings would differ from what
// the camera really uses.
TEST_F(PanasonicProSettingsTest, AFailedRequestStopsEverything) {
  m_cam.Answer("/cgi-bin/set_audio", camkittest::HttpAnswer(403, "Forbidden", ""));
  LITE_CONNECT_PARAM p = Record("WV-SC385");
  CAMERA_VIDEO_PARAM video;
  video.VideoFormatValue = COMPRESS_H264;
  video.ResolutionValue = "640x480";
  video.bResolutionChanged = TRUE;
  EXPECT_FALSE(PanasonicProSetVideoParam(&p, &video));
  // The audio switch was left at its default, which is off, hence audio=out.
  EXPECT_EQ((Strings{"/cgi-bin/set_audio?audio=out"}), Orders());
  CAMERA_VIDEO_PARAM stored;
  CAMERA_PARAM_INI flags{TRUE, TRUE, TRUE, TRUE, TRUE};
  EXPECT_FALSE(IPCamLoadVideoParamFromIni(&p, &stored, &flags));

  // A model outside the table: nothing at all.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM unknown = Record("WV-NW502");
  EXPECT_FALSE(PanasonicProSetVideoParam(&unknown, &video));
  // Looks at the whole log rather than Orders(), so that even a getinfo read would fail the test.
  EXPECT_TRUE(m_cam.Log().empty());
}

class PanasonicProReaderTest : public PanasonicProSettingsTest {
 protected:
  void Setdata(const std::string& body) { m_cam.Answer("/cgi-bin/setdata", camkittest::HttpAnswer(200, "OK", body)); }
  // Storing the format alone is enough for a later read to ask the camera instead of pushing
  // defaults. ASSERT_TRUE needs a void function and, on failure, leaves this helper but not the
  // calling test.
  void Store(LITE_CONNECT_PARAM& p, eCompressType format) {
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = format;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &video, &flags));
  }
};

// The first call finds nothing stored, sends the defaults and returns them without reading
// setdata. That call also stores them, so the second one takes the other path and reports what the
// camera says.
TEST_F(PanasonicProReaderTest, NothingStoredPushesTheDefaults) {
  LITE_CONNECT_PARAM p = Record("WV-NW964");
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(PanasonicProGetVideoParam(&p, &video));
  EXPECT_EQ(0u, m_cam.CountOf("/cgi-bin/setdata"));
  EXPECT_EQ(COMPRESS_MJPEG, video.VideoFormatValue);
  EXPECT_EQ("640x480", video.ResolutionValue);
  EXPECT_EQ("5", video.FramerateValue);
  EXPECT_EQ("Fine", video.QualityValue);
  // The quality number is the place of the name in the list checked below, counted from zero:
  // SuperFine 0, Fine 1, Normal 5, Low 9. The default Fine is therefore sent as 1.
  EXPECT_EQ((Strings{"/cgi-bin/set_audio?audio=out",
                     "/cgi-bin/set_jpeg?jpeg_interval=5&jpeg_resolution=640&jpeg_quality=1&set_kind=1"}),
            Orders());
  EXPECT_EQ(3u, video.VideoFormatList);
  EXPECT_EQ("640;320", video.ResolutionValueList);
  EXPECT_EQ("SuperFine;Fine;2;3;4;Normal;6;7;8;Low", video.QualityValueList);
  EXPECT_TRUE(video.bHasAudio);
  // Stored now: the camera's settings are read.
  CAMERA_VIDEO_PARAM again;
  // The size 800 is not among this model's 640 and 320, so 640 is expected. The other three values
  // are taken as they are.
  Setdata("LIVESIZE, \"800\"\nLIVEQUAL, \"Normal\"\nLIVEINT, \"3\"\nAUDIO, \"inout\"\n");
  ASSERT_TRUE(PanasonicProGetVideoParam(&p, &again));
  EXPECT_EQ("640", again.ResolutionValue);
  EXPECT_EQ("Normal", again.QualityValue);
  EXPECT_EQ("3", again.FramerateValue);
  EXPECT_TRUE(again.bEnableAudio);
}

// Values the camera leaves out or that do not fit are replaced: a missing LIVESIZE gives 640, the
// quality S gives 5 in a list of digits, and a missing LIVEINT gives an empty rate. The stored
// format yields to the camera's state: H.264 with STREAMMODE 0 is reported as MJPEG. Input 2 of
// WJ-GXE500 reads LIVESIZECH2 and gets 640, while input 1 reads LIVESIZE and gets 320.
TEST_F(PanasonicProReaderTest, CurrentSettingsByModel) {
  // The field facts is the getinfo body and setdata the settings page; the fields from format on
  // are the expected results. The formats value is a set of bits: 5 is 7 without the bit 2, which
  // stands for MPEG-4. This local type hides the Case used by the write test.
  struct Case {
    const char* model;
    long channel;
    eCompressType stored;
    const char* facts;
    const char* setdata;
    eCompressType format;
    const char* resolution;
    const char* rate;
    const char* quality;
    BOOL audio;
    DWORD formats;
    const char* resolutions;
    const char* qualities;
  } const cases[] = {
      // A 16:9 picture offers no MPEG-4.
      {"WV-SC385", 1, COMPRESS_MPEG4, "ratio=16_9\r\n", "LIVESIZE, \"1280\"\nLIVEQUAL, \"7\"\nAUDIO, \"out\"\n",
       COMPRESS_MJPEG, "1280", "", "7", FALSE, 5, "1280;640;320", "0;1;2;3;4;5;6;7;8;9"},
      {"WV-SC385", 1, COMPRESS_MJPEG, "ratio=4_3\r\n", "LIVEQUAL, \"S\"\nLIVEINT, \"10\"\n", COMPRESS_MJPEG, "640",
       "10", "5", FALSE, 7, "1280;640;320", "0;1;2;3;4;5;6;7;8;9"},
      // H.264 stored while the camera streams MPEG-4.
      {"WV-NP502", 1, COMPRESS_H264, "", "STREAMMODE, \"0\"\nH264, \"1\"\nLIVESIZE, \"2048\"\n", COMPRESS_MJPEG, "2048",
       "", "Normal", FALSE, 7, "2048;1280;640;320", "SuperFine;Fine;2;3;4;Normal;6;7;8;Low"},
      {"WV-NP502", 1, COMPRESS_H264, "",
       "STREAMMODE, \"1\"\nH264, \"1\"\nH264SIZE, \"1280\"\nH264QUAL, \"F\"\nH264FPRIORITY, \"1\"\n"
       "H264NRFRAMERATE, \"7.5\"\nAUDIO, \"1\"\n",
       COMPRESS_H264, "1280", "7.5", "Fine", TRUE, 7, "1280;640;320", "Fine;Normal;Low;disable"},
      // Inputs of a video server: per-input keys, no audio.
      {"WJ-GXE500", 2, COMPRESS_MJPEG, "ImageCaptureMode=d1\r\n",
       "LIVESIZE, \"320\"\nLIVESIZECH2, \"640\"\nLIVEQUALCH2, \"3\"\nLIVEINTCH2, \"15\"\nAUDIO, \"inout\"\n",
       COMPRESS_MJPEG, "640", "15", "3", FALSE, 7, "720x480", "0;1;2;3;4;5;6;7;8;9"},
      {"WJ-GXE500", 1, COMPRESS_MJPEG, "", "LIVESIZE, \"320\"\nLIVESIZECH2, \"640\"\nAUDIO, \"inout\"\n",
       COMPRESS_MJPEG, "320", "", "5", TRUE, 7, "640;320", "0;1;2;3;4;5;6;7;8;9"},
  };
  long id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.setdata);
    Info(c.facts);
    Setdata(c.setdata);
    LITE_CONNECT_PARAM p = Record(c.model, c.channel);
    p.ID = id++;
    // Must come before the read. Without a stored format the call would push defaults, and the
    // settings page of the row would not be tested.
    Store(p, c.stored);
    CAMERA_VIDEO_PARAM video;
    ASSERT_TRUE(PanasonicProGetVideoParam(&p, &video));
    EXPECT_EQ(c.format, video.VideoFormatValue);
    EXPECT_EQ(c.resolution, video.ResolutionValue);
    EXPECT_EQ(c.rate, video.FramerateValue);
    EXPECT_EQ(c.quality, video.QualityValue);
    EXPECT_EQ(c.audio, video.bEnableAudio);
    EXPECT_EQ(c.formats, video.VideoFormatList);
    EXPECT_EQ(c.resolutions, video.ResolutionValueList);
    EXPECT_EQ(c.qualities, video.QualityValueList);
  }
}

// This series is read from variables in a script on a page of its own: js = 2 is expected as
// 160x120 and jq = "3" as Low.
TEST_F(PanasonicProReaderTest, OldSeries) {
  m_cam.Answer(
      "/admin/set_mode.html",
      camkittest::HttpAnswer(200, "OK", "<script>var opmode = \"jpeg\";\nvar js = 2;\nvar jq = \"3\";</script>"));
  LITE_CONNECT_PARAM nm100 = Record("WV-NM100");
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(PanasonicProGetVideoParam(&nm100, &video));
  EXPECT_EQ(COMPRESS_MJPEG, video.VideoFormatValue);
  EXPECT_EQ("160x120", video.ResolutionValue);
  EXPECT_EQ("Low", video.QualityValue);
  EXPECT_EQ("Fast;Middle;Slow;VerySlow", video.FramerateValueList);
  EXPECT_FALSE(video.bHasAudio);
  // Nothing stored: the defaults went to the camera first.
  EXPECT_EQ(1u, m_cam.CountOf("/cgi-bin/mode"));

  // The write test accepts this model without sending an order, but reading its settings must fail
  // and mark the lists as N/A.
  LITE_CONNECT_PARAM np472 = Record("WV-NP472");
  np472.ID = 1;
  CAMERA_VIDEO_PARAM none;
  EXPECT_FALSE(PanasonicProGetVideoParam(&np472, &none));
  EXPECT_EQ("N/A", none.ResolutionNameList);
  EXPECT_EQ("N/A", none.QualityValueList);
  LITE_CONNECT_PARAM unknown = Record("WV-NW502");
  // The two reads above have already filled the log, and the check below needs it to start empty.
  m_cam.ClearLog();
  EXPECT_FALSE(PanasonicProGetVideoParam(&unknown, &none));
  EXPECT_TRUE(m_cam.Log().empty());
}

}  // namespace
