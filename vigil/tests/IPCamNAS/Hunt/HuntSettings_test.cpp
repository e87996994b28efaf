// The Hunt video settings against the fake camera's multimedia pages: what
// the reader makes of a page, the request line the writer sends, and the
// stored stream index.
#include <gtest/gtest.h>

#include <string>

#include "IPCamNAS/Hunt/HuntIPCamInfo.h"
#include "IPCamNAS/Hunt/HuntTestUtil.h"

namespace hunttest {
namespace {

// Drives the video settings reader and writer against a multimedia page built from the fake
// camera's store. A test puts "mm." keys into the store, points a connect record at the web port,
// calls the function and compares either the filled structure or the request target the camera
// logged. The store keeps its keys between cases, so the page has to be rebuilt before each one.
// The last test needs no camera: it covers the frame rate lists and the stream index kept in a
// file under the test's own root.
const char kAllRates[] = "2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30";

class HuntSettingsTest : public HuntTest {
 protected:
  // Erases the known keys first, so a key that a case leaves out is really absent from the page. A
  // new key must be added here and to the fake camera's own list, or it stays over from an earlier
  // case or is not served. The page quotes every second value, so quoting depends on a key's
  // position.
  void Page(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const char* key : {"Audio_Type", "Compression_Type", "Mode", "Fps", "Format", "Resolution", "Bitrate", "VBR",
                            "Jpeg_Quality", "Audio", "Video_Size"}) {
      m_cam.web.Erase(std::string("mm.") + key);
    }
    for (const auto& kv : values) m_cam.Set("mm." + kv.first, kv.second);
  }
  // Gives an empty text when no order was sent, so the comparison fails cleanly instead of calling
  // back() on an empty log.
  std::string LastSet() {
    const std::vector<FakeRequest> log = m_cam.web.LogOf("/SetMultimedia.cgi");
    return log.empty() ? "" : log.back().target;
  }
};

TEST_F(HuntSettingsTest, ReaderTranslatesThePage) {
  struct Case {
    const char* model;
    std::vector<std::pair<std::string, std::string>> page;
    long channel;
    const char* request;
    eCompressType format;
    const char* resolution;
    const char* rate;
    const char* quality;
    const char* qualityValues;
    const char* rateValues;
    BOOL audioOn;
  };
  // Channels 0 and 1 both ask for CH=0. A VBR between the steps takes a listed one: 12 gives 10,
  // and 3 gives the lowest, 5. Jpeg_Quality counts the other way: 2 gives 14. With
  // Compression_Type 0 the quality is the bit rate, and its list is filled only when the page has
  // a Bitrate. Format PAL drops 30 from that model's rates. Fps is taken as it stands, so 12 is
  // kept though it is not in the list.
  const Case cases[] = {
      {"TC-170",
       {{"Audio_Type", "2"}, {"Mode", "mpeg4"}, {"Resolution", "vga"}, {"Fps", "25"}, {"VBR", "12"}, {"Audio", "1"}},
       1,
       "/GetMultimedia.cgi?CH=0",
       COMPRESS_MPEG4,
       "4cif",
       "25",
       "10",
       "5;7;10;14;19",
       kAllRates,
       TRUE},
      {"TC-166",
       {{"Mode", "mjpeg"}, {"Resolution", "qvga"}, {"Jpeg_Quality", "2"}},
       0,
       "/GetMultimedia.cgi?CH=0",
       COMPRESS_MJPEG,
       "qvga",
       "old-rate",
       "14",
       "5;7;10;14;19",
       kAllRates,
       FALSE},
      {"TC-168",
       {{"Mode", "h264"}, {"Resolution", "d1"}, {"VBR", "3"}},
       1,
       "/GetMultimedia.cgi?CH=0",
       COMPRESS_H264,
       "sxga",
       "old-rate",
       "5",
       "5;7;10;14;19",
       kAllRates,
       FALSE},
      {"TC-161",
       {{"Compression_Type", "0"}, {"Mode", "h264"}, {"Fps", "10"}, {"Bitrate", "768"}, {"Format", "PAL"}},
       1,
       "/GetMultimedia.cgi?CH=0",
       COMPRESS_H264,
       "old-res",
       "10",
       "768",
       "1000;768;704;640;576;512;448;384;320;256;192;128;96;64;48;32",
       "25;20;15;10;5",
       FALSE},
      {"TC-161",
       {{"Compression_Type", "0"}, {"Mode", "h264"}, {"Fps", "12"}},
       1,
       "/GetMultimedia.cgi?CH=0",
       COMPRESS_H264,
       "old-res",
       "12",
       "old-quality",
       "old-list",
       "30;25;20;15;10;5",
       FALSE},
      {"TV-207",
       {{"Mode", "mjpeg"}, {"Resolution", "qcif"}},
       3,
       "/GetMultimedia.cgi?CH=2",
       COMPRESS_MJPEG,
       "qcif",
       "old-rate",
       "old-quality",
       "5;7;10;14;19",
       kAllRates,
       FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.request);
    Page(c.page);
    LITE_CONNECT_PARAM p = Record(c.model, m_cam.web.Port(), c.channel);
    CAMERA_VIDEO_PARAM v;
    // Marker values: where the page lacks a key, the old text must still be there after the call.
    v.ResolutionValue = "old-res";
    v.FramerateValue = "old-rate";
    v.QualityValue = "old-quality";
    v.QualityValueList = "old-list";
    ASSERT_TRUE(HuntGetVideoParam(&p, &v));
    EXPECT_EQ(c.request, m_cam.web.LogOf("/GetMultimedia.cgi").back().target);
    EXPECT_EQ("Basic " + Base64("admin:secret"), m_cam.web.LogOf("/GetMultimedia.cgi").back().Header("Authorization"));
    EXPECT_EQ(c.format, v.VideoFormatValue);
    // The mask does not follow the page: it is 5 even in the first case, whose page says mpeg4.
    EXPECT_EQ(5u, v.VideoFormatList);
    // The expected list is looked up by the exact name, so a model used in these cases must have a
    // row in the table.
    EXPECT_STREQ(sm_HuntModelResolution[HuntFindModelExact(c.model)], v.ResolutionValueList.c_str());
    EXPECT_STREQ(c.resolution, v.ResolutionValue.c_str());
    EXPECT_STREQ(c.rate, v.FramerateValue.c_str());
    EXPECT_STREQ(c.rateValues, v.FramerateValueList.c_str());
    EXPECT_STREQ(c.quality, v.QualityValue.c_str());
    EXPECT_STREQ(c.qualityValues, v.QualityValueList.c_str());
    EXPECT_TRUE(v.bHasAudio);
    // In the first page "Audio_Type" stands ahead of "Audio". A plain text search for "Audio"
    // would stop there and read "_Type=2", so TRUE shows that the reader gets past it. Without the
    // key, audio counts as off.
    EXPECT_EQ(c.audioOn, v.bEnableAudio);
  }
}

TEST_F(HuntSettingsTest, ReaderWithoutAnAnswerFillsOnlyTheLists) {
  LITE_CONNECT_PARAM p = Record("ZZ-100", m_cam.web.Port());
  FakeFault refuse;
  refuse.statusLine = "HTTP/1.0 401 Unauthorized";
  m_cam.web.SetFault("/GetMultimedia.cgi", refuse);
  CAMERA_VIDEO_PARAM v;
  // Set to values other than the defaults under test, to show that a refused page changes neither
  // the format nor the audio switch. The lists need no answer from the camera and are filled all
  // the same.
  v.VideoFormatValue = COMPRESS_H264;
  v.ResolutionNameList = "kept";
  v.bEnableAudio = TRUE;
  EXPECT_FALSE(HuntGetVideoParam(&p, &v));
  EXPECT_EQ(3u, v.VideoFormatList) << "a name outside the table: MJPEG and MPEG-4";
  EXPECT_STREQ("kept", v.ResolutionNameList.c_str());
  EXPECT_STREQ("5;7;10;14;19", v.QualityValueList.c_str());
  EXPECT_EQ(COMPRESS_H264, v.VideoFormatValue);
  EXPECT_TRUE(v.bEnableAudio);
}

TEST_F(HuntSettingsTest, WriterRequestLines) {
  struct Case {
    const char* name;
    const char* model;
    eCompressType format;
    const char* resolution;
    BOOL resChanged;
    const char* rate;
    BOOL rateChanged;
    const char* quality;
    const char* compression;  // on the camera's page; null: none
    const char* videoSize;
    BOOL hasAudio;
    const char* request;
  };
  // The parts come in a fixed order, and unchanged or empty values are left out, while Mode is
  // sent in each case. JPEG quality goes out as a step: 10 as 3, 19 as 1, and 8, which has no
  // step, not at all. At 1280x1024 the rate is held to 10, whether the record asks for sxga or the
  // camera's page reports that size. Resolution names are turned into the model's own: 4cif
  // becomes vga on TC-170, and qcif becomes qqvga on TC-161. Escaping keeps a '&' inside a value
  // from starting another parameter.
  const Case cases[] = {
      {"sxga caps the rate", "TC-168", COMPRESS_MJPEG, "sxga", TRUE, "15", TRUE, "10", nullptr, nullptr, TRUE,
       "/SetMultimedia.cgi?CH=0&Resolution=d1&Jpeg_Quality=3&Fps=10&Mode=mjpeg&Audio=0"},
      {"camera's 1280x1024 caps", "TC-169", COMPRESS_MPEG4, "vga", FALSE, "25", TRUE, "14", "1", "1280x1024", TRUE,
       "/SetMultimedia.cgi?CH=0&VBR=14&Fps=10&Mode=mpeg4&Audio=0"},
      {"only the quality changed", "TC-170", COMPRESS_MJPEG, "cif", FALSE, "25", FALSE, "19", nullptr, nullptr, FALSE,
       "/SetMultimedia.cgi?CH=0&Jpeg_Quality=1&Mode=mjpeg"},
      {"no such JPEG step", "TC-170", COMPRESS_MJPEG, "4cif", TRUE, "5", TRUE, "8", nullptr, nullptr, FALSE,
       "/SetMultimedia.cgi?CH=0&Resolution=vga&Fps=5&Mode=mjpeg"},
      {"constant bit rate", "TC-161", COMPRESS_H264, "qcif", TRUE, "10", TRUE, "768", "0", nullptr, FALSE,
       "/SetMultimedia.cgi?CH=0&Resolution=qqvga&Bitrate=768&Fps=10&Mode=h264"},
      {"variable bit rate", "TC-161", COMPRESS_H264, "", TRUE, "", TRUE, "10", "1", nullptr, FALSE,
       "/SetMultimedia.cgi?CH=0&VBR=10&Mode=h264"},
      {"unsafe values escaped", "TC-170", COMPRESS_H264, "a&b#c\r\n", TRUE, "5&Mode=x", TRUE, "7 8", nullptr, nullptr,
       FALSE, "/SetMultimedia.cgi?CH=0&Resolution=a%26b%23c%0D%0A&VBR=7%208&Fps=5%26Mode%3Dx&Mode=h264"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page({});
    // The writer takes this from the camera's page and not from the record: for the same model and
    // format, 0 makes it send Bitrate and 1 makes it send VBR.
    if (c.compression) m_cam.Set("mm.Compression_Type", c.compression);
    if (c.videoSize) m_cam.Set("mm.Video_Size", c.videoSize);
    LITE_CONNECT_PARAM p = Record(c.model, m_cam.web.Port());
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = c.format;
    v.ResolutionValue = c.resolution;
    v.bResolutionChanged = c.resChanged;
    v.FramerateValue = c.rate;
    v.bFramerateChanged = c.rateChanged;
    v.QualityValue = c.quality;
    v.bQualityChanged = TRUE;
    v.bHasAudio = c.hasAudio;
    // Audio=0 appears only in the cases with bHasAudio. Without it the switch is not sent,
    // whatever its value.
    v.bEnableAudio = FALSE;
    ASSERT_TRUE(HuntSetVideoParam(&p, &v));
    EXPECT_EQ(c.request, LastSet());
    EXPECT_STREQ(c.resolution, v.ResolutionValue.c_str()) << "the record is not written";
    EXPECT_STREQ(c.rate, v.FramerateValue.c_str());
  }

  // A format without a mode text sends nothing.
  m_cam.web.ClearLog();
  LITE_CONNECT_PARAM p = Record("TC-170", m_cam.web.Port());
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_MXPEG;
  EXPECT_FALSE(HuntSetVideoParam(&p, &v));
  // The whole log is empty, so the format is turned down before even the camera's page is read.
  EXPECT_TRUE(m_cam.web.Log().empty());

  // A refused order is FALSE.
  FakeFault refuse;
  refuse.statusLine = "HTTP/1.0 500 Busy";
  m_cam.web.SetFault("/SetMultimedia.cgi", refuse);
  // A format that has a mode text, so that FALSE can only come from the refused order.
  v.VideoFormatValue = COMPRESS_MJPEG;
  EXPECT_FALSE(HuntSetVideoParam(&p, &v));
}

TEST_F(HuntSettingsTest, FrameRateListsAndStoredStreamIndex) {
  LITE_CONNECT_PARAM p = Record("TC-161", 80);
  CAMERA_VIDEO_PARAM v;
  // TRUE gives the list that starts at 30 and FALSE the one that starts at 25, the same two lists
  // the reader picks from for this model. The port is not contacted.
  SetFrameRateList(TRUE, &p, &v);
  EXPECT_STREQ("30;25;20;15;10;5", v.FramerateNameList.c_str());
  PutDefaultFrameListExt(FALSE, &v);
  ASSERT_EQ(1u, v.FramerateValueListExt.size());
  EXPECT_STREQ("xdefx", v.FramerateValueListExt[0].first.c_str());
  EXPECT_STREQ("25;20;15;10;5", v.FramerateValueListExt[0].second.c_str());

  // An unlikely start value shows that a failed load leaves the variable alone. The load must come
  // before the save, while no index is stored yet.
  int index = -5;
  EXPECT_FALSE(LoadConnectStreamFromIni(index));
  EXPECT_EQ(-5, index);
  ASSERT_TRUE(SaveConnectStreamToIni(7));
  ASSERT_TRUE(LoadConnectStreamFromIni(index));
  EXPECT_EQ(7, index);
  // Reads the file itself, since a save and a load that shared a wrong key or path would still
  // agree with each other.
  EXPECT_NE(std::string::npos, vigiltest::ReadFile(m_root.Path("/etc/nvr/FineStreamIndex.ini")).find("StreamIndex=7"));
}

}  // namespace
}  // namespace hunttest
