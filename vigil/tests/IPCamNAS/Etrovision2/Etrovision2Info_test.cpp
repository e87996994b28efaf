// The Etrovision2 family as shipped (an empty model table: unknown to every
// lookup, detection and connect) and, with the test rows installed, its
// lookups, detection, encoder settings and PTZ settings file over the fake
// camera.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/Etrovision2/Etrovision2Fake.h"
#include "IPCamNAS/Etrovision2/Etrovision2IPCam.h"
#include "IPCamNAS/Etrovision2/Etrovision2IPCamInfo.h"
#include "base/QvAssert.h"
#include "core/IPCamInfo.h"
#include "daemon/IPCamInfoFamily.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace etrovision2test {
namespace {

// The driver is given no root of its own here: the tests pass this path through m_root.Path()
// before they read or write it, so what they touch lies under the test root.
const char kPtzFile[] = "/etc/nvr/etrovision2ptzaparam.ini";

// Assertion lines written so far that name the family.
size_t FamilyAssertLines() {
  // Reads the whole log again on each call. The log only grows within a test, so callers take a
  // count before the step and compare it with the count after.
  const std::string log = vigiltest::ReadFile(QvAssertLogPath());
  size_t count = 0;
  // After a hit, the search position moves to the end of that line, so a line that names the
  // family twice still counts once.
  for (size_t at = log.find("Etrovision2"); at != std::string::npos; at = log.find("Etrovision2", at + 1)) {
    ++count;
    at = log.find('\n', at);
    // The last line may have no line feed. Without this break, npos + 1 would wrap to 0 and the
    // search would start again from the top without end.
    if (at == std::string::npos) break;
  }
  return count;
}

// Builds a fault that replaces the HTTP status line and leaves the other fault fields at their
// defaults. Given to SetFault() for a page, it makes the camera reachable but its answer a
// failure.
camkittest::FakeFault Status(const char* line) {
  camkittest::FakeFault fault;
  fault.statusLine = line;
  return fault;
}

// The fixture installs no model rows, so a test starts with the shipped table until it declares a
// CEtrovision2ModelsOverride of its own. m_cam is declared last and so is destroyed first, which
// stops the fake camera while the timing override and the test root still exist.
class Etrovision2InfoTest : public ::testing::Test {
 protected:
  // Describes a camera at the fake's port with UDP as its protocol. Callers get a copy and
  // overwrite single fields for their case.
  LITE_CONNECT_PARAM Record(const char* model) {
    return camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_ETROVISION2, LITE_PROTOCOL_UDP);
  }
  // The order a settings write sent; "" when none.
  std::string Order() {
    // A settings write first reads the current settings, and that read is logged under the same
    // page, so it is passed over. The first other target is returned, which is why a test that
    // writes more than once calls ClearLog() in between.
    for (const std::string& t : m_cam.Targets("/config/video.cgi")) {
      if (t != "/config/video.cgi?profileid=1") return t;
    }
    return "";
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CEtrovision2FakeCamera m_cam;
};

TEST_F(Etrovision2InfoTest, ShippedTableKnowsNoModelDetectsNothingAndRefusesToConnect) {
  const std::string longName(31, 'T');
  // -7 is a value no lookup would give, so it shows whether an output argument was written.
  int di = -7, dout = -7;
  for (const std::string& name :
       {std::string("TV-201-1"), std::string("TV-202-1"), std::string("TV"), std::string(), longName}) {
    di = dout = -7;
    EXPECT_FALSE(Etrovision2GetIOInfo(name.c_str(), di, dout)) << name;
    // Checks both outputs at once: -7 * 10 + -7 is -77 when neither was touched.
    EXPECT_EQ(di * 10 + dout, -77);
    EXPECT_EQ(Etrovision2GetCamNumInfo(name.c_str()), -1);
    EXPECT_EQ(Etrovision2SupportedProtocols(name.c_str()), -1);
    EXPECT_EQ(Etrovision2GetDefaultProtocol(name.c_str()), LITE_PROTOCOL_NONE);
    EXPECT_FALSE(Etrovision2IsProtocolEnabled(LITE_PROTOCOL_UDP, name.c_str()));
    EXPECT_FALSE(Etrovision2IsSupportMD(name.c_str()));
    EXPECT_EQ(Etrovision2CheckManufacturer(LITE_BRAND_TOLMO, name.c_str()), LITE_MANUFACTORER_NONE);
    EXPECT_EQ(CEtrovision2IPCam::GetModelIndex(name.c_str()), -1);
    LITE_CONNECT_PARAM p = Record(name.c_str());
    // A failed lookup must leave the caller's URL as it was, so it starts with a recognisable
    // text.
    QvString url = "old";
    EXPECT_FALSE(Etrovision2GetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(url, "old");
  }
  EXPECT_EQ(CEtrovision2IPCam::GetModelCount(), 0);
  EXPECT_EQ(CEtrovision2IPCam::GetModelName(0), nullptr);
  EXPECT_EQ(CEtrovision2IPCam::GetModelBrand(0), LITE_BRAND_NONE);
  EXPECT_EQ(CEtrovision2IPCam::GetBrandCount(), 1);
  EXPECT_EQ(CEtrovision2IPCam::GetBrand(0), LITE_BRAND_TOLMO);
  const size_t asserts = FamilyAssertLines();
  EXPECT_EQ(CEtrovision2IPCam::GetBrand(1), LITE_BRAND_NONE);
  // Index 1 is past the single brand. It yields LITE_BRAND_NONE and exactly one new assertion
  // line, while the valid index 0 was asked before the count was taken.
  EXPECT_EQ(FamilyAssertLines(), asserts + 1);

  // The camera names a model, but no row matches it.
  m_cam.Info("model=TV-202-1\r\n");
  LITE_CONNECT_PARAM p = Record("");
  BOOL socketFailed = TRUE;
  EXPECT_FALSE(Etrovision2AutoDetectModule(&p, socketFailed));
  EXPECT_STREQ(p.ModelName, "");
  // One request shows that detection did reach the camera and failed on the table lookup, not for
  // want of an answer.
  EXPECT_EQ(m_cam.CountOf("/common/info.cgi"), 1u);

  // The driver asks the camera nothing.
  m_cam.Settings("format=RTP\r\nport=554\r\n");
  CEtrovision2IPCam driver;
  p = Record("TV-202-1");
  EXPECT_FALSE(driver.OnConnect(&p));
  EXPECT_EQ(driver.GetChStatus(), qvCamDisconnect);
  // The settings text above could have been read, so zero requests shows that the connect was
  // refused before the driver turned to the camera.
  EXPECT_EQ(m_cam.CountOf("/config/video.cgi"), 0u);

  // Listed in a registry, the family still serves no camera.
  const ManufactorModuleItem factory = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_ETROVISION2, CEtrovision2IPCam);
  // The registration is a local object, so the IPCamGet... calls below must stay inside its
  // lifetime. They go through the registry instead of calling the family's functions directly.
  camkittest::CFamilyRegistration listed(kEtrovision2InfoRow, &factory, {LITE_BRAND_TOLMO});
  di = dout = -7;
  EXPECT_FALSE(IPCamGetIOInfo(&p, di, dout));
  EXPECT_EQ(IPCamGetCamNumInfo(&p), -1);
}

TEST_F(Etrovision2InfoTest, TestRowsAnswerLookupsAndDetection) {
  CEtrovision2ModelsOverride rows(kTestRows, 2);
  int di = 0, dout = 0;
  // "TV-20" is the beginning of both row names, and the first row wins: TV-202-1 has 2 inputs and
  // 1 output, giving 2 * 10 + 1 = 21. The second row would give 0.
  ASSERT_TRUE(Etrovision2GetIOInfo("TV-20", di, dout));
  EXPECT_EQ(di * 10 + dout, 21);
  EXPECT_EQ(Etrovision2SupportedProtocols("TV-201"), 2);
  EXPECT_EQ(Etrovision2GetDefaultProtocol("TV-201-1"), LITE_PROTOCOL_UDP);
  EXPECT_FALSE(Etrovision2IsProtocolEnabled(LITE_PROTOCOL_TCP, "TV-201-1"));
  EXPECT_TRUE(Etrovision2IsSupportMD("TV-202"));
  EXPECT_FALSE(Etrovision2IsSupportMD("TV-201-1"));
  EXPECT_EQ(Etrovision2CheckManufacturer(LITE_BRAND_TOLMO, "TV-201-1"), LITE_MANUFACTORER_ETROVISION2);
  // The manufacturer check and GetModelIndex() want the full name, unlike the I/O and protocol
  // lookups above, which accept a shortened one.
  EXPECT_EQ(Etrovision2CheckManufacturer(LITE_BRAND_TOLMO, "TV-201"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(Etrovision2CheckManufacturer(LITE_BRAND_PIXORD, "TV-201-1"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(CEtrovision2IPCam::GetModelIndex("TV-201-1"), 1);
  EXPECT_EQ(CEtrovision2IPCam::GetModelIndex("TV-201"), -1);
  EXPECT_STREQ(CEtrovision2IPCam::GetModelName(1), "TV-201-1");
  // Two rows are installed, so index 2 is the first one out of range.
  EXPECT_EQ(CEtrovision2IPCam::GetModelName(2), nullptr);

  struct UrlCase {
    long port;
    const char* url;
  } urls[] = {
      {80, "http://10.0.0.9/"}, {0, "http://10.0.0.9/"}, {-1, "http://10.0.0.9/"}, {8080, "http://10.0.0.9:8080/"}};
  // Ports of 80, 0 and below are left out of the URL; 8080 is written after the host. The
  // shortened name "TV-2" is enough to find a row, and no request is made, so the host can be any
  // address.
  for (const UrlCase& u : urls) {
    LITE_CONNECT_PARAM p = Record("TV-2");
    strcpy(p.HostIP, "10.0.0.9");
    p.Port = u.port;
    QvString url;
    ASSERT_TRUE(Etrovision2GetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(url, u.url);
  }

  // The camera's text is kept as it came; a shortened name finds its row.
  struct DetectCase {
    const char* reply;
    bool found;
    const char* model;
  } detects[] = {{"name=x\r\nmodel=TV-201\r\n", true, "TV-201"},
                 {"model=TV-203-1\r\n", false, "old"},
                 {"model=TV-202-1 \r\n", false, "old"}};
  // "TV-201" is the beginning of a row name and is found. "TV-202-1 " with its trailing blank is
  // longer than the row's name, so it matches nothing, and the record keeps "old".
  for (const DetectCase& d : detects) {
    m_cam.Info(d.reply);
    LITE_CONNECT_PARAM p = Record("old");
    // Brand and protocol start with values that differ from the expected result, so the checks
    // below prove that detection filled them in.
    p.Brand = LITE_BRAND_NONE;
    p.Protocol = LITE_PROTOCOL_TCP;
    BOOL socketFailed = TRUE;
    EXPECT_EQ(Etrovision2AutoDetectModule(&p, socketFailed) != FALSE, d.found) << d.reply;
    EXPECT_STREQ(p.ModelName, d.model);
    if (d.found) {
      EXPECT_EQ(p.Brand, LITE_BRAND_TOLMO);
      EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_ETROVISION2);
      EXPECT_EQ(p.Protocol, LITE_PROTOCOL_UDP);
    }
  }
  // The very first request already carries the login, so the detector does not wait for the camera
  // to ask for it.
  EXPECT_EQ(m_cam.LogOf("/common/info.cgi").at(0).Header("Authorization"),
            "Basic " + camkittest::Base64("admin:secret"));

  // A camera that is not there stops the registry's detection.
  const int port = m_cam.Port();
  // The port had to be read while the fake was still listening. Nothing answers there now, so
  // socketFailed, which starts FALSE, must be raised; that is how a caller tells an absent camera
  // from an unknown model.
  m_cam.Stop();
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", port, LITE_MANUFACTORER_ETROVISION2);
  BOOL socketFailed = FALSE;
  EXPECT_FALSE(Etrovision2AutoDetectModule(&p, socketFailed));
  EXPECT_TRUE(socketFailed);
}

TEST_F(Etrovision2InfoTest, ReadingSettingsOffersTheStandardsListsAndTheQualityKind) {
  struct Case {
    const char* reply;
    const char* sizes;
    const char* rates;
    const char* qualityNames;
    const char* quality;
    int format;
  } cases[] = {
      {"resolution=352x240\r\nbitrate=2000\r\nquality=3\r\ncodec=MJPEG\r\nframerate=15\r\n", "720x480;352x240;176x120",
       "1;5;10;15;20;25;30", "Excellent;Good;Normal;Poor;Lowest", "3", COMPRESS_MJPEG},
      {"resolution=352x288\r\nbitrate=750\r\ncodec=H264\r\nframerate=25\r\n", "720x576;352x288;176x144",
       "1;5;10;15;20;25", "4Mbps;3Mbps;2Mbps;1.5Mbps;1Mbps;750Kbps;500Kbps;384Kbps;256Kbps;128Kbps;64Kbps", "750",
       COMPRESS_H264},
      {"bitrate=64\r\ncodec=MPEG4\r\n", "720x480;352x240;176x120", "1;5;10;15;20;25;30",
       "4Mbps;3Mbps;2Mbps;1.5Mbps;1Mbps;750Kbps;500Kbps;384Kbps;256Kbps;128Kbps;64Kbps", "64", COMPRESS_MPEG4},
  };
  // The current size picks the lists: 352x240 gives the 480-line sizes with rates up to 30,
  // 352x288 the 576-line sizes with rates up to 25, and a missing size falls back to the first
  // kind. The codec picks the quality kind: MJPEG offers named levels and takes its value from
  // "quality", the others offer bit rates and take it from "bitrate".
  for (const Case& c : cases) {
    m_cam.Settings(c.reply);
    LITE_CONNECT_PARAM p = Record("TV-202-1");
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(Etrovision2GetVideoParam(&p, &v)) << c.reply;
    EXPECT_EQ(v.ResolutionNameList, "D1;CIF;QCIF");
    EXPECT_EQ(v.ResolutionValueList, c.sizes) << c.reply;
    EXPECT_EQ(v.FramerateValueList, c.rates) << c.reply;
    EXPECT_EQ(v.QualityNameList, c.qualityNames) << c.reply;
    EXPECT_EQ(v.QualityValue, c.quality) << c.reply;
    EXPECT_EQ(v.VideoFormatValue, c.format) << c.reply;
    EXPECT_EQ(v.VideoFormatList, 7u);
    EXPECT_TRUE(v.bHasAudio && v.bEnableAudio);
  }

  // An unknown model and codec leave their values and are logged.
  m_cam.Settings("codec=MPEG2\r\n");
  LITE_CONNECT_PARAM p = Record("TV-999");
  CAMERA_VIDEO_PARAM v;
  // Both fields are given values that the call would not produce for this reply, so that being
  // left alone can be seen. The read itself still succeeds.
  v.VideoFormatList = 9;
  v.VideoFormatValue = COMPRESS_MXPEG;
  const size_t asserts = FamilyAssertLines();
  ASSERT_TRUE(Etrovision2GetVideoParam(&p, &v));
  EXPECT_EQ(v.VideoFormatList, 9u);
  EXPECT_EQ(v.VideoFormatValue, COMPRESS_MXPEG);
  EXPECT_EQ(FamilyAssertLines(), asserts + 2);

  // The saved audio choice of this camera wins; an unanswered read leaves
  // the record alone.
  v.bEnableAudio = FALSE;
  m_cam.Settings("resolution=720x480\r\nbitrate=1000\r\ncodec=H264\r\nframerate=30\r\n");
  p = Record("TV-201-1");
  // The settings text has no audio key, so the choice cannot come back from the camera: this write
  // has to keep it on the recorder's side for the read that follows.
  ASSERT_TRUE(Etrovision2SetVideoParam(&p, &v));
  CAMERA_VIDEO_PARAM again;
  ASSERT_TRUE(Etrovision2GetVideoParam(&p, &again));
  EXPECT_FALSE(again.bEnableAudio);
  EXPECT_EQ(again.VideoFormatList, 3u);
  m_cam.SetFault("/config/video.cgi", Status("HTTP/1.0 500 Error"));
  CAMERA_VIDEO_PARAM untouched;
  // A fresh record is used, so COMPRESS_NONE and the empty list below are its initial values and
  // show that nothing was filled in before the failure.
  EXPECT_FALSE(Etrovision2GetVideoParam(&p, &untouched));
  EXPECT_EQ(untouched.VideoFormatValue, COMPRESS_NONE);
  EXPECT_TRUE(untouched.ResolutionValueList.empty());
}

TEST_F(Etrovision2InfoTest, WritingSettingsSendsOneOrder) {
  const char kMjpegCamera[] =
      "resolution=720x480\r\nbitrate=3000\r\nquality=4\r\ncodec=MJPEG\r\nframerate=30\r\ngoplength=30\r\n"
      "multicast=off\r\nmulticast_addr=239.1.1.1\r\nmulticast_port=5000\r\nport=8554\r\nformat=RTP\r\n";
  struct Case {
    int format;
    const char* quality;
    const char* order;
  } cases[] = {
      // MJPEG levels outside 1 to 5 become 3; the bit rate stays the camera's.
      {COMPRESS_MJPEG, "7",
       "/config/video.cgi?profileid=1&resolution=352x240&bitrate=3000&codec=MJPEG&framerate=10&goplength=30&format=RTP"
       "&multicast=off&multicast_addr=239.1.1.1&multicast_port=5000&port=8554&quality=3"},
      {COMPRESS_MJPEG, "0",
       "/config/video.cgi?profileid=1&resolution=352x240&bitrate=3000&codec=MJPEG&framerate=10&goplength=30&format=RTP"
       "&multicast=off&multicast_addr=239.1.1.1&multicast_port=5000&port=8554&quality=3"},
      {COMPRESS_MJPEG, "5",
       "/config/video.cgi?profileid=1&resolution=352x240&bitrate=3000&codec=MJPEG&framerate=10&goplength=30&format=RTP"
       "&multicast=off&multicast_addr=239.1.1.1&multicast_port=5000&port=8554&quality=5"},
      // A codec change keeps the camera's size and rates.
      {COMPRESS_MPEG4, "500",
       "/config/video.cgi?profileid=1&resolution=720x480&bitrate=3000&codec=MPEG4&framerate=30&goplength=30&format=RTP"
       "&multicast=off&multicast_addr=239.1.1.1&multicast_port=5000&port=8554"},
  };
  // The fake answers "OK" to an order without changing its stored text, so the cases do not build
  // on one another. In the MPEG4 case the camera still reports MJPEG, so 352x240, 10 and 500 are
  // ignored in favour of its own 720x480, 30 and 3000, and no quality is sent.
  for (const Case& c : cases) {
    m_cam.ClearLog();
    m_cam.Settings(kMjpegCamera);
    LITE_CONNECT_PARAM p = Record("TV-202-1");
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = static_cast<eCompressType>(c.format);
    v.ResolutionValue = "352x240";
    v.FramerateValue = "10";
    v.QualityValue = c.quality;
    ASSERT_TRUE(Etrovision2SetVideoParam(&p, &v));
    // The whole target is compared, so the order of the parameters is fixed too, not just their
    // values.
    EXPECT_EQ(Order(), c.order);
  }

  // H.264 to an H.264 camera: the record's size, rate and bit rate. The
  // multicast key found first inside "multicast_addr" reads as empty.
  m_cam.ClearLog();
  m_cam.Settings("multicast_addr=239.1.1.1\r\nmulticast=on\r\ncodec=H264\r\nport=554\r\n");
  LITE_CONNECT_PARAM p = Record("TV-202-1");
  CAMERA_VIDEO_PARAM v;
  v.VideoFormatValue = COMPRESS_H264;
  v.ResolutionValue = "720x576";
  v.FramerateValue = "25";
  v.QualityValue = "1500";
  // Keys the camera did not report, here goplength and multicast_port, are still sent with empty
  // values, while format=RTP is sent although the camera named no format. The quality value 1500
  // becomes the bit rate.
  ASSERT_TRUE(Etrovision2SetVideoParam(&p, &v));
  EXPECT_EQ(
      Order(),
      "/config/video.cgi?profileid=1&resolution=720x576&bitrate=1500&codec=H264&framerate=25&goplength=&format=RTP"
      "&multicast=&multicast_addr=239.1.1.1&multicast_port=&port=554");

  // Values are made safe for the query; an order past 511 characters is not
  // sent.
  m_cam.ClearLog();
  v.ResolutionValue = "720x576&x=1";
  ASSERT_TRUE(Etrovision2SetVideoParam(&p, &v));
  // "&" becomes %26 and "=" becomes %3d. Sent raw, the text would end the resolution and add a
  // parameter x of its own.
  EXPECT_NE(Order().find("resolution=720x576%26x%3d1&"), std::string::npos) << Order();
  m_cam.ClearLog();
  v.ResolutionValue = std::string(300, '&').c_str();
  // Escaping turns 300 characters into 900, so the limit is passed by the escaped text. The write
  // fails as a whole; no shortened order goes out.
  EXPECT_FALSE(Etrovision2SetVideoParam(&p, &v));
  EXPECT_EQ(Order(), "");

  // Without the current settings nothing is sent.
  m_cam.ClearLog();
  m_cam.SetFault("/config/video.cgi", Status("HTTP/1.0 404 Not Found"));
  EXPECT_FALSE(Etrovision2SetVideoParam(&p, &v));
  // The single request is the failed read of the current settings. An order needs the camera's own
  // values to fill its remaining parameters.
  EXPECT_EQ(m_cam.CountOf("/config/video.cgi"), 1u);
}

TEST_F(Etrovision2InfoTest, PtzFileWritesFlaggedKeysAndLoadsNames) {
  LITE_CONNECT_PARAM p = Record("TV-202-1");
  // Channel numbers count from 0 and section names from 1 with two digits, so ID 2 belongs to
  // [Camera03].
  p.ID = 2;
  ETROVISION2_PTZ_PARAM ptz;
  memset(&ptz, 0, sizeof(ptz));
  ETROVISION2_PTZ_PARAM_INI flags;
  memset(&flags, 0, sizeof(flags));
  ASSERT_TRUE(vigiltest::WriteFile(m_root.Path(kPtzFile), "[Camera03]\nPresetNum1=door\nPTZType=4\n"));
  // The line break is dropped on saving. If it were kept, the rest of the name would become a
  // PresetNum9 line of its own in the file.
  strcpy(ptz.PresetName[3], "gate\r\nPresetNum9=x");
  flags.PresetNameIni[3] = TRUE;
  ASSERT_TRUE(Etrovision2SavePTZParamInIni(&p, &ptz, &flags));
  const std::string file = vigiltest::ReadFile(m_root.Path(kPtzFile));
  // Saving updates the existing section: the unflagged PresetNum1 stays, and no key is added for
  // the unflagged preset 0 or the address.
  EXPECT_NE(file.find("PresetNum1=door"), std::string::npos) << file;
  EXPECT_NE(file.find("PresetNum3=gatePresetNum9=x"), std::string::npos) << file;
  EXPECT_EQ(file.find("PresetNum0"), std::string::npos) << file;
  EXPECT_EQ(file.find("Address"), std::string::npos) << file;

  // A flagged number that is missing ends the load before the names.
  ETROVISION2_PTZ_PARAM loaded;
  memset(&loaded, 0, sizeof(loaded));
  // The file has no PresetNum0, so this text shows whether a missing name overwrites the caller's.
  strcpy(loaded.PresetName[0], "kept");
  flags.PTZTypeInIni = TRUE;
  flags.BaudRateInIni = TRUE;
  EXPECT_FALSE(Etrovision2LoadPTZParamFromIni(&p, &loaded, &flags));
  // The type was read before the missing baud rate ended the load, so a failed load can leave the
  // structure partly filled.
  EXPECT_EQ(loaded.PTZTypeIndex, 4);
  EXPECT_STREQ(loaded.PresetName[1], "");
  flags.BaudRateInIni = FALSE;
  ASSERT_TRUE(Etrovision2LoadPTZParamFromIni(&p, &loaded, &flags));
  EXPECT_STREQ(loaded.PresetName[0], "kept");
  // Preset 1 is loaded although just preset 3 is flagged: the name flags choose what is saved, not
  // what is loaded.
  EXPECT_STREQ(loaded.PresetName[1], "door");
  EXPECT_STREQ(loaded.PresetName[3], "gatePresetNum9=x");

  // Address keeps its low eight bits; another channel's section is its own.
  ptz.Address = 200;
  ptz.BaudRateIndex = 3;
  memset(&flags, 0, sizeof(flags));
  flags.AddressIni = flags.BaudRateInIni = TRUE;
  ASSERT_TRUE(Etrovision2SavePTZParamInIni(&p, &ptz, &flags));
  memset(&loaded, 0, sizeof(loaded));
  ASSERT_TRUE(Etrovision2LoadPTZParamFromIni(&p, &loaded, &flags));
  // 200 fits in eight bits but not in a signed byte, where it would come back as -56.
  EXPECT_EQ(loaded.Address, 200);
  EXPECT_EQ(loaded.BaudRateIndex, 3);
  p.ID = 0;
  // ID 0 looks in [Camera01], which was never written, so the flagged address and baud rate are
  // missing and the load fails.
  EXPECT_FALSE(Etrovision2LoadPTZParamFromIni(&p, &loaded, &flags));
}

TEST(Etrovision2Parsers, KeyBlanksEqualsAndLineEnd) {
  const char text[] =
      "multicast_addr=1.2.3.4\r\nmulticast=on\r\nmodel = TV 1 \r\nport 554\r\nlong=12345678\r\nlast=end";
  struct Case {
    BOOL (*parse)(const char*, const char*, char*, int);
    const char* key;
    bool found;
    const char* value;
  } cases[] = {
      {Etrovision2GetOptionsAsString, "model", true, " TV 1 "},
      {Etrovision2GetOptionsAsString, "multicast", false, "keep"},  // first found inside multicast_addr
      {Etrovision2GetOptionsAsString, "\r\nmulticast", true, "on"},
      {Etrovision2GetOptionsAsString, "port", false, "keep"},
      {Etrovision2GetOptionsAsString, "last", true, "end"},
      {Etrovision2GetOptionsAsString2, "multicast_addr=", true, "1.2.3.4"},
      {Etrovision2GetOptionsAsString2, "model", false, "keep"},
      {Etrovision2GetOptionsAsString3, "last=", true, "end"},
      {Etrovision2GetOptionsAsString1, "long", false, "keep"},  // does not fit
  };
  for (const Case& c : cases) {
    char out[8] = "keep";
    EXPECT_EQ(c.parse(text, c.key, out, sizeof(out)) != FALSE, c.found) << c.key;
    EXPECT_STREQ(out, c.value) << c.key;
  }
  QvString value = "old";
  EXPECT_FALSE(Etrovision2GetOptionsAsQvString(text, "codec", value));
  // Unlike the char buffer versions, this one empties the caller's string when the key is missing.
  EXPECT_EQ(value, "");
  int number = -1;
  // A blank before the equals sign is accepted, and the number stops at the first character that
  // is not a digit, so ";x" is ignored.
  EXPECT_TRUE(Etrovision2GetOptionsAsInt("rate =25;x\r\n", "rate", number));
  EXPECT_EQ(number, 25);
  EXPECT_TRUE(Etrovision2GetOptionsAsInt2("rate=-3 fps", "rate=", number));
  EXPECT_EQ(number, -3);
  EXPECT_FALSE(Etrovision2GetOptionsAsInt("rate= 25", "rate", number));  // the blank ends the value
  EXPECT_FALSE(Etrovision2GetOptionsAsInt("rate=fast", "rate", number));
  // Still the -3 from the last successful parse: a failed one does not write the number.
  EXPECT_EQ(number, -3);
}

}  // namespace
}  // namespace etrovision2test
