// The camera-page handlers called in this process, where a test family in
// the registry can answer what no shipped family answers: sub-stream formats
// written "jpeg", a motion-area number, extension lists, a dormant family's
// codes, and a successful write for every reconnection group; and the two
// resets the camera change calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiStreamSettings.h"
#include "core/IPCamInfo.h"
#include "support/FakeDaemon.h"
#include "support/TestRoot.h"

using vigiltest::CFakeDaemon;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

// Calls the handlers inside the test program and examines the text they print, the files they
// write and the structure they hand to a family's writer. Rows of stub callbacks stand in for the
// camera families as long as the fixture lives: the readers give fixed answers, and WriteOk copies
// its argument through g_written into the fixture's m_written. Run sets the request variables,
// resets the parameters, captures stdout and cuts off the header lines. The update test adds a
// fake daemon and compares the commands it received, whose channels count from 1 where
// ChannelIndex counts from 0.
typedef std::vector<CFakeDaemon::Command> Commands;

// The last header line with the blank line after it; Run cuts behind this, so expected texts begin
// with the body.
const char* const kHeaderEnd = "Pragma: no-cache\r\n\r\n";

// What the test family's writer was given.
CAMERA_VIDEO_PARAM* g_written = nullptr;

// The sub-stream page is expected to show this answer as SubStreamingType 2.
DUAL_STREAM_SUPPORT JpegTrans(LITE_CONNECT_PARAM*) { return kDUAL_STREAM_SUPPORT_JPEG_TRANS; }
// The low format is in lower case and the minimum format in upper case, because the page treats
// them differently: jpeg is shown as Motion JPEG, JPEG stays as it is. The angle brackets around
// QCIF check the escaping.
BOOL JpegSubStreams(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* sub) {
  memset(sub, 0, sizeof(*sub));
  snprintf(sub->sFormatLow, sizeof(sub->sFormatLow), "jpeg");
  snprintf(sub->sFrameRateRangeLow, sizeof(sub->sFrameRateRangeLow), "1~5");
  snprintf(sub->sResolutionRangeLow, sizeof(sub->sResolutionRangeLow), "CIF");
  snprintf(sub->sFormatMin, sizeof(sub->sFormatMin), "JPEG");
  snprintf(sub->sFrameRateRangeMin, sizeof(sub->sFrameRateRangeMin), "1");
  snprintf(sub->sResolutionRangeMin, sizeof(sub->sResolutionRangeMin), "<QCIF>");
  return TRUE;
}
// The answer depends on the model alone: 4 for S1 and 0 for the rest. Manufacturer -1 with model
// S1 can therefore tell a missing family from a model without areas.
int FourAreas(const char* model) { return strcmp(model, "S1") == 0 ? 4 : 0; }
// The plain frame rate lists and value are not set here, and the page is expected to print them as
// empty elements.
BOOL ReadWithExtensions(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM* v) {
  v->VideoFormatList = 3;
  v->VideoFormatValue = COMPRESS_MPEG4;
  v->ResolutionNameList = "<big> & small";
  v->ResolutionValueList = "1;2";
  v->ResolutionValue = "1";
  v->QualityNameList = "1M;2M";
  v->QualityValueList = "1;2";
  v->QualityValue = "2";
  v->bHasAudio = TRUE;
  v->bEnableAudio = FALSE;
  v->bFramerateExt = TRUE;  // with empty lists
  v->bFramerateExtQuality = TRUE;
  // Each entry is a key and its text. The double quote lands in an attribute and the apostrophes
  // of the next entry in element text, so both places are checked for escaping.
  v->FramerateNameListExtQuality.push_back({"a\"b", "5;10"});
  v->FramerateValueListExtQuality.push_back({"xdefx", "5;'10'"});
  return TRUE;
}
// Copies the whole structure, since it belongs to the caller and need not outlive the handler's
// call. The global has to point at a live fixture's member, otherwise this writes through null.
BOOL WriteOk(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM* v) {
  *g_written = *v;
  return TRUE;
}

IPCamInfoItem Row(LITE_MANUFACTURER family) {
  IPCamInfoItem row;
  // Must come before the assignments, which it would otherwise wipe; it leaves the callbacks not
  // named below null.
  memset(&row, 0, sizeof(row));
  row.enabled = TRUE;
  row.manufactor = family;
  row.getVideoParamFunc = ReadWithExtensions;
  row.setVideoParamFunc = WriteOk;
  row.isSupportDualStreaming = JpegTrans;
  row.getSubStreamParamFunc = JpegSubStreams;
  row.getMotionRestrictFunc = FourAreas;
  return row;
}

// The order of the members matters: m_registry is declared after m_rows and so destroyed before
// it, while the rows whose address it was given still exist.
class CgiCameraPagesDirectTest : public ::testing::Test {
 protected:
  CgiCameraPagesDirectTest() {
    for (LITE_MANUFACTURER f : {LITE_MANUFACTORER_SERCOMM, LITE_MANUFACTORER_ACTi, LITE_MANUFACTORER_APPRO,
                                LITE_MANUFACTORER_SONY, LITE_MANUFACTORER_PANASONIC, LITE_MANUFACTORER_ORVEL2,
                                LITE_MANUFACTORER_HUNT, LITE_MANUFACTORER_DAHUA, LITE_MANUFACTORER_AXIS}) {
      m_rows.push_back(Row(f));
    }
    // Built after the last push_back, because a growing vector can move its elements and data()
    // would then be out of date.
    m_registry.reset(new CIPCamInfoListOverride(m_rows.data(), static_cast<int>(m_rows.size())));
    g_written = &m_written;
  }
  // The request's variables go with the test: a later test of the same
  // program would otherwise take itself for a CGI run.
  ~CgiCameraPagesDirectTest() override {
    // Cleared before the members are destroyed, so that the global does not keep the address of a
    // dead m_written.
    g_written = nullptr;
    unsetenv("REQUEST_METHOD");
    unsetenv("QUERY_STRING");
    CgiResetParamsForTest();
  }

  // The handler's reply to the query, from the end of its header lines on.
  std::string Run(int (*handler)(), const std::string& query) {
    setenv("REQUEST_METHOD", "GET", 1);
    setenv("QUERY_STRING", query.c_str(), 1);
    // Has to follow the two setenv calls. One test calls Run several times in the same process,
    // and each handler must read the query just set, not what the call before left.
    CgiResetParamsForTest();
    testing::internal::CaptureStdout();
    handler();
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t end = out.find(kHeaderEnd);
    // Without the end of the header the whole output comes back, so a failed comparison shows what
    // was printed.
    return end == std::string::npos ? out : out.substr(end + strlen(kHeaderEnd));
  }
  std::string Etc(const std::string& name) { return m_root.Path("/etc/nvr/" + name); }

  vigiltest::CTestRoot m_root;
  std::vector<IPCamInfoItem> m_rows;
  std::unique_ptr<CIPCamInfoListOverride> m_registry;
  // Holds the latest write alone; a further update overwrites it.
  CAMERA_VIDEO_PARAM m_written;
};

TEST_F(CgiCameraPagesDirectTest, FamilyAnswersReachThePages) {
  // Camera01 and Camera02 name families that have a row in the test registry. Camera03 repeats the
  // model S1 without a family.
  WriteFile(Etc("camera.ini"),
            "[Camera01]\nCameraName=S\nHostIP=127.0.0.1\nBrand=5\nManufacturer=5\nModelName=S1\n"
            "[Camera02]\nHostIP=127.0.0.1\nBrand=11\nManufacturer=11\nModelName=ACM8511\n"
            "[Camera03]\nBrand=-1\nManufacturer=-1\nModelName=S1\n");
  // Empty but present: the listing needs the file, and a camera without a section in it shows
  // SubStreaming 0.
  WriteFile(Etc("dualstreaming.ini"), "");
  const std::string sub = Run(cgi_ipcam_substreaming, "");
  EXPECT_NE(std::string::npos,
            sub.find("<IPCamera><ChannelIndex>0</ChannelIndex><CameraName>S</CameraName><CameraVendor>Tolmo"
                     "</CameraVendor><CameraModel>S1</CameraModel><SubStreaming>0</SubStreaming><SubStreamingType>2"
                     "</SubStreamingType><LowFormat>Motion JPEG</LowFormat><LowFramerate>1~5</LowFramerate>"
                     "<LowResolution>CIF</LowResolution><MinimumFormat>JPEG</MinimumFormat><MinimumFramerate>1"
                     "</MinimumFramerate><MinimumResolution>&lt;QCIF&gt;</MinimumResolution></IPCamera>\n"))
      << sub;

  const std::string motion = Run(cgi_ipcam_motion_restriction, "");
  EXPECT_NE(std::string::npos,
            motion.find("<ChannelIndex>0</ChannelIndex>        <RestrictionNumber>4</RestrictionNumber>"));
  // A stored -1 reads as none: no family answers.
  EXPECT_NE(std::string::npos,
            motion.find("<ChannelIndex>2</ChannelIndex>        <RestrictionNumber>0</RestrictionNumber>"));

  // Texts escaped; empty extension lists still open and close their block; an
  // ACTi camera with a PTZ head and nothing stored: EXTRADATA 0;0;0.
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<IPCamera>\n    <ChannelIndex>1</ChannelIndex>\n"
      "    <VideoParam>\n        <VideoFormatList>3</VideoFormatList>\n"
      "        <VideoFormatValue>1</VideoFormatValue>\n        <FramerateNameList></FramerateNameList>\n"
      "        <FramerateValueList></FramerateValueList>\n        <FramerateValue></FramerateValue>\n"
      "        <ResolutionNameList>&lt;big&gt; &amp; small</ResolutionNameList>\n"
      "        <ResolutionValueList>1;2</ResolutionValueList>\n        <ResolutionValue>1</ResolutionValue>\n"
      "        <QualityTagName>Quality</QualityTagName>\n        <QualityNameList>1M;2M</QualityNameList>\n"
      "        <QualityValueList>1;2</QualityValueList>\n        <QualityValue>2</QualityValue>\n"
      "        <HasAudio>1</HasAudio>\n        <EnableAudio>0</EnableAudio>\n        <MACODE>11</MACODE>\n"
      "        <EXTRADATA>0;0;0</EXTRADATA>\n        <VideoParamExt>\n        </VideoParamExt>\n"
      "        <VideoParamExtQuality>\n"
      "            <FramerateNameListExtQuality key=\"a&quot;b\">5;10</FramerateNameListExtQuality>\n"
      "            <FramerateValueListExtQuality key=\"xdefx\">5;&apos;10&apos;</FramerateValueListExtQuality>\n"
      "        </VideoParamExtQuality>\n    </VideoParam>\n</IPCamera>\n",
      Run(cgi_ipcam_videoparam, "ChannelIndex=1"));
  // ChannelIndex=1 is section Camera02. Type, baud rate and address are joined in that order, so
  // 14, 1 and 3 give 14;1;3 where the run before had three zeros.
  WriteFile(Etc("actiptzaparam.ini"), "[Camera02]\nPTZType=14\nBaudRateEnum=1\nAddress=3\n");
  EXPECT_NE(std::string::npos,
            Run(cgi_ipcam_videoparam, "ChannelIndex=1").find("<MACODE>11</MACODE>\n        <EXTRADATA>14;1;3<"));
}

TEST_F(CgiCameraPagesDirectTest, UpdateGroupsOnASuccessfulWrite) {
  CFakeDaemon daemon;
  ASSERT_TRUE(daemon.Ok());
  daemon.Answer("RECONN1", {std::string(16, '\0')});
  // The 3000 ms given here stay below the 5000 ms that WaitCommands allows further down.
  WriteFile(Etc("daemon.ini"), "[CommandQueue]\nReconnectWaitMs=3000\n");
  // An update ends either in DISCONN followed by RECONN or in a single RECONN1. For APPRO the
  // family does not settle it: GLC-1610H gets RECONN1 while GLC-1610, one letter shorter, gets the
  // pair.
  struct Case {
    LITE_MANUFACTURER family;
    const char* model;
    bool reconnects;
  } const cases[] = {
      {LITE_MANUFACTORER_APPRO, "GLC-1610H", false}, {LITE_MANUFACTORER_APPRO, "GLC-1701/IR", false},
      {LITE_MANUFACTORER_APPRO, "GLS-2104", false},  {LITE_MANUFACTORER_APPRO, "GLC-1602H", true},
      {LITE_MANUFACTORER_APPRO, "GLC-1610", true},   {LITE_MANUFACTORER_SONY, "SNC-CH220", true},
      {LITE_MANUFACTORER_ACTi, "ACM8511", true},     {LITE_MANUFACTORER_ORVEL2, "TC-130", true},
      {LITE_MANUFACTORER_DAHUA, "D", true},          {LITE_MANUFACTORER_PANASONIC, "BB-HCM701", false},
      {LITE_MANUFACTORER_HUNT, "TC-161", false},     {LITE_MANUFACTORER_AXIS, "P1344", false},
  };
  // Commands() returns the whole history, so this marks where the current case begins. The first
  // three cases send one command each and leave it at 3; GLC-1602H sends two and moves it to 5.
  size_t seen = 0;
  for (const Case& c : cases) {
    WriteFile(Etc("camera.ini"), "[Camera03]\nHostIP=127.0.0.1\nManufacturer=" + std::to_string(c.family) +
                                     "\nModelName=" + c.model + "\n");
    EXPECT_EQ("OK\n", Run(cgi_ipcam_videoparam_update, "ChannelIndex=2")) << c.model;
    const Commands expected = c.reconnects ? Commands{{3, "DISCONN"}, {3, "RECONN"}} : Commands{{3, "RECONN1"}};
    // Stops the test when commands are missing, since the comparison below starts at position seen
    // and relies on them being there.
    ASSERT_TRUE(daemon.WaitCommands(seen + expected.size(), 5000)) << c.model;
    const Commands all = daemon.Commands();
    EXPECT_EQ(expected, Commands(all.begin() + seen, all.end())) << c.model;
    seen = all.size();
  }
  EXPECT_TRUE(daemon.TakeReplies().empty());  // every reply was taken

  // Only the channel: nothing marked changed, the format at its start value.
  EXPECT_EQ(COMPRESS_MPEG4, m_written.VideoFormatValue);
  for (BOOL changed : {m_written.bFormatChanged, m_written.bResolutionChanged, m_written.bFramerateChanged,
                       m_written.bQualityChanged, m_written.bAudioChanged}) {
    EXPECT_FALSE(changed);
  }
  // A parameter that is present counts as changed even when empty: Framerate= marks the frame rate
  // and stores an empty text, while the absent Quality stays unmarked. EnableAudio=yes marks the
  // audio as changed but leaves it off.
  Run(cgi_ipcam_videoparam_update, "ChannelIndex=2&VideoFormat=2&Resolution=1280x960&Framerate=&EnableAudio=yes");
  EXPECT_EQ(COMPRESS_H264, m_written.VideoFormatValue);
  EXPECT_TRUE(m_written.bFormatChanged && m_written.bResolutionChanged && m_written.bFramerateChanged);
  EXPECT_FALSE(m_written.bQualityChanged);
  EXPECT_EQ("1280x960", m_written.ResolutionValue);
  EXPECT_EQ("", m_written.FramerateValue);
  EXPECT_TRUE(m_written.bAudioChanged && m_written.bHasAudio);
  EXPECT_FALSE(m_written.bEnableAudio);
  Run(cgi_ipcam_videoparam_update, "ChannelIndex=2&EnableAudio=1&Quality=1234567890123456789012345678901");
  // Here 1 switches the audio on, where yes above did not.
  EXPECT_TRUE(m_written.bEnableAudio);
  EXPECT_EQ("1234567890123456789012345678901", m_written.QualityValue);  // 31: the most taken
}

TEST_F(CgiCameraPagesDirectTest, ResetsOfACameraChange) {
  WriteFile(Etc("lenssetting.ini"), "[Camera01]\nEnable=1\nCameraPosition=Ceiling\n");
  // Channel 4 means section Camera05; the reset adds it with the default values instead of
  // failing.
  EXPECT_TRUE(ClearLensSetting(4));  // no section yet
  EXPECT_TRUE(ClearLensSetting(0));
  // Opened after both resets, so that it reads what they wrote. Camera01 must have lost its
  // Enable=1 and Ceiling.
  CIniFile lens(Etc("lenssetting.ini").c_str(), INI_MODE_RO);
  for (const char* s : {"Camera01", "Camera05"}) {
    EXPECT_EQ("0", lens.GetValue("Enable", s));
    EXPECT_EQ("Wall", lens.GetValue("CameraPosition", s));
  }
  EXPECT_TRUE(Clear2ndStreamSetting(8));  // the file made afresh
  // The leading blanks belong to the layout in which settings are written, and the comparison
  // covers the complete file.
  EXPECT_EQ(" [Camera09]\n Enable=0\n", ReadFile(Etc("dualstreaming.ini")));
  EXPECT_TRUE(vigiltest::FileExists(m_root.Path("/tmp/nvr_backup_conf")));

  // A settings file that cannot be made: FALSE, nothing written.
  unlink(Etc("lenssetting.ini").c_str());
  unlink(Etc("dualstreaming.ini").c_str());
  // A directory in the file's place makes opening it for writing fail for root as well, which
  // permission bits would not do.
  mkdir(Etc("lenssetting.ini").c_str(), 0755);
  mkdir(Etc("dualstreaming.ini").c_str(), 0755);
  EXPECT_FALSE(ClearLensSetting(0));
  EXPECT_FALSE(Clear2ndStreamSetting(0));
}

}  // namespace
