// The Orvel2 video settings against the fake camera: what the reader makes
// of the pages per model group, and the writer's request lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Orvel2/Orvel2Fake.h"
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"

namespace orvel2test {
namespace {

using V = std::vector<std::string>;

// Checks the Orvel2 video settings in both directions over HTTP: the reader by the structure it
// fills, the writer by the request lines the fake camera logs. A test first puts up the pages the
// camera shall serve, then calls Read or Orders, which build a record for a model name and point
// it at the fake's port. Pages stay up until a test replaces them, so a page changed halfway also
// holds for the calls after it. The model name picks the rules, so the same pages give different
// results from one model to the next.
class Orvel2SettingsTest : public Orvel2Test {
 protected:
  Orvel2SettingsTest() {
    m_cam.Page("/config/stream_info.cgi",
               "videos=MJPEG,MPEG4,H.264\r\nresolutions=1280x720,640x480\r\nframerates=5,15,30\r\n"
               "vbitrates=64k,128k\r\nqualities=Excellent,Good,Standard\r\naudios=G.726\r\n");
    // The volume comes back in the writer's microphone request, which has to repeat what the
    // camera reports here.
    m_cam.Page("/config/mic.cgi", "enable=yes\r\nvolume=70\r\n");
  }
  // Serves one text for both profiles, so a test need not know which one a model uses; TC-135, for
  // one, writes its H.264 settings to profile 2.
  void Profile(const std::string& text) {
    m_cam.Page("/config/video.cgi?profileid=1", text);
    m_cam.Page("/config/video.cgi?profileid=2", text);
  }
  // Hands back the structure even when the reader returns FALSE, so partly filled results can be
  // checked too. It starts zeroed, so a field the reader leaves alone shows as empty or 0.
  CAMERA_VIDEO_PARAM Read(const char* model, BOOL* ok = nullptr) {
    CAMERA_VIDEO_PARAM v{};
    LITE_CONNECT_PARAM p = Record(model, m_cam.Port());
    const BOOL got = Orvel2GetVideoParam(&p, &v);
    if (ok) *ok = got;
    return v;
  }
  // The orders the writer sends (the pages it reads left out).
  V Orders(const char* model, CAMERA_VIDEO_PARAM v) {
    // Drops the requests of earlier calls, so the result holds this one call's orders.
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record(model, m_cam.Port());
    Orvel2SetVideoParam(&p, &v);
    V orders;
    for (const std::string& t : m_cam.Targets()) {
      // The '&' tells orders from reads: a read asks for a bare page or for profileid alone, while
      // an order carries at least two parameters.
      if (t.find('&') != std::string::npos) orders.push_back(t);
    }
    return orders;
  }
};

TEST_F(Orvel2SettingsTest, ReaderByModelGroup) {
  Profile("codec=MJPEG\r\nresolution=640x480\r\nframerate=15\r\nquality=85\r\n");
  BOOL ok = FALSE;
  CAMERA_VIDEO_PARAM v = Read("TC-110", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(7u, v.VideoFormatList);  // the table's codecs, not the camera's
  EXPECT_EQ(COMPRESS_MJPEG, v.VideoFormatValue);
  EXPECT_STREQ("1280x720;640x480", v.ResolutionNameList.c_str());
  EXPECT_STREQ("5;15;30", v.FramerateValueList.c_str());
  EXPECT_STREQ("Excellent;Good;Standard", v.QualityNameList.c_str());  // Appro names
  EXPECT_STREQ("0;1;2", v.QualityValueList.c_str());
  EXPECT_STREQ("2", v.QualityValue.c_str());  // "85" is not a name of the list
  EXPECT_TRUE(v.bHasAudio);
  EXPECT_TRUE(v.bEnableAudio);

  // An "others" model with a 55-95 value keeps it and gets the five levels.
  m_cam.Page("/config/stream_info.cgi", "videos=MJPEG\r\nqualities=55,75,95\r\naudios=none\r\n");
  v = Read("TC-108");
  EXPECT_STREQ("85", v.QualityValue.c_str());
  // The five levels are fixed: the camera offered just 55, 75 and 95.
  EXPECT_STREQ("Low;Fair;Standard;Good;Excellent", v.QualityNameList.c_str());
  EXPECT_STREQ("55;65;75;85;95", v.QualityValueList.c_str());
  EXPECT_FALSE(v.bFramerateExt);  // only three models get per-resolution lists
  EXPECT_FALSE(v.bHasAudio);
  Profile("codec=MJPEG\r\nquality=good\r\n");
  v = Read("TC-108");
  // A name instead of a number yields "4", the place of Good in the five-level list counted from
  // one. The lower-case spelling still matches.
  EXPECT_STREQ("4", v.QualityValue.c_str());

  // Super Model: the camera's names, their positions as values.
  m_cam.Page("/config/stream_info.cgi", "videos=MJPEG\r\nqualities=Low,Good,Best\r\naudios=PCM\r\n");
  Profile("codec=MJPEG\r\nquality=Good\r\n");
  v = Read("Super Model");
  EXPECT_STREQ("Low;Good;Best", v.QualityNameList.c_str());
  EXPECT_STREQ("0;1;2", v.QualityValueList.c_str());
  EXPECT_STREQ("1", v.QualityValue.c_str());
  EXPECT_EQ(1u, v.VideoFormatList);  // the camera's own answer
}

TEST_F(Orvel2SettingsTest, BitRateListsAndFixedResolutionLists) {
  Profile("codec=MPEG4\r\nresolution=1280x720\r\nframerate=30\r\nbitrate=2M\r\n");
  CAMERA_VIDEO_PARAM v = Read("TC-110");
  EXPECT_STREQ("64K;128K", v.QualityNameList.c_str());
  // A bit rate missing from the list is kept as it is, unlike the unknown MJPEG quality "85",
  // which became "2" on this same model.
  EXPECT_STREQ("2M", v.QualityValue.c_str());
  v = Read("TC-144");
  // TC-144 has a fixed list, so the 64k and 128k of the camera's page do not show.
  EXPECT_STREQ("8M;6M;4M;2M;1M;512K;256K;200K;128K;64K", v.QualityNameList.c_str());
  m_cam.Page("/config/stream_info.cgi", "resolutions=2048x1536,1280x960\r\naudios=none\r\n");
  v = Read("TC-124");
  EXPECT_EQ(std::string::npos, std::string(v.ResolutionNameList.c_str()).find("2048x1536"));
  EXPECT_TRUE(v.bFramerateExt);
  v = Read("TC-129");
  // Nine fixed sizes again replace the camera's two.
  EXPECT_STREQ("160x120;256x192;320x256;320x240;512x384;640x512;640x480;1024x768;1280x1024",
               v.ResolutionValueList.c_str());
  ASSERT_FALSE(v.FramerateValueListExt.empty());
  EXPECT_STREQ("xdefx", v.FramerateValueListExt[0].first.c_str());
  // Without the stream information the reader still reads the profile and says FALSE.
  m_cam.Fail("/config/stream_info.cgi");
  // Starts as TRUE so that the FALSE below must come from the reader.
  BOOL ok = TRUE;
  v = Read("TC-110", &ok);
  EXPECT_FALSE(ok);
  EXPECT_STREQ("1280x720", v.ResolutionValue.c_str());
}

TEST_F(Orvel2SettingsTest, WriterRequestLines) {
  Profile("codec=MJPEG\r\nquality=85\r\n");
  struct Case {
    const char* name;
    const char* model;
    eCompressType codec;
    const char* resolution;
    const char* rate;
    // An index for MJPEG, a bit rate for the other codecs. TC-116 sends index 0 as 95 and TC-129
    // sends 1 as 85, while TC-110 and TC-121 send the index itself.
    const char* quality;
    bool changed;  // resolution, rate and quality marked changed
    bool audio;
    // Compared whole, so a missing, extra or misplaced request fails the row.
    V orders;
  };
  // In the last row an '&' sent as it stands would end the resolution and begin a parameter x;
  // encoded as %26 it stays part of the value. The '%' of "15%" becomes %25 for the same reason.
  const Case cases[] = {
      {"newer model, nothing changed: no parts", "TC-110", COMPRESS_MJPEG, "640x480", "15", "0", false, false,
       V{"/config/video.cgi?profileid=1&codec=MJPEG"}},
      {"older model resends both parts", "TC-116", COMPRESS_MJPEG, "640x480", "15", "0", false, false,
       V{"/config/video.cgi?profileid=1&codec=MJPEG&resolution=640x480&framerate=15&quality=95"}},
      {"TC-129 at 1280x1024 capped to 10", "TC-129", COMPRESS_MJPEG, "1280x1024", "30", "1", true, false,
       V{"/config/video.cgi?profileid=1&codec=MJPEG&resolution=1280x1024&framerate=10&quality=85"}},
      {"Appro model: JPEG and levels 0-2", "TC-121", COMPRESS_MJPEG, "640x480", "5", "2", true, false,
       V{"/config/video.cgi?profileid=1&codec=JPEG&resolution=640x480&framerate=5&quality=2"}},
      {"MPEG-4 CBR of TC-144: 2M", "TC-144", COMPRESS_MPEG4, "640x480", "5", "1M", false, false,
       V{"/config/video.cgi?profileid=1&codec=MPEG4&resolution=640x480&framerate=5&bitrate=2M"}},
      {"H.264 CBR changed on a profile-2 model", "TC-135", COMPRESS_H264, "704x480", "30", "512K", true, false,
       V{"/config/video.cgi?profileid=2&codec=H264&resolution=704x480&framerate=30&bitrate=512K"}},
      {"microphone first, with the camera's volume", "TC-110", COMPRESS_MJPEG, "640x480", "15", "0", false, true,
       V{"/config/mic.cgi?enable=yes&volume=70", "/config/video.cgi?profileid=1&codec=MJPEG"}},
      {"unsafe values are percent-encoded", "TC-110", COMPRESS_MJPEG, "640x480&x=1#\r\n", "15%", "0", true, false,
       V{"/config/video.cgi?profileid=1&codec=MJPEG&resolution=640x480%26x%3d1%23%0d%0a&framerate=15%25&quality=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAMERA_VIDEO_PARAM v{};
    v.VideoFormatValue = c.codec;
    v.ResolutionValue = c.resolution;
    v.FramerateValue = c.rate;
    v.QualityValue = c.quality;
    v.bResolutionChanged = v.bFramerateChanged = v.bQualityChanged = c.changed ? TRUE : FALSE;
    v.bHasAudio = c.audio ? TRUE : FALSE;
    // TRUE in every row, so bHasAudio alone decides whether the microphone request goes out.
    v.bEnableAudio = TRUE;
    EXPECT_EQ(c.orders, Orders(c.model, v));
  }
  // A failed stream-information request sends nothing.
  m_cam.Fail("/config/stream_info.cgi");
  CAMERA_VIDEO_PARAM v{};
  m_cam.ClearLog();
  LITE_CONNECT_PARAM p = Record("TC-110", m_cam.Port());
  EXPECT_FALSE(Orvel2SetVideoParam(&p, &v));
  // Reads the log directly, because the filter in Orders would hide the stream-information
  // request. Its being the sole entry shows that the writer stopped there.
  EXPECT_EQ((V{"/config/stream_info.cgi"}), m_cam.Targets());
}

}  // namespace
}  // namespace orvel2test
