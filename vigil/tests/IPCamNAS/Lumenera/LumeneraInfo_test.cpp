// The Lumenera model table and the registry answers from it, the reply
// readers, model detection, the encoder settings read and written over the
// fake camera, and the family's dormancy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Lumenera/LumeneraFake.h"
#include "IPCamNAS/Lumenera/LumeneraIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace lumeneratest {
namespace {

// Checks the fixed model table and the lookups on it without a camera. Some lookups accept the
// start of a name and others want the whole name, and the cases below pin down which is which.
TEST(LumeneraModels, TableAndLookups) {
  ASSERT_EQ(sizeof(sm_LumeneraModelParam) / sizeof(sm_LumeneraModelParam[0]), 15u);
  for (const LITE_MODEL_PARAM& row : sm_LumeneraModelParam) {
    EXPECT_EQ(row.Brand, LITE_BRAND_LUMENERA) << row.Name;
    EXPECT_EQ(row.VideoCodec, qvVideoCodecMJPEG) << row.Name;
    EXPECT_FALSE(row.SupportMotionDetect) << row.Name;
    // Ties the flag to the width: a row is marked megapixel exactly when MaxWidth is above 720.
    // The comparison with FALSE makes a plain bool of the BOOL first.
    EXPECT_EQ(row.IsMegaPixel != FALSE, row.MaxWidth > 720) << row.Name;
  }
  EXPECT_STREQ(sm_LumeneraModelParam[4].Name, "li165c");
  EXPECT_EQ(sm_LumeneraModelParam[14].MaxHeight, 2656);

  const std::string tooLong(31, 'l');
  EXPECT_EQ(kLumeneraModels.Prefix("le"), 0);
  // Prefix stops at the first row that begins with the text, so "le045c" gives row 0, while the
  // whole-name lookup below gives row 1.
  EXPECT_EQ(kLumeneraModels.Prefix("le045c"), 0);  // never row 1
  EXPECT_EQ(LumeneraGetCamNumInfo("le045c"), 1);
  EXPECT_EQ(LumeneraGetCamNumInfo(""), -1);
  EXPECT_EQ(LumeneraGetCamNumInfo(tooLong.c_str()), -1);
  // The manufacturer check wants a whole name and the right brand: "le" fails on the name, and
  // "le165c" under another brand fails too.
  EXPECT_EQ(LumeneraCheckManufacturer(LITE_BRAND_LUMENERA, "le"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(LumeneraCheckManufacturer(LITE_BRAND_LUMENERA, "le165c"), LITE_MANUFACTORER_LUMENERA);
  EXPECT_EQ(LumeneraCheckManufacturer(LITE_BRAND_CISCO, "le165c"), LITE_MANUFACTORER_NONE);
  int di = -1, dout = -1;
  // The I/O counts are found by prefix, so "le" is enough. Both start at -1 to show that the call
  // writes them.
  EXPECT_TRUE(LumeneraGetIOInfo("le", di, dout));
  EXPECT_EQ(di + dout, 0);
  di = 5;
  EXPECT_FALSE(LumeneraGetIOInfo("xx", di, dout));
  // An unknown model leaves the outputs alone, so callers must look at the result before they use
  // them.
  EXPECT_EQ(di, 5);
  EXPECT_FALSE(LumeneraIsSupportMD("le045c"));
  EXPECT_EQ(LumeneraSupportedProtocols("le2"), 4);
  EXPECT_EQ(LumeneraSupportedProtocols("zz"), -1);
  EXPECT_EQ(LumeneraGetDefaultProtocol("le1"), LITE_PROTOCOL_HTTP);
  EXPECT_EQ(LumeneraGetDefaultProtocol(""), LITE_PROTOCOL_NONE);
  EXPECT_FALSE(LumeneraIsProtocolEnabled(LITE_PROTOCOL_TCP, "le045c"));
  EXPECT_FALSE(LumeneraIsSupportResolution("li165c"));
  EXPECT_FALSE(LumeneraIsSupportMaxFramerate("li165c"));
  EXPECT_FALSE(LumeneraIsSupportBandwidth("li165c"));
  // A name outside the table counts as supporting resolution, so this answer says nothing about
  // whether a model is known.
  EXPECT_TRUE(LumeneraIsSupportResolution("not-a-model"));

  struct UrlCase {
    long port;
    const char* url;
  } urls[] = {
      {0, "http://10.1.2.3/"}, {-1, "http://10.1.2.3/"}, {80, "http://10.1.2.3/"}, {8080, "http://10.1.2.3:8080/"}};
  // Ports 0, -1 and 80 are left out of the address and 8080 is appended. The text "old" in the
  // string shows that the result replaces what was there.
  for (const UrlCase& c : urls) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("le165c", c.port, LITE_MANUFACTORER_LUMENERA);
    strcpy(p.HostIP, "10.1.2.3");
    p.Brand = LITE_BRAND_LUMENERA;
    QvString url("old");
    ASSERT_TRUE(LumeneraGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(url, c.url);
    p.Brand = LITE_BRAND_TOLMO;
    // The brand decides here: the record still carries the Lumenera manufacturer and is refused
    // all the same.
    EXPECT_FALSE(LumeneraGetWebInterfaceUrl(&p, url, nullptr));
  }
}

// The reader finds the key, skips line breaks, blanks and an opening quote, and stops at the next
// blank or quote, so "a b" gives "a". A key with nothing behind it succeeds with an empty value; a
// missing key fails.
TEST(LumeneraModels, ReplyReaders) {
  struct Case {
    const char* text;
    const char* key;
    bool ok;
    const char* value;
  } cases[] = {
      {"<pre>\r\n  \"80\"\r\n</pre>", "<pre>", true, "80"},
      {"Model: le165c\r\n", ": ", true, "le165c"},
      {"<pre>a b", "<pre>", true, "a"},
      {"<pre>\r\n", "<pre>", true, ""},
      {"nothing here", "<pre>", false, "kept"},
      // 31 characters fit in 32 bytes; 32 are refused, never cut.
      {"<pre>0123456789012345678901234567890", "<pre>", true, "0123456789012345678901234567890"},
      {"<pre>01234567890123456789012345678901", "<pre>", false, "kept"},
  };
  for (const Case& c : cases) {
    // Filled afresh for each case, so that "kept" afterwards proves that a failed read left the
    // buffer alone.
    char value[32] = "kept";
    EXPECT_EQ(GetParameterAsString(c.text, c.key, value, sizeof(value)) != FALSE, c.ok) << c.text;
    EXPECT_STREQ(value, c.value) << c.text;
  }
  char value[32] = "kept";
  // The option reader needs an equals sign after the name. A blank before the sign is accepted.
  EXPECT_FALSE(LumeneraGetOptionsAsString("width 640", "width", value, sizeof(value)));
  EXPECT_TRUE(LumeneraGetOptionsAsString("width =640\r\n", "width", value, sizeof(value)));
  EXPECT_STREQ(value, "640");
}

// Calls the settings and detection functions directly against the fake, with no driver or monitor
// between them, so each call has finished its requests when it returns and the log can be compared
// at once.
class LumeneraCameraTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_LUMENERA);
    p.Brand = LITE_BRAND_LUMENERA;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CLumeneraFakeCamera m_cam;
};

TEST_F(LumeneraCameraTest, ReadsTheSettings) {
  // From here on the fake wants these credentials, so a read that left them out would fail.
  m_cam.RequireBasic("admin", "secret");
  m_cam.Set("subsampled", "3");
  m_cam.Set("auto_jpeg_quality", "0");
  m_cam.Set("maximum_framerate", "12");
  // The camera's percentage becomes an index into "Auto;High;Medium;Low": 80 and up is 1, 75 to 79
  // is 2, and anything lower is 3. Text that is no number, such as "x", also ends up at 3.
  struct Case {
    const char* quality;
    const char* value;
  } cases[] = {{"80", "1"}, {"100", "1"}, {"79", "2"}, {"75", "2"}, {"74", "3"}, {"x", "3"}};
  for (const Case& c : cases) {
    m_cam.Set("jpeg_quality", c.quality);
    LITE_CONNECT_PARAM p = Record("le165c");
    CAMERA_VIDEO_PARAM video;
    ASSERT_TRUE(LumeneraGetVideoParam(&p, &video)) << c.quality;
    EXPECT_EQ(video.QualityValue, c.value) << c.quality;
    // The index is not the camera's own number: subsampled 3 is index 2, and the write test sends
    // index 2 back as subsampled=3.
    EXPECT_EQ(video.ResolutionValue, "2");  // subsampled 3
    EXPECT_EQ(video.FramerateValue, "12");
    EXPECT_EQ(video.ResolutionValueList, "0;1;2");
    EXPECT_EQ(video.QualityNameList, "Auto;High;Medium;Low");
    EXPECT_EQ(video.VideoFormatList, 1u);
    EXPECT_EQ(video.VideoFormatValue, COMPRESS_MJPEG);
  }
  CAMERA_VIDEO_PARAM video;
  LITE_CONNECT_PARAM p = Record("le165c");
  ASSERT_TRUE(LumeneraGetVideoParam(&p, &video));
  const std::string rates = video.FramerateValueList.c_str();
  // Looks at both ends of the list, which runs from 1 to 30; the names are the same text as the
  // values.
  EXPECT_EQ(rates.substr(0, 4), "1;2;");
  EXPECT_EQ(rates.substr(rates.size() - 3), ";30");
  EXPECT_EQ(video.FramerateNameList, video.FramerateValueList);

  // Auto quality: jpeg_quality is not asked for.
  m_cam.Set("auto_jpeg_quality", "1");
  m_cam.ClearLog();
  ASSERT_TRUE(LumeneraGetVideoParam(&p, &video));
  // Value 0 is "Auto". The camera still holds "x" as jpeg_quality from the loop above, which would
  // have read as 3.
  EXPECT_EQ(video.QualityValue, "0");
  EXPECT_EQ(m_cam.Gets(), (std::vector<std::string>{"subsampled", "auto_jpeg_quality", "maximum_framerate"}));

  // The li165c has neither resolution nor frame-rate control.
  m_cam.ClearLog();
  p = Record("li165c");
  // A new object, because video still holds the lists of the le165c and the checks for empty lists
  // need a clean start.
  CAMERA_VIDEO_PARAM li;
  ASSERT_TRUE(LumeneraGetVideoParam(&p, &li));
  EXPECT_EQ(m_cam.Gets(), (std::vector<std::string>{"auto_jpeg_quality"}));
  EXPECT_TRUE(li.ResolutionNameList.empty());
  EXPECT_TRUE(li.FramerateValueList.empty());
  EXPECT_FALSE(li.QualityValueList.empty());

  // A failed read of a needed value fails the call with the lists filled.
  m_cam.SetFault("/cgi-bin/get", StatusFault("HTTP/1.0 401 Unauthorized"));
  p = Record("le045c");
  CAMERA_VIDEO_PARAM failed;
  EXPECT_FALSE(LumeneraGetVideoParam(&p, &failed));
  EXPECT_EQ(failed.QualityValueList, "0;1;2;3");
}

TEST_F(LumeneraCameraTest, WritesTheSettings) {
  // The sets field is the exact sequence expected: resolution, then quality, then frame rate. For
  // the le045c, index 0 asks for 720 by 480 and index 1 for half of each side, 360 by 240. Quality
  // 0 switches auto on and sends no number; 1 sends 100, 2 sends 75, and 7, which is not in the
  // list, sends 50.
  struct Case {
    const char* model;
    const char* resolution;
    const char* quality;
    const char* rate;
    bool ok;
    std::vector<std::string> sets;
  } cases[] = {
      {"le165c",
       "2",
       "2",
       "10",
       true,
       {"/cgi-bin/set?width=344&height=258&subsampled=3", "/cgi-bin/set?auto_jpeg_quality=0",
        "/cgi-bin/set?jpeg_quality=75", "/cgi-bin/set?maximum_framerate=10"}},
      {"le045c",
       "0",
       "0",
       "30",
       true,
       {"/cgi-bin/set?width=720&height=480&subsampled=0", "/cgi-bin/set?auto_jpeg_quality=1",
        "/cgi-bin/set?maximum_framerate=30"}},
      {"le045c",
       "1",
       "7",
       "5",
       true,
       {"/cgi-bin/set?width=360&height=240&subsampled=1", "/cgi-bin/set?auto_jpeg_quality=0",
        "/cgi-bin/set?jpeg_quality=50", "/cgi-bin/set?maximum_framerate=5"}},
      // li165c: only the quality requests.
      {"li165c", "1", "1", "15", true, {"/cgi-bin/set?auto_jpeg_quality=0", "/cgi-bin/set?jpeg_quality=100"}},
      // Empty resolution or frame rate: FALSE though every request went through.
      {"le045c", "", "", "15", false, {"/cgi-bin/set?maximum_framerate=15"}},
      {"le045c", "0", "", "", false, {"/cgi-bin/set?width=720&height=480&subsampled=0"}},
      // Values outside the list: nothing sent for the resolution, no shift.
      {"le045c", "3", "", "15", false, {"/cgi-bin/set?maximum_framerate=15"}},
      {"le045c", "-1", "", "15", false, {"/cgi-bin/set?maximum_framerate=15"}},
      {"le045c", "40", "", "15", false, {"/cgi-bin/set?maximum_framerate=15"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.resolution + "/" + c.quality + "/" + c.rate);
    m_cam.ClearLog();
    LITE_CONNECT_PARAM p = Record(c.model);
    CAMERA_VIDEO_PARAM video;
    video.ResolutionValue = c.resolution;
    video.QualityValue = c.quality;
    video.FramerateValue = c.rate;
    EXPECT_EQ(LumeneraSetVideoParam(&p, &video) != FALSE, c.ok);
    // Checked apart from the result, because FALSE does not mean that the camera is unchanged:
    // steps with usable values have been sent and are not taken back.
    EXPECT_EQ(m_cam.Sets(), c.sets);
  }
  // A refused order fails its step.
  m_cam.ClearLog();
  m_cam.SetFault("/cgi-bin/set", StatusFault("HTTP/1.0 500 Error"));
  LITE_CONNECT_PARAM p = Record("le045c");
  CAMERA_VIDEO_PARAM video;
  video.ResolutionValue = "0";
  video.FramerateValue = "5";
  EXPECT_FALSE(LumeneraSetVideoParam(&p, &video));
  // Both the resolution and the frame rate were sent, so a refused first step does not stop the
  // later one. The quality was left empty and adds no request.
  EXPECT_EQ(m_cam.Sets().size(), 2u);
}

TEST_F(LumeneraCameraTest, DetectionAndDormancy) {
  InstallShippedFamilies();
  // The fake is strict about requests, so the probes that the shipped families send during
  // detection have to be announced first.
  m_cam.ExpectShippedProbes();
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  IPCamAutoDetectModel(&p);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_NONE);
  // With the shipped tables the family takes no part in detection, so its "/version" request is
  // never made.
  EXPECT_EQ(m_cam.CountOf("/version"), 0u);
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_LUMENERA, "le165c"), LITE_MANUFACTORER_NONE);
  EXPECT_STREQ(IPCamGetBrandName(LITE_BRAND_LUMENERA), "None");

  // The factory row is null because detection and the name lookups need just the info row; no
  // driver is created in this test.
  camkittest::CFamilyRegistration lumenera(kLumeneraInfoRow, nullptr, {LITE_BRAND_LUMENERA});
  // The record is built again so that nothing from the first detection run carries over.
  p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  ASSERT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(p.Brand, LITE_BRAND_LUMENERA);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_LUMENERA);
  EXPECT_EQ(p.Protocol, LITE_PROTOCOL_HTTP);
  // The name is the text after ": " in the "/version" reply, "Model: le165c", and it must be in
  // the model table.
  EXPECT_STREQ(p.ModelName, "le165c");
  EXPECT_STREQ(IPCamGetBrandName(LITE_BRAND_LUMENERA), "Lumenera");
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_LUMENERA, "le165c"), LITE_MANUFACTORER_LUMENERA);
  // No model-list function: the brand's list stays empty.
  int count = -7;
  IPCamGetModelParam(LITE_BRAND_LUMENERA, &count);
  EXPECT_EQ(count, 0);

  // A model the table does not list, or no ": ", is not detected.
  BOOL socketFailed = FALSE;
  m_cam.Answer("/version", camkittest::HttpAnswer(200, "OK", "Model: le999\r\n"));
  // The successful detection above set the brand; it is put back so that the check below can tell
  // whether the failed call touched it.
  p.Brand = LITE_BRAND_NONE;
  EXPECT_FALSE(LumeneraAutoDetectModule(&p, socketFailed));
  EXPECT_EQ(p.Brand, LITE_BRAND_NONE);
  m_cam.Answer("/version", camkittest::HttpAnswer(200, "OK", "le165c\r\n"));
  // The model is in the table this time, but without ": " the reader finds no name to look up.
  EXPECT_FALSE(LumeneraAutoDetectModule(&p, socketFailed));
  // A reply that arrives but names no known model is not a socket failure; the flag stays FALSE
  // for both replies above.
  EXPECT_FALSE(socketFailed);
  // Comes last because the fake answers nothing from here on. The same call now fails at the
  // connection, and this is the case that sets the flag.
  m_cam.Stop();
  EXPECT_FALSE(LumeneraAutoDetectModule(&p, socketFailed));
  EXPECT_TRUE(socketFailed);
}

}  // namespace
}  // namespace lumeneratest
