// The Sanyo model table, registry answers, status parsers, detection, the
// session cookie and the CGI request against the fake camera.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "IPCamNAS/Sanyo/SanyoFake.h"
#include "IPCamNAS/Sanyo/SanyoIPCamInfo.h"
#include "base/IniFile.h"
#include "base/QvClock.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace sanyotest {
namespace {

// Passed without the "Basic " prefix, which the code under test has to add. It matches the account
// in the loopback record, since detection is expected to send the same text from the record alone.
const char kAuth[] = "YWUkaM59x0YpbvG0";  // admin:secret

// Cookie ages are measured against a manual clock, so a test steps over a minute without waiting
// for it.
class SanyoInfoTest : public ::testing::Test {
 protected:
  // The ID picks the channel's section in the cookie file, so records with different IDs do not
  // share a cookie.
  LITE_CONNECT_PARAM Record(const char* model, long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_SANYO);
    p.Brand = LITE_BRAND_SANYO;
    p.ID = id;
    return p;
  }
  // Opens the file anew on each call and so returns what the last SanyoGetCookie left on disk, not
  // a copy from earlier in the test.
  std::string Cached(const char* key, long id) {
    CIniFile ini(SanyoCookiePath().c_str(), INI_MODE_RO);
    return ini.GetValue(key, SanyoSection(id).c_str());
  }

  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock{500000};
  // Holds the address of m_clock and must stay declared after it: members are destroyed in reverse
  // order, so the override ends while the clock still exists.
  CQvClockOverride m_clockOverride{&m_clock};
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CSanyoFakeCamera m_cam;
};

// The given text may be a mere beginning of a table name, and the first such row wins: "VCC-HD25"
// finds row 0, though row 1, "VCC-HD2500P", begins the same way. Empty text would begin any name,
// but is expected to give -1, as null does.
TEST(SanyoModels, LookupsAndRegistryAnswers) {
  struct {
    const char* model;
    int index;
  } kPrefixes[] = {{"VCC-HD2500", 0},   {"VCC-HD2500P", 1}, {"VCC-HD25", 0}, {"VDC", 2},
                   {"VCC-HD5400P", 16}, {"VCC-X", -1},      {"", -1},        {nullptr, -1}};
  for (const auto& c : kPrefixes) {
    SCOPED_TRACE(c.model ? c.model : "null");
    EXPECT_EQ(SanyoGetCamIndex(c.model), c.index);
    EXPECT_EQ(SanyoSupportedProtocols(c.model), c.index >= 0 ? 7 : -1);
    EXPECT_EQ(SanyoGetDefaultProtocol(c.model), c.index >= 0 ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE);
    EXPECT_EQ(SanyoGetCamNumInfo(c.model), c.index >= 0 ? 1 : -1);
  }
  // Here a beginning is not enough: "VCC-HD25" has a row by the lookup above, yet it names no
  // manufacturer. The brand must fit as well, as the third check shows.
  EXPECT_EQ(SanyoCheckManufacturer(LITE_BRAND_SANYO, "VCC-HD25"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(SanyoCheckManufacturer(LITE_BRAND_SANYO, "VCC-HD2500P"), LITE_MANUFACTORER_SANYO);
  EXPECT_EQ(SanyoCheckManufacturer(LITE_BRAND_CNB, "VCC-HD2500"), LITE_MANUFACTORER_NONE);
  int di = 0, dout = 0;
  ASSERT_TRUE(SanyoGetIOInfo("VCC-HD5600", di, dout));
  EXPECT_EQ(di, 8);
  EXPECT_EQ(dout, 2);
  EXPECT_EQ(sm_SanyoModelParam[15].PTZCaps, 0x3Fu);  // the 60-Hz HD5400 has no presets
  // The two masks differ in bit 0x40 alone.
  EXPECT_EQ(sm_SanyoModelParam[16].PTZCaps, 0x7Fu);

  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("VCC-HD5400", 80, LITE_MANUFACTORER_SANYO);
  p.Brand = LITE_BRAND_SANYO;
  struct {
    const char* model;
    DUAL_STREAM_SUPPORT dual;
    const char* lowRate;  // null: no sub-stream description
  } kDual[] = {{"VCC-HD5400", kDUAL_STREAM_SUPPORT_CAMERA, "3"},
               {"VCC-HD2300P", kDUAL_STREAM_SUPPORT_CAMERA, "0.1~3"},
               {"VCC-HDN1", kDUAL_STREAM_SUPPORT_NONE, nullptr},
               {"VCC-HD54", kDUAL_STREAM_SUPPORT_NONE, "3"}};
  // "VCC-HD54" separates the two calls: dual streaming wants a full model name and answers none,
  // while the sub-stream description accepts the beginning and still gives "3".
  for (const auto& c : kDual) {
    SCOPED_TRACE(c.model);
    strcpy(p.ModelName, c.model);
    EXPECT_EQ(SanyoIsSupportDualStreaming(&p), c.dual);
    SUB_STREAM_PARAM sub;
    // A marker text: if the call fails, it must still be there, which shows the structure was left
    // alone.
    strcpy(sub.sFrameRateRangeLow, "keep");
    EXPECT_EQ(SanyoGetSubStreamParam(&p, &sub) != FALSE, c.lowRate != nullptr);
    EXPECT_STREQ(sub.sFrameRateRangeLow, c.lowRate ? c.lowRate : "keep");
  }

  int count = 0;
  const LITE_MODEL_PARAM* rows = SanyoGetModelParam(LITE_BRAND_SANYO, &count);
  ASSERT_NE(rows, nullptr);
  // Nineteen rows, so index 18 is the last one. For another brand the result is null and the count
  // -1, not 0.
  EXPECT_EQ(count, 19);
  EXPECT_STREQ(rows[18].Name, "VCC-HD5600P");
  EXPECT_EQ(rows[18].CamNum, 0);
  EXPECT_EQ(SanyoGetModelParam(LITE_BRAND_CNB, &count), nullptr);
  EXPECT_EQ(count, -1);

  strcpy(p.ModelName, "VCC-HD2500");
  // Ports 80 and 0 both leave the port out of the address; 0 counts as not set. 8080 has to be
  // written out.
  for (long port : {8080L, 80L, 0L}) {
    p.Port = port;
    QvString url;
    ASSERT_TRUE(SanyoGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(std::string(url.c_str()), port == 8080 ? "http://127.0.0.1:8080/" : "http://127.0.0.1/");
  }
  p.Brand = LITE_BRAND_CNB;
  QvString url;
  EXPECT_FALSE(SanyoGetWebInterfaceUrl(&p, url, nullptr));
}

// The key is passed with its ":(" so that the value starts right behind it. A leading blank is
// skipped and the value ends at the next blank or the closing bracket: "( VCC-HD2500)" gives
// "VCC-HD2500" and "(a b)" gives "a".
TEST(SanyoModels, StatusParsers) {
  const char* reply = "model_name:( VCC-HD2500)\r\ntv_format:(1)\r\naspect_ratio:(x)\r\nlabel:(a b)\r\n";
  struct {
    const char* key;
    bool found;
    const char* text;
  } kTexts[] = {{"model_name:(", true, "VCC-HD2500"}, {"label:(", true, "a"}, {"absent:(", false, "keep"}};
  for (const auto& c : kTexts) {
    QvString v = "keep";
    EXPECT_EQ(SanyoGetOptionsAsString(reply, c.key, v) != FALSE, c.found) << c.key;
    EXPECT_EQ(std::string(v.c_str()), c.text);
  }
  // Starting from 9 tells the two failures apart: a value that is no number sets n to 0, an absent
  // key leaves the 9.
  int n = 9;
  EXPECT_TRUE(SanyoGetOptionsAsInt(reply, "tv_format:(", n));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(SanyoGetOptionsAsInt(reply, "aspect_ratio:(", n));
  EXPECT_EQ(n, 0);  // found, no number
  n = 9;
  EXPECT_FALSE(SanyoGetOptionsAsInt(reply, "absent:(", n));
  EXPECT_EQ(n, 9);
}

// A tv_format of 1 selects the "P" model, and a name that already ends in P gets no second one.
// Without model_name the camera is recognised by its other keys together: changing definition to 0
// or leaving out model_zoom is enough to lose "VCC-HDN1". The 40-letter name matches no model and
// must leave ModelName empty.
TEST_F(SanyoInfoTest, DetectionFromTheStatusPage) {
  struct {
    std::map<std::string, std::string> status;
    const char* model;  // null: not detected
  } kCases[] = {
      {{{"model_name", "VCC-HD2500"}, {"tv_format", "1"}}, "VCC-HD2500P"},
      {{{"model_name", "VCC-HD2500P"}, {"tv_format", "1"}}, "VCC-HD2500P"},
      {{{"model_name", "VCC-HD2500"}, {"tv_format", "0"}}, "VCC-HD2500"},
      {{{"model", "5"}, {"tv_format", "0"}, {"definition", "1"}, {"model_audio", "0"}, {"model_zoom", "3"}},
       "VCC-HDN1"},
      {{{"model", "5"}, {"tv_format", "0"}, {"definition", "0"}, {"model_audio", "0"}, {"model_zoom", "3"}}, nullptr},
      {{{"model", "5"}, {"tv_format", "0"}, {"definition", "1"}, {"model_audio", "0"}}, nullptr},
      {{{"model_name", std::string(40, 'V')}, {"tv_format", "0"}}, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.model ? c.model : "none");
    m_cam.Status("/cgi-bin/cam_set.cgi", c.status);
    LITE_CONNECT_PARAM p = Record("");
    p.Brand = LITE_BRAND_NONE;
    // Starts at the opposite of what a failed detection should report, so the check below proves
    // that the call wrote it.
    BOOL socketFail = TRUE;
    EXPECT_EQ(SanyoAutoDetectModule(&p, socketFail) != FALSE, c.model != nullptr);
    EXPECT_STREQ(p.ModelName, c.model ? c.model : "");
    if (c.model) {
      EXPECT_EQ(p.Brand, LITE_BRAND_SANYO);
      EXPECT_EQ(p.Protocol, LITE_PROTOCOL_HTTP);
    } else {
      // The camera did answer, so a model that is not recognised must not be reported as a
      // connection failure.
      EXPECT_FALSE(socketFail);
    }
  }
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/cam_set.cgi").at(0).Header("Authorization"), std::string("Basic ") + kAuth);
  // Read while the camera still runs; after Stop the record points at a port that no longer
  // answers, which must set socketFail.
  const int port = m_cam.Port();
  m_cam.Stop();
  LITE_CONNECT_PARAM gone = camkittest::LoopbackCamera("", port, LITE_MANUFACTORER_SANYO);
  BOOL socketFail = FALSE;
  EXPECT_FALSE(SanyoAutoDetectModule(&gone, socketFail));
  EXPECT_TRUE(socketFail);
}

TEST_F(SanyoInfoTest, CookieIsReusedWithinAMinuteOfItsLastUse) {
  LITE_CONNECT_PARAM p = Record("VCC-HD2500");
  QvString cookie;
  ASSERT_TRUE(SanyoGetCookie(&p, cookie, kAuth, FALSE));
  EXPECT_EQ(std::string(cookie.c_str()), "c1");
  EXPECT_EQ(m_cam.LogOf("/index.html").at(0).Header("Authorization"), std::string("Basic ") + kAuth);
  struct stat st;
  ASSERT_EQ(stat(SanyoCookiePath().c_str(), &st), 0);
  // The file holds a live session, so its owner alone may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string first = Cached("CookieTime", 0);

  m_clock.Advance(30000);
  ASSERT_TRUE(SanyoGetCookie(&p, cookie, kAuth, FALSE));
  EXPECT_EQ(std::string(cookie.c_str()), "c1");
  EXPECT_EQ(m_cam.Sessions(), 1);
  // The stamp is in whole seconds: 30000 ms on the clock add 30.
  EXPECT_EQ(std::stoul(Cached("CookieTime", 0)), std::stoul(first) + 30);  // its use was stamped

  // This is 90 s after the cookie was fetched, so reuse here shows that the minute runs from the
  // last use and not from the fetch.
  m_clock.Advance(60000);  // 60 s after the last use: still fresh
  ASSERT_TRUE(SanyoGetCookie(&p, cookie, kAuth, FALSE));
  EXPECT_EQ(m_cam.Sessions(), 1);
  m_clock.Advance(61000);
  ASSERT_TRUE(SanyoGetCookie(&p, cookie, kAuth, FALSE));
  EXPECT_EQ(std::string(cookie.c_str()), "c2");
  ASSERT_TRUE(SanyoGetCookie(&p, cookie, kAuth, TRUE));  // a connecting driver starts anew
  EXPECT_EQ(std::string(cookie.c_str()), "c3");

  // Each channel has its own.
  LITE_CONNECT_PARAM other = Record("VCC-HD2500", 4);
  // The fake numbers its sessions across channels, so channel 4 gets c4 while channel 0 keeps c3
  // in its own section.
  ASSERT_TRUE(SanyoGetCookie(&other, cookie, kAuth, FALSE));
  EXPECT_EQ(std::string(cookie.c_str()), "c4");
  EXPECT_EQ(Cached("oldCookie", 4), "c4");
  EXPECT_EQ(Cached("oldCookie", 0), "c3");

  // No cookie in the answer: FALSE, the cache as it was.
  m_cam.Answer("/index.html", camkittest::HttpAnswer(200, "OK", "<html></html>"));
  // TRUE forces a request; with FALSE the c3 just stored would be fresh enough to answer from the
  // cache.
  EXPECT_FALSE(SanyoGetCookie(&p, cookie, kAuth, TRUE));
  EXPECT_EQ(Cached("oldCookie", 0), "c3");
  // A cookie that would break the request line is not taken.
  m_cam.Answer("/index.html", camkittest::HttpAnswer(200, "OK", "x", "Set-Cookie: NOBSESS=a b; path=/\r\n"));
  EXPECT_FALSE(SanyoGetCookie(&p, cookie, kAuth, TRUE));
}

// The link is in place before the first use, so the call meets it when it opens the cookie file.
// The camera would hand out a cookie, but the call must fail and leave the file behind the link
// unchanged.
TEST_F(SanyoInfoTest, CookieFileBehindALinkIsNeverUsed) {
  const std::string target = SanyoCookiePath() + ".elsewhere";
  { std::ofstream(target) << "[Camera01]\n"; }
  ASSERT_EQ(symlink(target.c_str(), SanyoCookiePath().c_str()), 0);
  LITE_CONNECT_PARAM p = Record("VCC-HD2500");
  QvString cookie;
  EXPECT_FALSE(SanyoGetCookie(&p, cookie, kAuth, TRUE));
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "[Camera01]\n");
  // Removes the link itself, not what it points to, so the target needs an unlink of its own.
  unlink(SanyoCookiePath().c_str());
  unlink(target.c_str());
}

TEST_F(SanyoInfoTest, CgiRequestCarriesCookieAndCredentials) {
  // The fake is strict and has no such order in its list, so it must be added before the request.
  m_cam.Expect("GET /cgi-bin/opecmd.cgi?ope=1");
  EXPECT_TRUE(SanyoSendCGI("127.0.0.1", m_cam.Port(), "/cgi-bin/opecmd.cgi?ope=1", kAuth, "abc"));
  const FakeRequest r = m_cam.LogOf("/cgi-bin/opecmd.cgi").at(0);
  // No closing ';' here, unlike the "NOBSESS=ck;" that the poller and the receivers send.
  EXPECT_EQ(r.Header("Cookie"), "NOBSESS=abc");
  EXPECT_EQ(r.Header("Authorization"), std::string("Basic ") + kAuth);
  EXPECT_EQ(r.Header("Connection"), "Keep-Alive");
  // From here the camera wants another password, so the same request is turned down and must come
  // back as FALSE.
  m_cam.RequireBasic("admin", "other");
  EXPECT_FALSE(SanyoSendCGI("127.0.0.1", m_cam.Port(), "/cgi-bin/opecmd.cgi?ope=1", kAuth, "abc"));
  // A line break in the path would start a header line of its own.
  EXPECT_FALSE(SanyoSendCGI("127.0.0.1", m_cam.Port(), "/x\r\nHost: y", kAuth, "abc"));
}

}  // namespace
}  // namespace sanyotest
