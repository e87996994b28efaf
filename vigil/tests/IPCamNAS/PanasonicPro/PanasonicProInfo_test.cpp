// The PanasonicPro information module: the model table's lookups, the
// sub-stream limits of the series, the readers of the three answer forms
// and the camera's recognition over its info pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/PanasonicPro/PanasonicProFake.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

namespace {

// Brand is set by hand after the loopback record is built because the module's functions look at
// it: the web page test below turns the same record into a Sony one and is refused. The default
// port 80 matters there too, as it is the port left out of the URL.
LITE_CONNECT_PARAM Record(const char* model, long port = 80) {
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_PANASONICPRO);
  p.Brand = LITE_BRAND_PANASONIC;
  return p;
}

// Two kinds of lookup are pinned side by side. The row index and the manufacturer need a name that
// matches a row, while camera count, I/O info, protocols and motion detection accept the beginning
// of a row's name. So "WV-NP100" has no index but still gets the one camera of a longer name.
TEST(PanasonicProInfoTest, LookupsByPrefixAndExactName) {
  struct Case {
    const char* name;
    // Row in sm_PanasonicProModelParam, or -1 without a matching row. "WV-NS202A" lands on row 31,
    // whose type is PanasonicPro_WV_NS202, so the two models share one row.
    int index;
    // -1 means that no row begins with the name. The empty name also gives -1 and is not taken as
    // the beginning of every row.
    int cams;
    LITE_MANUFACTURER brand;
    BOOL motion;
  } const cases[] = {
      {"WV-NS202A", 31, 1, LITE_MANUFACTORER_PANASONICPRO, TRUE},
      {"WV-NW502", -1, 1, LITE_MANUFACTORER_NONE, TRUE},  // the row is WV-NW502S
      {"WJ-NT", -1, 4, LITE_MANUFACTORER_NONE, FALSE},
      {"WV-NP1000", 4, 1, LITE_MANUFACTORER_PANASONICPRO, TRUE},
      {"WV-NP100", -1, 1, LITE_MANUFACTORER_NONE, TRUE},
      {"WV-NP472", 0, 1, LITE_MANUFACTORER_PANASONICPRO, FALSE},
      {"", -1, -1, LITE_MANUFACTORER_NONE, FALSE},
      {"XX", -1, -1, LITE_MANUFACTORER_NONE, FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.index, PanasonicProGetModelIndex(c.name)) << c.name;
    EXPECT_EQ(c.cams, PanasonicProGetCamNumInfo(c.name)) << c.name;
    EXPECT_EQ(c.brand, PanasonicProCheckManufacturer(LITE_BRAND_PANASONIC, c.name)) << c.name;
    EXPECT_EQ(c.motion, PanasonicProIsSupportMD(c.name)) << c.name;
    int di = -1, dout = -1;
    // The comparison with FALSE turns the BOOL into a bool, so a nonzero result other than TRUE
    // would still match. I/O info and protocols are expected exactly where the camera count is
    // positive.
    EXPECT_EQ(c.cams > 0, PanasonicProGetIOInfo(c.name, di, dout) != FALSE) << c.name;
    EXPECT_EQ(c.cams > 0 ? IPCAM_SUPPORTED_PROTOCOL_HTTP : IPCAM_SUPPORTED_PROTOCOL_ERROR,
              PanasonicProSupportedProtocols(c.name))
        << c.name;
  }
  EXPECT_EQ(PanasonicPro_WV_NS202, sm_PanasonicProModelParam[31].type);
  EXPECT_EQ(PanasonicPro_WV_NW502, sm_PanasonicProModelParam[30].type);
  EXPECT_STREQ("WV-NS202", PanasonicProGetModelName(PanasonicPro_WV_NS202));
  // The type exists but has no row of its own, so it has no name; the lookup by the name
  // "WV-NS202A" above still finds row 31.
  EXPECT_STREQ("", PanasonicProGetModelName(PanasonicPro_WV_NS202A));
  EXPECT_STREQ("WV-NW502S", PanasonicProGetModelName(PanasonicPro_WV_NW502));
  // A listed name is not enough: under another brand it belongs to no manufacturer here.
  EXPECT_EQ(LITE_MANUFACTORER_NONE, PanasonicProCheckManufacturer(LITE_BRAND_SONY, "WV-NP1000"));
  // HTTP for any valid name, listed or not.
  EXPECT_EQ(LITE_PROTOCOL_HTTP, PanasonicProGetDefaultProtocol("ANY"));
  EXPECT_TRUE(PanasonicProIsProtocolEnabled(LITE_PROTOCOL_HTTP, "ANY"));
  EXPECT_FALSE(PanasonicProIsProtocolEnabled(LITE_PROTOCOL_TCP, "WV-NP1000"));
  // A name of 31 characters is not a valid one, so it is refused even the default protocol that
  // the unlisted "ANY" gets.
  const std::string longName(31, 'W');
  EXPECT_EQ(LITE_PROTOCOL_NONE, PanasonicProGetDefaultProtocol(longName.c_str()));
  EXPECT_EQ(-1, PanasonicProGetCamNumInfo(longName.c_str()));
  int count = 0;
  const LITE_MODEL_PARAM* rows = PanasonicProGetModelParam(LITE_BRAND_SONY, &count);
  // Stops the test on a wrong count, since rows[43] below is the last row of a list of 44.
  ASSERT_EQ(44, count);
  EXPECT_STREQ("WV-SW395", rows[43].Name);
  // The list handed out is not a plain copy of the table: row 14 has no cameras in it, while the
  // table's own row 14 has 4.
  EXPECT_EQ(0, rows[14].CamNum);
  EXPECT_EQ(4, sm_PanasonicProModelParam[14].CamNum);
  EXPECT_EQ(381u, sm_PanasonicProModelParam[33].PTZCaps);
  EXPECT_EQ(PanasonicPro_Series_WV_NewEx, sm_PanasonicProModelParam[16].series);
}

TEST(PanasonicProInfoTest, WebPageAndSubStreamsBySeries) {
  LITE_CONNECT_PARAM p = Record("WV-NP1");
  strcpy(p.HostIP, "10.1.1.9");
  QvString url;
  ASSERT_TRUE(PanasonicProGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ("http://10.1.1.9/admin/index.html", url);
  p.Port = 8080;
  ASSERT_TRUE(PanasonicProGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ("http://10.1.1.9:8080/admin/index.html", url);
  p.Brand = LITE_BRAND_SONY;
  EXPECT_FALSE(PanasonicProGetWebInterfaceUrl(&p, url, nullptr));

  // The limits are expected only for a name with a matching row: "WV-NW502S" has a sub-stream, but
  // its beginning "WV-NW502" has none.
  struct Case {
    const char* model;
    bool sub;
    const char* low;
    const char* min;
    const char* size;
  } const cases[] = {
      {"WV-NP502", true, "1", "0.5", "VGA"}, {"WV-NW502S", true, "2", "1", "CIF"}, {"WV-SC385", true, "2", "1", "CIF"},
      {"WV-NM100", false, "", "", ""},       {"WV-NW502", false, "", "", ""},
  };
  for (const Case& c : cases) {
    LITE_CONNECT_PARAM r = Record(c.model);
    SUB_STREAM_PARAM sub;
    // Models without a sub-stream are expected to show empty limits, which holds only if the
    // strings start out empty.
    memset(&sub, 0, sizeof(sub));
    EXPECT_EQ(c.sub, PanasonicProGetSubStreamParam(&r, &sub) != FALSE) << c.model;
    EXPECT_EQ(c.sub ? kDUAL_STREAM_SUPPORT_CAMERA : kDUAL_STREAM_SUPPORT_NONE, PanasonicProIsSupportDualStreaming(&r))
        << c.model;
    EXPECT_STREQ(c.low, sub.sFrameRateRangeLow) << c.model;
    EXPECT_STREQ(c.min, sub.sFrameRateRangeMin) << c.model;
    EXPECT_STREQ(c.size, sub.sResolutionRangeMin) << c.model;
  }
}

TEST(PanasonicProInfoTest, ReadersOfTheThreeAnswerForms) {
  char value[16] = "old";
  // The first occurrence is followed by an underscore.
  EXPECT_FALSE(PanasonicProGetOptionsAsString("iBitrate_h264=1024\r\niBitrate=512\r\n", "iBitrate", value, 16));
  // A failed read leaves the caller's buffer as it was. The reader gives up at the first hit of
  // the key and does not go on to the later "iBitrate=512" line.
  EXPECT_STREQ("old", value);
  EXPECT_TRUE(PanasonicProGetOptionsAsString("NAME = \"WV-NP1000\"", "NAME", value, 16));
  // This form does not understand quotes: the result is a single blank instead of the quoted name,
  // and it still counts as found.
  EXPECT_STREQ(" ", value);
  EXPECT_TRUE(PanasonicProGetOptionsAsString("NAME=WV-NP1000\r\n", "NAME", value, 16));
  EXPECT_STREQ("WV-NP1000", value);
  // The value has 19 characters and the buffer holds 16 bytes, so the read fails instead of
  // cutting the name short.
  EXPECT_FALSE(PanasonicProGetOptionsAsString("NAME=WV-NP1000-LONG-NAME\r\n", "NAME", value, 16));
  // Only '=' and ':' separate key and number here, and a blank before the colon is allowed. A
  // comma or a missing number counts as not found and leaves the 0 that v starts with.
  struct Number {
    const char* reply;
    bool found;
    int value;
  } const numbers[] = {{"MODE=5;", true, 5}, {"MODE=", false, 0}, {"MODE,5", false, 0}, {"MODE :-3 x", true, -3}};
  for (const Number& n : numbers) {
    int v = 0;
    EXPECT_EQ(n.found, PanasonicProGetOptionsAsInt(n.reply, "MODE", v) != FALSE) << n.reply;
    EXPECT_EQ(n.value, v) << n.reply;
  }
  char script[8] = "old";
  // The key carries its own separator in this form, "var fps=" or "list,". Blanks, quotes and the
  // closing semicolon are stripped from the value.
  EXPECT_TRUE(PanasonicProGetParameterAsString("var fps= \"15\";\r\n", "var fps=", script, sizeof(script)));
  EXPECT_STREQ("15", script);
  EXPECT_TRUE(PanasonicProGetParameterAsString("list,VGA\r\n", "list,", script, sizeof(script)));
  EXPECT_STREQ("VGA", script);
  // Eight characters and the terminator need 9 bytes, one more than script has, so the read fails
  // and "VGA" stays.
  EXPECT_FALSE(PanasonicProGetParameterAsString("list,12345678\r\n", "list,", script, sizeof(script)));
  EXPECT_STREQ("VGA", script);
  EXPECT_FALSE(PanasonicProGetParameterAsString("", "list,", script, sizeof(script)));

  int size = 7;
  // The last argument tells the type behind the output pointer: FALSE stores an int, TRUE copies
  // text.
  EXPECT_TRUE(GetSettingValue("MPEG, \"1\"\nMPEGSIZE, \"1280\"\n", "MPEGSIZE", &size, FALSE));
  EXPECT_EQ(1280, size);
  // An unquoted value is reported as found but not stored, so size keeps 1280 and does not become
  // 640. TRUE therefore does not prove that the output was written.
  EXPECT_TRUE(GetSettingValue("MPEGSIZE, 640\n", "MPEGSIZE", &size, FALSE));
  EXPECT_EQ(1280, size);
  char text[32] = "";
  EXPECT_TRUE(GetSettingValue("AUDIO, \"inout\"\n", "AUDIO", text, TRUE));
  EXPECT_STREQ("inout", text);
  EXPECT_FALSE(GetSettingValue("AUDIO, \"inout\"\n", "VIDEO", text, TRUE));
  // A key with a percent sign is not found, even though the reply starts with the very same
  // characters.
  EXPECT_FALSE(GetSettingValue("A%d, \"1\"", "A%d", &size, FALSE));
  char model[40] = "WV-NP1000  ";
  // The result is the length before trimming, 9 characters and 2 blanks, while the buffer itself
  // is trimmed in place.
  EXPECT_EQ(11, PanasonicProNormalizeModelName(model));
  EXPECT_STREQ("WV-NP1000", model);
}

class PanasonicProDetectTest : public ::testing::Test {
 protected:
  // The member hides the free function of the same name, hence the "::". The model name is left
  // empty so that a name found later can only come from recognition.
  LITE_CONNECT_PARAM Record() { return ::Record("", m_cam.Port()); }
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  panasonicprotest::CStrictCamera m_cam;
};

TEST_F(PanasonicProDetectTest, InfoPagesInTurn) {
  m_cam.Answer("/cgi-bin/getinfo", [](const camkittest::FakeRequest& r) {
    if (r.query == "FILE=1") return camkittest::HttpAnswer(200, "OK", "NAME=WV-SC385  \r\nMAC=00\r\n");
    return camkittest::HttpAnswer(404, "Not Found", "");
  });
  LITE_CONNECT_PARAM p = Record();
  // 7 is neither TRUE nor FALSE, so finding it again below shows that a successful recognition
  // does not touch the flag.
  BOOL socketFailed = 7;
  ASSERT_TRUE(PanasonicProAutoDetectModule(&p, socketFailed));
  EXPECT_STREQ("WV-SC385", p.ModelName);
  EXPECT_EQ(LITE_MANUFACTORER_PANASONICPRO, p.Manufacturer);
  EXPECT_EQ(7, socketFailed);

  // The first page answers without a name: no other page is tried.
  m_cam.ClearLog();
  m_cam.Answer("/cgi-bin/getinfo", camkittest::HttpAnswer(200, "OK", "MAC=00\r\n"));
  EXPECT_FALSE(PanasonicProAutoDetectModule(&p, socketFailed));
  // The log was cleared after the first recognition, so the single entry is this call's "FILE=1"
  // request.
  EXPECT_EQ(1u, m_cam.Log().size());

  // The old cameras' page by page number, then the title page.
  m_cam.Answer("/cgi-bin/getinfo", [](const camkittest::FakeRequest& r) {
    // A match at position 0 means "starts with", so the answer fits whatever page number is asked
    // for.
    if (r.query.rfind("FILE=caminfo.html&PAGE=", 0) == 0) return camkittest::HttpAnswer(200, "OK", "NAME=WV-NS32x\r\n");
    return camkittest::HttpAnswer(404, "Not Found", "");
  });
  LITE_CONNECT_PARAM old = Record();
  ASSERT_TRUE(PanasonicProAutoDetectModule(&old, socketFailed));
  // The page says "WV-NS32x", which is no full model name; recognition turns it into WV-NS324.
  EXPECT_STREQ("WV-NS324", old.ModelName);
  m_cam.Answer("/cgi-bin/getinfo", camkittest::HttpAnswer(404, "Not Found", ""));
  m_cam.Answer("/live/title.html", camkittest::HttpAnswer(200, "OK", "<HTML><TITLE>WV-NM100 Live</TITLE>"));
  LITE_CONNECT_PARAM oldest = Record();
  ASSERT_TRUE(PanasonicProAutoDetectModule(&oldest, socketFailed));
  // Only the model is taken from the title; the word "Live" after it is dropped.
  EXPECT_STREQ("WV-NM100", oldest.ModelName);
  // A title without a known model ends the search, and the record's name stays empty.
  m_cam.Answer("/live/title.html", camkittest::HttpAnswer(200, "OK", "<TITLE>Other"));
  LITE_CONNECT_PARAM none = Record();
  EXPECT_FALSE(PanasonicProAutoDetectModule(&none, socketFailed));
  EXPECT_STREQ("", none.ModelName);
}

}  // namespace
