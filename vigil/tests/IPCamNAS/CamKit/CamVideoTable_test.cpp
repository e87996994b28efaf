// The kit's video-settings engine against a fake camera's settings pages:
// what a table's keys, conversions, parser and lists give, how a missing
// key or a failed page ends the read, and the requests a write sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamVideoTable.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;

namespace {

const char* const kPages[] = {"/video.cgi", "/audio.cgi"};

bool HalfRate(const char* text, QvString& value) {
  if (strcmp(text, "x") == 0) return false;
  value = QvString().Format("%d", atoi(text) / 2);
  return true;
}

BOOL ParseNothing(const char* const*, CAMERA_VIDEO_PARAM*) { return TRUE; }
BOOL ParseRefuses(const char* const*, CAMERA_VIDEO_PARAM*) { return FALSE; }

CamVideoLists Lists() {
  CamVideoLists lists;
  lists.formatList = 1;
  lists.format = COMPRESS_MJPEG;
  lists.qualityNames = "High;Low";
  lists.qualityValues = "1;2";
  lists.hasAudio = TRUE;
  return lists;
}

class CamVideoTableTest : public ::testing::Test {
 protected:
  CamHttpTarget Target() { return CamHttpTarget{"127.0.0.1", m_cam.Port(), ""}; }

  CCamTimingOverride m_timing{ShortTimings()};
  CFakeCamera m_cam;
};

TEST_F(CamVideoTableTest, ReadsKeysConversionsAndLists) {
  const CamVideoKey keys[] = {
      {CAM_VIDEO_RESOLUTION, 0, "size", true, nullptr},
      {CAM_VIDEO_FRAMERATE, 0, "fps", true, HalfRate},
      {CAM_VIDEO_QUALITY, 0, "quality", false, nullptr},
      {CAM_VIDEO_AUDIO, 1, "audio", true, nullptr},
  };
  struct Case {
    const char* name;
    const char* video;  // nullptr: no such page
    const char* audio;
    BOOL (*parse)(const char* const*, CAMERA_VIDEO_PARAM*);
    BOOL ok;
    const char *resolution, *framerate, *quality;
    BOOL audioOn;
    bool lists;  // the lists were written
  };
  const Case cases[] = {
      {"all keys", "size=640x480\r\nfps=30\r\nquality=2\r\n", "audio=1\r\n", ParseNothing, TRUE, "640x480", "15", "2",
       TRUE, true},
      {"optional key missing", "size=640x480\r\nfps=30\r\n", "audio=0\r\n", ParseNothing, TRUE, "640x480", "15", "old",
       FALSE, true},
      {"required key missing", "fps=30\r\nquality=2\r\n", "audio=1\r\n", ParseNothing, FALSE, "old", "old", "old",
       FALSE, false},
      {"conversion refuses", "size=320x240\r\nfps=x\r\n", "audio=1\r\n", ParseNothing, FALSE, "320x240", "old", "old",
       FALSE, false},
      {"second page missing", "size=640x480\r\nfps=30\r\n", nullptr, ParseNothing, FALSE, "old", "old", "old", FALSE,
       false},
      {"parser refuses", "size=640x480\r\nfps=30\r\n", "audio=1\r\n", ParseRefuses, FALSE, "640x480", "15", "old", TRUE,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFakeCamera cam;
    cam.Answer("/video.cgi", HttpAnswer(200, "OK", c.video));
    if (c.audio != nullptr) cam.Answer("/audio.cgi", HttpAnswer(200, "OK", c.audio));
    const CamVideoReadTable table = {kPages, 2, 512, CamVideoHttpPage, CamOptionRule(), keys, 4, c.parse, Lists()};
    CAMERA_VIDEO_PARAM video;
    video.ResolutionValue = video.FramerateValue = video.QualityValue = "old";
    video.bEnableAudio = FALSE;
    video.bHasAudio = FALSE;
    EXPECT_EQ(CamVideoRead(table, CamHttpTarget{"127.0.0.1", cam.Port(), ""}, &video), c.ok);
    EXPECT_STREQ(video.ResolutionValue.c_str(), c.resolution);
    EXPECT_STREQ(video.FramerateValue.c_str(), c.framerate);
    EXPECT_STREQ(video.QualityValue.c_str(), c.quality);
    EXPECT_EQ(video.bEnableAudio, c.audioOn);
    EXPECT_EQ(video.QualityNameList == "High;Low", c.lists);
    EXPECT_EQ(video.bHasAudio, c.lists ? TRUE : FALSE);
  }
}

// Values after "key:" up to a comma, of any length; a missing key refused.
bool ColonValue(const char* text, const char* key, QvString& value) {
  const std::string at = std::string(key) + ":";
  const char* p = strstr(text, at.c_str());
  if (p == nullptr) return false;
  p += at.size();
  value = std::string(p, strcspn(p, ","));
  return true;
}

TEST_F(CamVideoTableTest, KeyReaderTakesThePlaceOfTheRule) {
  const CamVideoKey keys[] = {
      {CAM_VIDEO_RESOLUTION, 0, "size", false, nullptr},
      {CAM_VIDEO_FRAMERATE, 0, "fps", true, HalfRate},
  };
  const std::string longSize(300, 'x');
  m_cam.Answer("/video.cgi", HttpAnswer(200, "OK", "size=1x1,size:" + longSize + ",fps:30,"));
  CamVideoReadTable table = {kPages, 1, 1024, CamVideoHttpPage, CamOptionRule(), keys, 2, nullptr, Lists()};
  table.keyRead = ColonValue;
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(CamVideoRead(table, Target(), &video));
  // Neither the rule's '=' nor its length limit applies.
  EXPECT_EQ(video.ResolutionValue, longSize);
  EXPECT_EQ(video.FramerateValue, "15");
  // A reader's refusal is a missing key: required ones fail the read.
  m_cam.Answer("/video.cgi", HttpAnswer(200, "OK", "size:2x2,"));
  EXPECT_FALSE(CamVideoRead(table, Target(), &video));
  EXPECT_EQ(video.ResolutionValue, "2x2");
}

TEST_F(CamVideoTableTest, FailedPageStopsBeforeTheNextPage) {
  FakeFault fault;
  fault.statusLine = "HTTP/1.0 500 Internal Server Error";
  m_cam.Answer("/video.cgi", HttpAnswer(200, "OK", "size=640x480\r\n"));
  m_cam.SetFault("/video.cgi", fault);
  m_cam.Answer("/audio.cgi", HttpAnswer(200, "OK", "audio=1\r\n"));
  const CamVideoReadTable table = {kPages, 2, 512, CamVideoHttpPage, CamOptionRule(), nullptr, 0, nullptr, Lists()};
  CAMERA_VIDEO_PARAM video;
  EXPECT_FALSE(CamVideoRead(table, Target(), &video));
  EXPECT_TRUE(m_cam.LogOf("/audio.cgi").empty());
  EXPECT_EQ(m_cam.LogOf("/video.cgi").size(), 1u);
}

const CamVideoOrder kOrders[] = {
    {"/set.cgi?res=%s&q=%s", {CAM_VIDEO_RESOLUTION, CAM_VIDEO_QUALITY, CAM_VIDEO_NONE}, 0, 0},
    {"/rate.cgi?fps=%s", {CAM_VIDEO_FRAMERATE, CAM_VIDEO_NONE, CAM_VIDEO_NONE}, 0, 0},
    {"/sound.cgi?mode=%d", {CAM_VIDEO_AUDIO, CAM_VIDEO_NONE, CAM_VIDEO_NONE}, 1, 2},
};

bool OnlyModelA(const char* model, const CAMERA_VIDEO_PARAM&) { return strcmp(model, "A") == 0; }
QvString RateTimes100(const char*, const CAMERA_VIDEO_PARAM& v) {
  return QvString().Format("%d", atoi(v.FramerateValue.c_str()) * 100);
}

std::vector<std::string> Paths(const std::vector<CamVideoRequest>& requests) {
  std::vector<std::string> out;
  for (const CamVideoRequest& r : requests) out.push_back(r.path.c_str());
  return out;
}

CAMERA_VIDEO_PARAM Values() {
  CAMERA_VIDEO_PARAM video;
  video.ResolutionValue = "640 x 480";
  video.QualityValue = "a&b";
  video.FramerateValue = "7.5";
  video.bEnableAudio = TRUE;
  return video;
}

std::vector<std::string> Targets(const CFakeCamera& cam) {
  std::vector<std::string> out;
  for (const FakeRequest& r : cam.Log()) out.push_back(r.target);
  return out;
}

TEST_F(CamVideoTableTest, WriteSendsTheRequestsBuiltFromTheValues) {
  const CamVideoWriteTable table = {kOrders, 3, "-._~", 0};
  CAMERA_VIDEO_PARAM video = Values();
  EXPECT_EQ(Paths(CamVideoRequests(table, "M", video)),
            (std::vector<std::string>{"/set.cgi?res=640%20x%20480&q=a%26b", "/rate.cgi?fps=7.5", "/sound.cgi?mode=2"}));
  video.bEnableAudio = FALSE;
  EXPECT_EQ(Paths(CamVideoRequests(table, "M", video))[2], "/sound.cgi?mode=1");
  // A negative audioOn sends the flag as it stands; when picks by model; a
  // text function gives its own text, not encoded.
  const CamVideoOrder picked[] = {
      {"/sound.cgi?on=%d", {CAM_VIDEO_AUDIO, CAM_VIDEO_NONE, CAM_VIDEO_NONE}, 0, -1},
      {"/a.cgi?fps=%s",
       {CAM_VIDEO_FRAMERATE, CAM_VIDEO_NONE, CAM_VIDEO_NONE},
       0,
       0,
       CAM_VIDEO_REFUSAL_FAILS,
       OnlyModelA},
      {"/r.cgi?fps100=%s&x",
       {CAM_VIDEO_NONE, CAM_VIDEO_NONE, CAM_VIDEO_NONE},
       0,
       0,
       CAM_VIDEO_REFUSAL_FAILS,
       nullptr,
       false,
       RateTimes100},
  };
  video.bEnableAudio = TRUE;
  video.FramerateValue = "7 &";
  EXPECT_EQ(Paths(CamVideoRequests(CamVideoWriteTable{picked, 3, "", 0}, "A", video)),
            (std::vector<std::string>{"/sound.cgi?on=1", "/a.cgi?fps=7%20%26", "/r.cgi?fps100=700&x"}));
  EXPECT_EQ(Paths(CamVideoRequests(CamVideoWriteTable{picked, 3, "", 0}, "B", video)),
            (std::vector<std::string>{"/sound.cgi?on=1", "/r.cgi?fps100=700&x"}));

  m_cam.Answer("/set.cgi", HttpAnswer(200, "OK", ""));
  m_cam.Answer("/rate.cgi", HttpAnswer(200, "OK", ""));
  m_cam.Answer("/sound.cgi", HttpAnswer(200, "OK", ""));
  EXPECT_TRUE(CamVideoWrite(table, Target(), "M", Values()));
  EXPECT_EQ(Targets(m_cam),
            (std::vector<std::string>{"/set.cgi?res=640%20x%20480&q=a%26b", "/rate.cgi?fps=7.5", "/sound.cgi?mode=2"}));
}

TEST_F(CamVideoTableTest, RefusedRequestsAndTooLongRequests) {
  m_cam.Answer("/set.cgi", HttpAnswer(200, "OK", ""));
  m_cam.Answer("/sound.cgi", HttpAnswer(200, "OK", ""));  // "/rate.cgi" is refused (404)
  struct Case {
    const char* name;
    CamVideoRefusal refusal;  // of the frame-rate order
    int maxPath;
    BOOL ok;
    size_t sent;
  };
  const Case cases[] = {
      {"fails, all go out", CAM_VIDEO_REFUSAL_FAILS, 0, FALSE, 3},
      {"stops at the refused", CAM_VIDEO_REFUSAL_STOPS, 0, FALSE, 2},
      {"ignored", CAM_VIDEO_REFUSAL_IGNORED, 0, TRUE, 3},
      {"too long: none sent", CAM_VIDEO_REFUSAL_IGNORED, 20, FALSE, 0},
      {"within the bound", CAM_VIDEO_REFUSAL_IGNORED, 64, TRUE, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CamVideoOrder orders[3] = {kOrders[0], kOrders[1], kOrders[2]};
    orders[1].refusal = c.refusal;
    const size_t before = m_cam.Log().size();
    EXPECT_EQ(CamVideoWrite(CamVideoWriteTable{orders, 3, "-._~", c.maxPath}, Target(), "M", Values()), c.ok);
    EXPECT_EQ(m_cam.Log().size() - before, c.sent);
  }
}

}  // namespace
