// "videoparam" and "videoparam_update" through lighttpd against the kit's
// fake Vivotek and Orvel cameras, with the daemon's side of the queue; and
// the quality label and model codes as a table at their function.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "cgi/CgiTestEnv.h"
#include "cgi/CgiVideoParam.h"
#include "support/FakeDaemon.h"
#include "support/camkit/ShortTimings.h"

using camkittest::FakeFault;
using camkittest::FakeRequest;
using vigiltest::CFakeDaemon;
using vigiltest::HttpReply;
using vigiltest::WriteFile;

namespace {

// A whole list in arrival order, so one comparison checks the order of the commands as well as
// their number.
typedef std::vector<CFakeDaemon::Command> Commands;

// ---- the label and the codes --------------------------------------------------

struct CodeCase {
  // Family and brand are separate inputs because both count: the Gemtek rows share family and
  // model "X", yet Brickcom and NetworkCamera expect MACODE 26 and Tolmo expects 0.
  LITE_MANUFACTURER family;
  LITE_BRAND brand;
  const char* model;
  // Semicolon-separated names as a camera read would leave them in QualityNameList. They can
  // decide the label: TC-130 with "256;512" expects "Bitrate", TC-129 with "Low" expects
  // "Quality".
  const char* qualityNames;
  eCompressType format;
  // Kept as text, since EXCCODE can be taken from it: a Dynacolor ICS-13 on H.264 with "2000"
  // expects 2000, while the same camera on MJPEG expects -1.
  const char* qualityValue;
  const char* label;
  int macode;
  int exccode;  // -99: no EXCCODE element
};

// Each row fills a connection record and a video parameter set, then checks the label and the
// codes from that same pair. No camera or server is involved. The ACTi PTZ values come from a
// file, so they are checked after the table.
TEST(CgiVideoCodesTest, LabelAndCodesByFamilyAndModel) {
  vigiltest::CTestRoot root;  // the ACTi rows read the PTZ file of its root
  // Has to be a number that no row expects as a real code. -1 would not do, because the Dynacolor
  // rows expect it as a value that is present.
  const int none = -99;
  const CodeCase cases[] = {
      {LITE_MANUFACTORER_DYNACOLOR, LITE_BRAND_DYNACOLOR, "ICS-13", "", COMPRESS_H264, "2000", "Compression", 30, 2000},
      {LITE_MANUFACTORER_DYNACOLOR, LITE_BRAND_DYNACOLOR, "ICS-13", "", COMPRESS_MJPEG, "2000", "Compression", 30, -1},
      {LITE_MANUFACTORER_DYNACOLOR, LITE_BRAND_DYNACOLOR, "ICS-130", "", COMPRESS_H264, "2000", "Compression", 30, -1},
      {LITE_MANUFACTORER_DYNACOLOR, LITE_BRAND_DYNACOLOR, "NH061-CCD", "", COMPRESS_H264, "99999999999", "Compression",
       30, 2147483647},  // held at the int range
      {LITE_MANUFACTORER_ACTi, LITE_BRAND_ACTi, "CAM5130", "1M;2M", COMPRESS_MPEG4, "", "Quality", 11, none},
      {LITE_MANUFACTORER_ORVEL2, LITE_BRAND_TOLMO, "TC-130", "256;512", COMPRESS_H264, "", "Bitrate", 12, 2},
      {LITE_MANUFACTORER_ORVEL2, LITE_BRAND_TOLMO, "TC-129", "Low", COMPRESS_H264, "", "Quality", 12, 2},
      {LITE_MANUFACTORER_ORVEL2, LITE_BRAND_TOLMO, "TC-124", "", COMPRESS_H264, "", "Quality", 12, 7},
      {LITE_MANUFACTORER_ORVEL2, LITE_BRAND_TOLMO, "TC-116", "", COMPRESS_H264, "", "Quality", 12, 1},
      {LITE_MANUFACTORER_ORVEL2, LITE_BRAND_TOLMO, "TC-999", "", COMPRESS_H264, "", "Quality", 12, 6},
      {LITE_MANUFACTORER_PANASONICPRO, LITE_BRAND_PANASONIC, "WV-NP244", "", COMPRESS_MJPEG, "", "Quality", 10, none},
      {LITE_MANUFACTORER_PANASONIC, LITE_BRAND_PANASONIC, "BB-HCM515", "512 Kbps", COMPRESS_MPEG4, "", "Bitrate", 3, 3},
      {LITE_MANUFACTORER_PANASONIC, LITE_BRAND_PANASONIC, "BB-HCM701", "", COMPRESS_MPEG4, "", "Quality", 3, 2},
      {LITE_MANUFACTORER_PANASONIC, LITE_BRAND_PANASONIC, "BL-C111", "", COMPRESS_MPEG4, "", "Quality", 3, 1},
      {LITE_MANUFACTORER_PANASONIC, LITE_BRAND_PANASONIC, "BL-C20", "", COMPRESS_MJPEG, "", "Quality", 3, 0},
      {LITE_MANUFACTORER_VIVOTEK, LITE_BRAND_VIVOTEK, "IP7138", "64Kbps;128Kbps", COMPRESS_MPEG4, "", "CBR", 4, 1},
      {LITE_MANUFACTORER_VIVOTEK, LITE_BRAND_VIVOTEK, "TC5633", "1;2", COMPRESS_MPEG4, "", "VBR", 4, 3},
      {LITE_MANUFACTORER_VIVOTEK, LITE_BRAND_VIVOTEK, "MD7560", "", COMPRESS_MPEG4, "", "VBR", 4, 4},
      {LITE_MANUFACTORER_VIVOTEK, LITE_BRAND_VIVOTEK, "IP8161", "", COMPRESS_MPEG4, "", "VBR", 4, 2},
      {LITE_MANUFACTORER_VIVOTEK, LITE_BRAND_VIVOTEK, "IP7137", "", COMPRESS_MPEG4, "", "VBR", 0, 0},
      {LITE_MANUFACTORER_AXIS, LITE_BRAND_AXIS, "207MW", "", COMPRESS_MJPEG, "", "Compression", 0, 0},
      {LITE_MANUFACTORER_AXIS, LITE_BRAND_AXIS, "M1031-207", "", COMPRESS_MJPEG, "", "Compression", 1, 1},
      {LITE_MANUFACTORER_AXIS, LITE_BRAND_VIDEOSEC, "P1344", "1 Mbps", COMPRESS_MJPEG, "", "Bitrate", 1, 2},
      {LITE_MANUFACTORER_AXIS, LITE_BRAND_AXIS, "P1344", "", COMPRESS_MJPEG, "", "Compression", 0, 0},
      {LITE_MANUFACTORER_SONY, LITE_BRAND_SONY, "SNC-CH220", "1024", COMPRESS_MJPEG, "", "BandWidth", 2, 6},
      {LITE_MANUFACTORER_SONY, LITE_BRAND_SONY, "SNC-RZ30N", "", COMPRESS_MJPEG, "", "Quality", 0, 0},
      {LITE_MANUFACTORER_SONY, LITE_BRAND_SONY, "SNC-XX1", "", COMPRESS_MJPEG, "", "Quality", 2, 1},
      {LITE_MANUFACTORER_APPRO, LITE_BRAND_APPRO, "GLC-1610H", "", COMPRESS_MJPEG, "", "Quality", 17, 3},
      {LITE_MANUFACTORER_APPRO, LITE_BRAND_APPRO, "GLC-9", "", COMPRESS_MJPEG, "", "Quality", 17, 0},
      {LITE_MANUFACTORER_GEMTEK, LITE_BRAND_BRICKCOM, "X", "512Kbps", COMPRESS_MJPEG, "", "Bitrate", 26, 1},
      {LITE_MANUFACTORER_GEMTEK, LITE_BRAND_NETWORKCAMERA, "X", "High", COMPRESS_MJPEG, "", "Quality", 26, 4},
      {LITE_MANUFACTORER_GEMTEK, LITE_BRAND_TOLMO, "X", "", COMPRESS_MJPEG, "", "Quality", 0, 0},
      {LITE_MANUFACTORER_HITRON2, LITE_BRAND_ENEO, "NXC-1301M", "2 Mbps", COMPRESS_MJPEG, "", "Bitrate", 31, 1},
      {LITE_MANUFACTORER_HITRON2, LITE_BRAND_TOLMO, "NXC-9", "", COMPRESS_MJPEG, "", "Compression", 31, 0},
      {LITE_MANUFACTORER_HUNT, LITE_BRAND_TOLMO, "TC-161", "Low;High", COMPRESS_MJPEG, "", "Quality", 15, 1},
      {LITE_MANUFACTORER_HUNT, LITE_BRAND_TOLMO, "TC-160", "512", COMPRESS_MJPEG, "", "Bitrate", 0, 0},
      {LITE_MANUFACTORER_SAMSUNG2, LITE_BRAND_SAMSUNG, "SNB-5000", "", COMPRESS_MJPEG, "", "Compression", 16, 1},
      {LITE_MANUFACTORER_BASLER, LITE_BRAND_BASLER, "BIP", "2048", COMPRESS_MJPEG, "", "BitRate", 29, 0},
      {LITE_MANUFACTORER_HONEYWELL, LITE_BRAND_HONEYWELL, "H", "Low", COMPRESS_MJPEG, "", "Compression Ratio", 0, 0},
      {LITE_MANUFACTORER_QMIK, LITE_BRAND_QMIK, "F3", "", COMPRESS_MJPEG, "", "Quality", 7, 1},
      {LITE_MANUFACTORER_ORVEL, LITE_BRAND_TOLMO, "TC-155", "", COMPRESS_MJPEG, "", "Quality", 0, 0},
      {LITE_MANUFACTORER_NONE, LITE_BRAND_NONE, "", "", COMPRESS_MJPEG, "", "Quality", 0, 0},
  };
  for (const CodeCase& c : cases) {
    LITE_CONNECT_PARAM p;
    // Clears the fields the table does not set, so a row's result cannot depend on stack contents
    // or on the row before.
    memset(&p, 0, sizeof(p));
    p.Manufacturer = c.family;
    p.Brand = c.brand;
    snprintf(p.ModelName, sizeof(p.ModelName), "%s", c.model);
    CAMERA_VIDEO_PARAM v;
    v.QualityNameList = c.qualityNames;
    v.VideoFormatValue = c.format;
    v.QualityValue = c.qualityValue;
    EXPECT_EQ(c.label, CgiQualityLabel(p, v)) << c.model;
    // Takes the same p and v as the label, so a row pins both answers for one camera state.
    const CgiModelCodes codes = CgiCodesOf(p, v);
    EXPECT_EQ(c.macode, codes.macode) << c.model;
    // Presence is checked before the value. For a row marked none the value is not compared at
    // all, as there is no element to carry it.
    EXPECT_EQ(c.exccode != none, codes.hasExccode) << c.model;
    if (codes.hasExccode) {
      EXPECT_EQ(c.exccode, codes.exccode) << c.model;
    }
    // Holds for the ACTi row too: CAM5130 has no extra values, whereas the ACM8511 below has them.
    // The model decides this, not the family alone.
    EXPECT_FALSE(codes.hasExtra) << c.model;
  }

  // An ACTi camera with a PTZ head carries its line: zeros when nothing is
  // stored, else the stored values.
  LITE_CONNECT_PARAM acti;
  memset(&acti, 0, sizeof(acti));
  acti.Manufacturer = LITE_MANUFACTORER_ACTi;
  // The ID counts from zero and the file's sections from one, so ID 3 reads [Camera04].
  acti.ID = 3;
  snprintf(acti.ModelName, sizeof(acti.ModelName), "ACM8511");
  CAMERA_VIDEO_PARAM v;
  // The PTZ file has not been written yet, so this call covers the case with nothing stored: extra
  // values are present and all zero.
  CgiModelCodes codes = CgiCodesOf(acti, v);
  EXPECT_TRUE(codes.hasExtra);
  EXPECT_FALSE(codes.hasExccode);
  EXPECT_EQ(std::vector<int>({0, 0, 0}), std::vector<int>(codes.extra, codes.extra + 3));
  // Address 300 does not fit in one byte and is expected back as 300 - 256 = 44. The other two
  // values come back unchanged, in the order type, baud rate, address.
  WriteFile(root.Path("/etc/nvr/actiptzaparam.ini"), "[Camera04]\nPTZType=6\nBaudRateEnum=2\nAddress=300\n");
  codes = CgiCodesOf(acti, v);
  EXPECT_EQ(std::vector<int>({6, 2, 44}), std::vector<int>(codes.extra, codes.extra + 3));
  // Replaces the file with one that lacks two keys. The expected {6, 0, 0} shows that the file is
  // read again on each call and that a missing key gives 0, not the 2 and 44 of the previous read.
  WriteFile(root.Path("/etc/nvr/actiptzaparam.ini"), "[Camera04]\nPTZType=6\n");
  codes = CgiCodesOf(acti, v);
  EXPECT_EQ(std::vector<int>({6, 0, 0}), std::vector<int>(codes.extra, codes.extra + 3));
}

// ---- the commands ------------------------------------------------------------

const char* const kXml = "application/xml; charset=utf-8";

// The index is text because the reply can carry a number other than the one sent, such as
// "2147483647" for 99999999999.
std::string EmptyReply(const std::string& index) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<IPCamera>\n    <ChannelIndex>" + index +
         "</ChannelIndex>\n    <VideoParam>Empty</VideoParam>\n</IPCamera>\n";
}

// The reply when the channel is in range but no parameters could be read. Format and both audio
// values are -1, which sets "unknown" apart from the 0 and 1 of a good read. Label and codes are
// the defaults even for a configured camera: channel index 3 is an IP8161, whose table row gives 4
// and 2, yet zeros are expected here.
std::string FailedRead(int ch) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<IPCamera>\n    <ChannelIndex>" + std::to_string(ch) +
         "</ChannelIndex>\n    <VideoParam>\n        <VideoFormatList>0</VideoFormatList>\n"
         "        <VideoFormatValue>-1</VideoFormatValue>\n        <FramerateNameList></FramerateNameList>\n"
         "        <FramerateValueList></FramerateValueList>\n        <FramerateValue></FramerateValue>\n"
         "        <ResolutionNameList></ResolutionNameList>\n        <ResolutionValueList></ResolutionValueList>\n"
         "        <ResolutionValue></ResolutionValue>\n        <QualityTagName>Quality</QualityTagName>\n"
         "        <QualityNameList></QualityNameList>\n        <QualityValueList></QualityValueList>\n"
         "        <QualityValue></QualityValue>\n        <HasAudio>-1</HasAudio>\n"
         "        <EnableAudio>-1</EnableAudio>\n        <MACODE>0</MACODE>\n        <EXCCODE>0</EXCCODE>\n"
         "    </VideoParam>\n</IPCamera>\n";
}

// What the reply says of a read: the family's own read of the same camera,
// as the page gets it.
std::string ReadReply(int ch, const CAMERA_VIDEO_PARAM& v, const std::string& label, int macode, int exccode) {
  // Label and codes are passed in by the caller and not computed with CgiQualityLabel or
  // CgiCodesOf; otherwise a mistake in those functions would appear on both sides of the
  // comparison and go unnoticed.
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<IPCamera>\n    <ChannelIndex>" + std::to_string(ch) +
                  "</ChannelIndex>\n    <VideoParam>\n";
  // Appends to x by reference, so the order of the calls below is the order of the elements. The
  // reply is compared as one string, which makes order and indentation part of the check. Values
  // go in without XML escaping.
  auto e = [&x](const std::string& tag, const std::string& value) {
    x += "        <" + tag + ">" + value + "</" + tag + ">\n";
  };
  e("VideoFormatList", std::to_string(v.VideoFormatList));
  e("VideoFormatValue", std::to_string(v.VideoFormatValue));
  e("FramerateNameList", v.FramerateNameList);
  e("FramerateValueList", v.FramerateValueList);
  e("FramerateValue", v.FramerateValue);
  e("ResolutionNameList", v.ResolutionNameList);
  e("ResolutionValueList", v.ResolutionValueList);
  e("ResolutionValue", v.ResolutionValue);
  e("QualityTagName", label);
  e("QualityNameList", v.QualityNameList);
  e("QualityValueList", v.QualityValueList);
  e("QualityValue", v.QualityValue);
  e("HasAudio", v.bHasAudio ? "1" : "0");
  e("EnableAudio", v.bEnableAudio ? "1" : "0");
  e("MACODE", std::to_string(macode));
  e("EXCCODE", std::to_string(exccode));
  // The extension block exists only for reads that set this flag. All name lists come first and
  // then all value lists, each under its own key; mixing the two loops would change the text.
  if (v.bFramerateExt) {
    x += "        <VideoParamExt>\n";
    for (const auto& p : v.FramerateNameListExt) {
      x += "            <FramerateNameListExt key=\"" + p.first + "\">" + p.second + "</FramerateNameListExt>\n";
    }
    for (const auto& p : v.FramerateValueListExt) {
      x += "            <FramerateValueListExt key=\"" + p.first + "\">" + p.second + "</FramerateValueListExt>\n";
    }
    x += "        </VideoParamExt>\n";
  }
  return x + "    </VideoParam>\n</IPCamera>\n";
}

// Both ends of a test use one set of settings: the camera file names the ports of the fakes the
// test has started, and the CGI finds them through it. The fakes must therefore exist before
// WriteCameras is called.
class CgiVideoParamTest : public cgitest::CgiTest {
 protected:
  CgiVideoParamTest() {
    // The CGI processes shorten the families' waits tenfold; this process
    // reads the fake camera with the test table.
    setenv("VIGIL_TEST_CAM_TIMING_DIVISOR", "10", 1);
    // This is the bound on waiting for the daemon's answer to a reconnection. The silent helper
    // case measures against it, so a change here must be matched by the 1400 ms limit there.
    WriteFile(root.Path("/etc/nvr/daemon.ini"), "[CommandQueue]\nReconnectWaitMs=1500\n");
  }
  // The environment belongs to the whole test process, so the divisor would otherwise carry over
  // into later tests.
  ~CgiVideoParamTest() override { unsetenv("VIGIL_TEST_CAM_TIMING_DIVISOR"); }

  // Channel 2 the Vivotek camera, 5 the Orvel camera, 4 a Vivotek model at a
  // port that answers nothing; 1 without a section.
  void WriteCameras(int vivoPort, int orvelPort, int silentPort, const char* vivoModel = "IP8161") {
    // Sections count from one and ChannelIndex from zero: [Camera02] is asked for as
    // ChannelIndex=1, [Camera04] as 3 and [Camera05] as 4. Daemon commands carry the section's
    // number, so index 1 shows up there as 2.
    WriteFile(root.Path("/etc/nvr/camera.ini"),
              "[Camera02]\nCameraName=Gate\nHostIP=127.0.0.1\nPort=" + std::to_string(vivoPort) +
                  "\nUserName=root\nPassword=pa ss\nChannel=1\nBrand=4\nManufacturer=4\nModelName=" + vivoModel +
                  "\nProtocol=1\n[Camera04]\nHostIP=127.0.0.1\nPort=" + std::to_string(silentPort) +
                  "\nUserName=root\nPassword=pa ss\nBrand=4\nManufacturer=4\nModelName=IP8161\n"
                  "[Camera05]\nCameraName=Dock\nHostIP=127.0.0.1\nPort=" +
                  std::to_string(orvelPort) +
                  "\nUserName=admin\nPassword=secret\nBrand=5\nManufacturer=6\nModelName=TC-155\n");
  }
  // Sends the query through the server and returns the body for the caller to compare. The checks
  // are EXPECTs, so after a wrong status or type the body is still returned and the caller's
  // comparison shows what came instead.
  std::string Body(const std::string& query, const std::string& type) {
    HttpReply r = AsAdmin(query);
    EXPECT_EQ(200, r.status) << query;
    EXPECT_EQ(type, r.Header("Content-Type")) << query;
    // The two strings are the camera passwords written by WriteCameras. Checking here covers each
    // reply fetched through this helper; if those passwords change, these lines must change too.
    EXPECT_EQ(std::string::npos, r.body.find("pa ss")) << query;
    EXPECT_EQ(std::string::npos, r.body.find("secret")) << query;
    return r.body;
  }
};

// A port that takes connections and never answers.
class CSilentPort {
 public:
  // The address asks for port 0, so the kernel picks a free one and getsockname reads it back.
  // Nothing calls accept: the kernel completes the handshake into the listen backlog, so a client
  // connects and then waits for an answer that does not come.
  CSilentPort() {
    // Close-on-exec keeps programs started by the test from inheriting the descriptor and holding
    // the port open after this object is gone.
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    // The order matters: the port is known only after bind, and clients are refused until listen.
    // If a step fails, the port stays 0.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(m_fd, 16) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      m_port = ntohs(a.sin_port);
    }
  }
  ~CSilentPort() { close(m_fd); }
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

TEST_F(CgiVideoParamTest, QueryAgainstTheFakeVivotekCamera) {
  vivotest::CVivoFakeCamera vivo;
  // Set before either read, because the test's own read and the CGI's read must find the same
  // camera state to give the same text.
  for (const auto& kv : std::vector<std::pair<std::string, std::string>>{
           {"videoin_c0_s0_codectype", "mjpeg"},
           {"videoin_c0_cmosfreq", "60"},
           {"capability_videoin_resolution", "320x240 640x480 1280x1024 1600x1200"},
           {"videoin_c0_s0_resolution", "1280x1024"},
           {"videoin_c0_s0_mjpeg_quant", "4"},
           {"videoin_c0_s0_mjpeg_maxframe", "12"},
           {"audioin_c0_mute", "0"}}) {
    vivo.Set(kv.first, kv.second);
  }
  CSilentPort silent;
  // Port 1 for the Orvel camera is a filler: no query in this test asks for channel index 4.
  WriteCameras(vivo.Port(), 1, silent.Port());
  StartServer();

  LITE_CONNECT_PARAM rec;
  // The record is filled by hand to match [Camera02], so that VivoGetVideoParam here asks the same
  // camera as the CGI does. A field that differs from the file could change the expected reply.
  memset(&rec, 0, sizeof(rec));
  snprintf(rec.HostIP, sizeof(rec.HostIP), "127.0.0.1");
  snprintf(rec.UserName, sizeof(rec.UserName), "%s", vivotest::kUser);
  snprintf(rec.Password, sizeof(rec.Password), "%s", vivotest::kPassword);
  snprintf(rec.ModelName, sizeof(rec.ModelName), "IP8161");
  rec.Brand = LITE_BRAND_VIVOTEK;
  rec.Manufacturer = LITE_MANUFACTORER_VIVOTEK;
  rec.Port = vivo.Port();
  rec.Channel = 1;
  CAMERA_VIDEO_PARAM mjpeg;
  {
    // The override lives only for this block, so the short waits apply to this read and not to the
    // rest of the test.
    CCamTimingOverride timing(camkittest::ShortTimings());
    ASSERT_TRUE(VivoGetVideoParam(&rec, &mjpeg));
  }
  // Makes sure the comparison below really covers the VideoParamExt block; without the flag
  // ReadReply would leave it out.
  ASSERT_TRUE(mjpeg.bFramerateExt);
  // Ties the expected label to the data: with no "bps" in the names the reply should say "VBR".
  EXPECT_EQ(std::string::npos, mjpeg.QualityNameList.find("bps"));
  const std::string mjpegReply = ReadReply(1, mjpeg, "VBR", 4, 2);
  EXPECT_EQ(mjpegReply, Body("cmd=videoparam&ChannelIndex=1", kXml));
  // The expected text can stand in for the body here, as the line above has just compared the two.
  WriteFile(root.Path("/tmp/video.xml"), mjpegReply);
  // xmllint exits with 0 only for well-formed XML, which a plain string comparison would not show.
  // The tool must be on the path.
  EXPECT_EQ(0, system(("xmllint --noout " + root.Path("/tmp/video.xml")).c_str()));

  // Bit rates by name: "CBR".
  vivo.Set("videoin_c0_s0_codectype", "h264");
  vivo.Set("videoin_c0_s0_h264_ratecontrolmode", "cbr");
  // A fresh structure, so nothing from the MJPEG read can survive into the H.264 expectation.
  CAMERA_VIDEO_PARAM h264;
  {
    CCamTimingOverride timing(camkittest::ShortTimings());
    ASSERT_TRUE(VivoGetVideoParam(&rec, &h264));
  }
  EXPECT_NE(std::string::npos, h264.QualityNameList.find("bps"));
  // Only the label moves from "VBR" to "CBR". The codes stay 4 and 2, since the model is still
  // IP8161.
  EXPECT_EQ(ReadReply(1, h264, "CBR", 4, 2), Body("cmd=videoparam&ChannelIndex=1", kXml));

  // Channels out of range; a channel without a camera; a camera that never
  // answers fails within the family's (shortened) bounds.
  EXPECT_EQ(EmptyReply("-1"), Body("cmd=videoparam", kXml));
  // An index outside the range is echoed with "Empty", and no index at all reads as -1.
  EXPECT_EQ(EmptyReply("9"), Body("cmd=videoparam&ChannelIndex=9", kXml));
  EXPECT_EQ(EmptyReply("-1"), Body("cmd=videoparam&ChannelIndex=-1", kXml));
  // A number too large for an int is held at 2147483647, which is then simply out of range, not
  // wrapped into some valid channel.
  EXPECT_EQ(EmptyReply("2147483647"), Body("cmd=videoparam&ChannelIndex=99999999999", kXml));
  // Text that is no number reads as 0, a valid channel without a section. The reply is therefore
  // the failed read and not "Empty".
  EXPECT_EQ(FailedRead(0), Body("cmd=videoparam&ChannelIndex=abc", kXml));
  EXPECT_EQ(FailedRead(6), Body("cmd=videoparam&ChannelIndex=6", kXml));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FailedRead(3), Body("cmd=videoparam&ChannelIndex=3", kXml));
  // A loose upper limit: it catches waits that were not shortened or not bounded, without failing
  // on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // Comes last because later queries would need the file. A missing camera.ini gives an error
  // page, unlike a missing section, which gives a failed read.
  unlink(root.Path("/etc/nvr/camera.ini").c_str());
  EXPECT_EQ(cgitest::ErrorPage("Can't open <em>camera.ini</em>"), Direct("cmd=videoparam&ChannelIndex=1"));
}

// The setparam orders of the Vivotek camera; each one notes which daemon
// commands had been taken when it arrived.
struct WriteLog {
  std::mutex mutex;
  std::vector<size_t> commandsBefore;  // guarded by mutex
  // Returns a copy made under the lock, so the caller compares a list that a camera handler cannot
  // change meanwhile.
  std::vector<size_t> Before() {
    std::lock_guard<std::mutex> lock(mutex);
    return commandsBefore;
  }
};

TEST_F(CgiVideoParamTest, UpdateReconnectsOrWaitsByFamily) {
  // Declared before the cameras and so destroyed after them: their handlers hold a reference to
  // it.
  CFakeDaemon daemon;
  ASSERT_TRUE(daemon.Ok());
  vivotest::CVivoFakeCamera vivo;
  camkittest::CFakeCamera orvel;
  auto seen = std::make_shared<WriteLog>();
  // Builds a camera handler that gives a fixed answer and records how many commands the daemon had
  // taken by then. That count is what proves the order of write and command; the final command
  // list alone could not.
  auto noting = [&daemon, seen](const std::string& answer) {
    return [&daemon, seen, answer](const FakeRequest&) {
      // For the Orvel write two commands are already there, so this returns at once. If no DISCONN
      // had been sent for Vivotek, the wait would run out and the count would be 0, failing the
      // check.
      daemon.WaitCommands(1, 2000);  // a DISCONN sent before the write is taken by now
      std::lock_guard<std::mutex> lock(seen->mutex);
      seen->commandsBefore.push_back(daemon.Commands().size());
      return answer;
    };
  };
  vivo.Answer("/cgi-bin/admin/setparam.cgi", noting(camkittest::HttpAnswer(200, "OK", "")));
  orvel.Answer("/NULLVDO.HTM", noting(camkittest::HttpAnswer(200, "OK", "saved")));
  CSilentPort silent;
  WriteCameras(vivo.Port(), orvel.Port(), silent.Port(), "IP7137");
  StartServer();

  // Vivotek: DISCONN before the write, RECONN after it, no wait.
  EXPECT_EQ("OK\n", Body("cmd=videoparam_update&ChannelIndex=1&VideoFormat=1&Resolution=5", "text/plain"));
  // The reply can reach the test before the fake daemon has taken the last command, so the list is
  // read only after waiting for it.
  ASSERT_TRUE(daemon.WaitCommands(2, 5000));
  EXPECT_EQ((Commands{{2, "DISCONN"}, {2, "RECONN"}}), daemon.Commands());
  EXPECT_EQ(1u, vivo.CountOf("/cgi-bin/admin/setparam.cgi"));
  // One command taken at the time of the write means DISCONN had gone out and RECONN had not.
  EXPECT_EQ(std::vector<size_t>({1}), seen->Before());

  // Orvel: the write, then RECONN1 and the daemon's 16-byte reply.
  daemon.Answer("RECONN1", {std::string(16, '\0')});
  const std::string orvelWrite =
      "cmd=videoparam_update&ChannelIndex=4&VideoFormat=0&Resolution=1&Framerate=15&Quality=0";
  EXPECT_EQ("OK\n", Body(orvelWrite, "text/plain"));
  ASSERT_TRUE(daemon.WaitCommands(3, 5000));
  EXPECT_EQ((CFakeDaemon::Command{5, "RECONN1"}), daemon.Commands()[2]);
  // The new entry is 2: only the two Vivotek commands had been taken when the Orvel write arrived,
  // so RECONN1 followed it.
  EXPECT_EQ(std::vector<size_t>({1, 2}), seen->Before());
  // Shows the mapping into the camera's own form: Framerate=15 becomes FrameRate, Resolution=1
  // VideoResolution and Quality=0 CompressionRate. VideoFormat is not part of the body.
  EXPECT_EQ("FrameRate=15&VideoResolution=1&CompressionRate=0&ConfigVideo=+Save+", orvel.LogOf("/NULLVDO.HTM")[0].body);
  EXPECT_TRUE(daemon.TakeReplies().empty());  // the reply was taken

  // A silent helper: "OK" once the reconnection bound ran out.
  daemon.Answer("RECONN1", {});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("OK\n", Body(orvelWrite, "text/plain"));
  const auto took = std::chrono::steady_clock::now() - start;
  // A little below the configured 1500 ms to allow for timer tolerance, yet high enough to show
  // that the CGI did wait.
  EXPECT_GE(took, std::chrono::milliseconds(1400));
  EXPECT_LT(took, std::chrono::seconds(10));
  ASSERT_TRUE(daemon.WaitCommands(4, 5000));
  EXPECT_EQ((CFakeDaemon::Command{5, "RECONN1"}), daemon.Commands()[3]);
}

TEST_F(CgiVideoParamTest, UpdateRefusalsAndFailures) {
  // Held by pointer so that the queue can be removed in the middle of the test while the cameras
  // and the server keep running.
  std::unique_ptr<CFakeDaemon> queue(new CFakeDaemon);
  CFakeDaemon& daemon = *queue;
  ASSERT_TRUE(daemon.Ok());
  vivotest::CVivoFakeCamera vivo;
  camkittest::CFakeCamera orvel;
  orvel.Answer("/NULLVDO.HTM", camkittest::HttpAnswer(200, "OK", "saved"));
  CSilentPort silent;
  WriteCameras(vivo.Port(), orvel.Port(), silent.Port(), "IP8161");
  StartServer();

  // Refused before anything is sent: to the camera or to the daemon.
  const char* const refused[] = {
      "x=1",  // no channel
      "ChannelIndex=9",
      "ChannelIndex=-1",
      "ChannelIndex=99999999999",
      "ChannelIndex=abc",  // channel 0: no camera there
      "ChannelIndex=6",
      "ChannelIndex=1&VideoFormat=7",
      "ChannelIndex=1&VideoFormat=-1",
      "ChannelIndex=1&VideoFormat=abc",
      "ChannelIndex=1&VideoFormat=",
      "ChannelIndex=1&VideoFormat=01",
      "ChannelIndex=1&Resolution=5%0d",
      "ChannelIndex=1&Framerate=%0a15",
      "ChannelIndex=1&Quality=3%00",
      "ChannelIndex=1&Quality=12345678901234567890123456789012",  // 32 characters
      "ChannelIndex=4&Resolution=%01",
  };
  // Each query breaks one rule: channel range, a configured camera, a known format in its exact
  // spelling ("01" is refused), no control characters, and fewer than 32 characters in a value.
  for (const char* q : refused) {
    // Run directly: lighttpd itself refuses CR, LF and NUL in a query.
    EXPECT_EQ(cgitest::HeaderLines("text/plain") + "FAIL\n", Direct(std::string("cmd=videoparam_update&") + q)) << q;
  }
  // FAIL alone would not tell a refusal from a failed write. The empty logs show that neither
  // camera was contacted.
  EXPECT_TRUE(vivo.Log().empty());
  EXPECT_TRUE(orvel.Log().empty());
  // Commands arrive asynchronously, so a short pause gives a stray one time to show up before the
  // list is checked.
  usleep(200000);
  EXPECT_TRUE(daemon.Commands().empty());

  // Values the family itself refuses ('&', '%', blanks): nothing reaches the
  // camera, and the Vivotek camera is still reconnected.
  for (const char* q : {"Resolution=5%26x=1", "Framerate=1%25", "Quality=1+2"}) {
    // After decoding, the values hold '&', '%' and a blank ('+' stands for a blank in a query).
    // They pass the CGI's own checks and fail later, in the family's write, by which time DISCONN
    // is already sent.
    EXPECT_EQ("FAIL\n", Body(std::string("cmd=videoparam_update&ChannelIndex=1&") + q, "text/plain")) << q;
  }
  EXPECT_EQ(0u, vivo.CountOf("/cgi-bin/admin/setparam.cgi"));
  // Three refused updates with DISCONN and RECONN each make six commands.
  ASSERT_TRUE(daemon.WaitCommands(6, 5000));

  // A camera refusing the write (this model reads its sizes first): Vivotek
  // still RECONN, Orvel nothing.
  FakeFault refuse;
  refuse.refuse = true;
  // The fault sits on the read that precedes the write, so the update fails before any setparam
  // order is needed.
  vivo.SetFault("/cgi-bin/admin/getparam.cgi", refuse);
  EXPECT_EQ("FAIL\n", Body("cmd=videoparam_update&ChannelIndex=1&VideoFormat=1&Resolution=5", "text/plain"));
  orvel.SetFault("/NULLVDO.HTM", refuse);
  EXPECT_EQ("FAIL\n", Body("cmd=videoparam_update&ChannelIndex=4&VideoFormat=0&Resolution=1", "text/plain"));
  // The six from before plus one Vivotek pair. The pause after it would reveal a command wrongly
  // sent for the failed Orvel write.
  ASSERT_TRUE(daemon.WaitCommands(8, 5000));
  usleep(200000);
  Commands expected;
  // Four rounds: three values refused by the family and one write refused by the camera. Comparing
  // the full list also proves that each DISCONN was followed by its RECONN, so no failure leaves
  // the channel disconnected.
  for (int i = 0; i < 4; ++i) {
    expected.push_back({2, "DISCONN"});
    expected.push_back({2, "RECONN"});
  }
  EXPECT_EQ(expected, daemon.Commands());

  // Without the daemon's queue the reply follows the camera alone.
  orvel.ClearFault("/NULLVDO.HTM");
  // The daemon reference points into this object, so it must not be used after this line.
  queue.reset();  // removes the queue
  EXPECT_EQ("OK\n", Body("cmd=videoparam_update&ChannelIndex=4&VideoFormat=0&Resolution=1", "text/plain"));
}

}  // namespace
