// The Pixord model table, the model-name form, the registry answers, model
// detection and the encoder settings over the fake camera, and the family's
// dormancy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/Pixord/PixordFake.h"
#include "IPCamNAS/Pixord/PixordIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "daemon/IPCamInfoFamily.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/ShortTimings.h"

namespace pixordtest {
namespace {

// PixordNormalizeModelName() edits its text in place, so the name is copied to a writable buffer
// first. The longest name passed in has 32 characters and fits uncut.
std::string Normalized(const std::string& name) {
  char text[64] = "";
  snprintf(text, sizeof(text), "%s", name.c_str());
  PixordNormalizeModelName(text);
  return text;
}

TEST(PixordModels, NameFormCutsBlanksThenOneVariantLetter) {
  const std::string long32(32, 'E');
  // Blanks go first, so "P600E " loses its blank and then its E. The steps run once: "AB V" drops
  // the V and keeps the blank before it, and "P606EF" loses only the F. A lower-case letter or a
  // final digit stays, and the 32-character name comes back unchanged although it ends in a
  // capital.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"P600E", "P600"},  {"PD636  ", "PD636"}, {"P600E ", "P600"},  {"AB V", "AB "},
      {"P600e", "P600e"}, {"P606EF", "P606E"},  {long32, long32},    {"", ""},
      {"   ", ""},        {"PV6901", "PV6901"}, {"PL621W", "PL621"},
  };
  for (const Case& c : cases) EXPECT_EQ(Normalized(c.in), c.out) << "'" << c.in << "'";
}

TEST(PixordModels, LookupsByPrefixAndExactManufacturer) {
  int di = -1, dout = -1;
  EXPECT_TRUE(PixordGetIOInfo("P6", di, dout));
  // Both counts in one number: 21 means two inputs and one output.
  EXPECT_EQ(di * 10 + dout, 21);
  EXPECT_TRUE(PixordGetIOInfo("PV6901", di, dout));
  EXPECT_EQ(di * 10 + dout, 11);
  // The prefix rule works one way: the asked name may be shorter than a row's, as "P6" is, but not
  // longer, as "P6000" is. The empty name is a prefix of everything and still has to be refused.
  for (const std::string& bad : {std::string("P6000"), std::string(31, 'P'), std::string()}) {
    // Reset for each name, so the -1 below proves that a refused lookup leaves the caller's count
    // alone.
    di = dout = -1;
    EXPECT_FALSE(PixordGetIOInfo(bad.c_str(), di, dout)) << bad;
    EXPECT_EQ(di, -1);
    EXPECT_EQ(PixordGetCamNumInfo(bad.c_str()), -1);
    EXPECT_EQ(PixordSupportedProtocols(bad.c_str()), -1);
    EXPECT_EQ(PixordGetDefaultProtocol(bad.c_str()), LITE_PROTOCOL_NONE);
    EXPECT_FALSE(PixordIsProtocolEnabled(LITE_PROTOCOL_TCP, bad.c_str()));
  }
  EXPECT_EQ(PixordGetCamNumInfo("PD63"), 1);
  EXPECT_FALSE(PixordIsSupportMD("P600"));
  EXPECT_EQ(PixordSupportedProtocols("PD63"), 3);
  EXPECT_EQ(PixordGetDefaultProtocol("PB"), LITE_PROTOCOL_TCP);
  EXPECT_FALSE(PixordIsProtocolEnabled(LITE_PROTOCOL_HTTP, "P600"));
  EXPECT_EQ(PixordCheckManufacturer(LITE_BRAND_PIXORD, "P600"), LITE_MANUFACTORER_PIXORD);
  // Unlike the lookups above, this check wants the whole model name: "P6" finds its inputs and
  // outputs but no manufacturer.
  EXPECT_EQ(PixordCheckManufacturer(LITE_BRAND_PIXORD, "P6"), LITE_MANUFACTORER_NONE);
  EXPECT_EQ(PixordCheckManufacturer(LITE_BRAND_TOLMO, "P600"), LITE_MANUFACTORER_NONE);
  // Row positions matter beyond this test: the driver tests select models by index through
  // Ready(), so reordering the table would change which models they cover.
  EXPECT_EQ(sm_PixordModelParam[6].PTZCaps, 0x7Fu);
  EXPECT_EQ(sm_PixordModelParam[3].AudioCodec, qvACodecNone);
  EXPECT_EQ(PixordIsSupportDualStreaming(nullptr), kDUAL_STREAM_SUPPORT_NONE);
  SUB_STREAM_PARAM sub;
  // The sub-stream answers do not depend on a camera record, so a null one is accepted.
  ASSERT_TRUE(PixordGetSubStreamParam(nullptr, &sub));
  EXPECT_STREQ(sub.sFrameRateRangeLow, "5");
  EXPECT_STREQ(sub.sFrameRateRangeMin, "1~2");
  EXPECT_STREQ(sub.sResolutionRangeMin, "CIF");

  struct UrlCase {
    long port;
    const char* url;
  } urls[] = {{80, "http://10.0.0.9"}, {0, "http://10.0.0.9"}, {-1, "http://10.0.0.9"}, {8080, "http://10.0.0.9:8080"}};
  for (const UrlCase& u : urls) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("PD6", u.port, LITE_MANUFACTORER_PIXORD);
    strcpy(p.HostIP, "10.0.0.9");
    p.Brand = LITE_BRAND_PIXORD;
    // Starts with text in it to show that the address replaces the old content and is not added to
    // it.
    QvString url = "old";
    ASSERT_TRUE(PixordGetWebInterfaceUrl(&p, url, nullptr));
    EXPECT_EQ(url, u.url);
    p.Brand = LITE_BRAND_TOLMO;
    EXPECT_FALSE(PixordGetWebInterfaceUrl(&p, url, nullptr));
  }
}

TEST(PixordModels, OptionParsers) {
  // Each line covers a case: a key found at the end of a longer one, blanks around the equals
  // sign, a number followed by other text, a key without an equals sign, and a last line without a
  // line end.
  const char text[] =
      "Image.I00.G00.Stream.Format = h264 x\r\nRateControl.TargetBitrate=  3000;9\r\nNo.Equals x\r\n"
      "Last=end";
  char out[8] = "keep";
  ASSERT_TRUE(PixordGetOptionsAsString(text, "Stream.Format", out, sizeof(out)));
  EXPECT_STREQ(out, "h264 x");
  // Cut to the field, not refused.
  ASSERT_TRUE(PixordGetOptionsAsString("Key=0123456789\r\n", "Key", out, sizeof(out)));
  // The field has 8 bytes, so 7 characters and the closing zero fit.
  EXPECT_STREQ(out, "0123456");
  ASSERT_TRUE(PixordGetOptionsAsString(text, "Last", out, sizeof(out)));
  EXPECT_STREQ(out, "end");
  strcpy(out, "keep");
  // The key is there but its line has no equals sign; the search must not run on and take the
  // "end" of the next line. The field keeps its content on failure.
  EXPECT_FALSE(PixordGetOptionsAsString(text, "No.Equals", out, sizeof(out)));
  EXPECT_FALSE(PixordGetOptionsAsString(text, "Missing", out, sizeof(out)));
  EXPECT_STREQ(out, "keep");
  int rate = -1;
  ASSERT_TRUE(PixordGetOptionsAsInt(text, "TargetBitrate", rate));
  // Leading blanks are skipped and the number ends at the semicolon.
  EXPECT_EQ(rate, 3000);
}

class PixordCameraTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model = "P600") {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_PIXORD);
    p.Brand = LITE_BRAND_PIXORD;
    return p;
  }
  // The update request's query.
  std::string Update() {
    const std::vector<std::string> targets = m_cam.Targets("/cgi-bin/admin/param.cgi");
    return targets.empty() ? "" : targets.back().substr(targets.back().find('?') + 1);
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CPixordFakeCamera m_cam;
};

TEST_F(PixordCameraTest, ReadsListsAndSnapsTheTargetBitRate) {
  // The camera's rate is moved to the nearest listed one, and a tie goes up. Between 2048 and 4096
  // the middle is 3072, so 3000 gives 2048 and 3072 gives 4096. Between 4096 and 6000 it is 5048,
  // and between 64 and 128 it is 96. A missing rate gives the lowest, 64. In the vbr and MJPEG
  // cases the rate is ignored and the compression word is used.
  struct Case {
    const char* format;
    const char* mode;
    const char* target;  // null: no key
    const char* quality;
    bool bitRates;
  } cases[] = {
      {"h264", "cbr", "3000", "2048", true},   {"h264", "cbr", "3072", "4096", true},
      {"h264", "cbr", "5047", "4096", true},   {"h264", "cbr", "5048", "6000", true},
      {"h264", "cbr", "95", "64", true},       {"h264", "cbr", "96", "128", true},
      {"h264", "cbr", nullptr, "64", true},    {"h264", "vbr", "3000", "good", false},
      {"mjpeg", "cbr", "3000", "good", false},
  };
  // The compression word is present in every case, so the H.264 cbr cases also show that it is
  // passed over in favour of the bit rate.
  m_cam.Param("Image.I00.G00.Appearance.Compression", "good");
  m_cam.Param("Image.I00.G00.Appearance.Resolution", "640x480");
  m_cam.Param("Image.I00.G00.Stream.FPS", "15");
  m_cam.Param("Audio.A00.Enabled", "yes");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + "/" + c.mode + "/" + (c.target ? c.target : "-"));
    m_cam.Param("Image.I00.G00.Stream.Format", c.format);
    m_cam.Param("Image.I00.G00.RateControl.Mode", c.mode);
    // Parameters stay in the fake between cases, so the case without a target has to erase the one
    // left by the case before it.
    m_cam.Param("Image.I00.G00.RateControl.TargetBitrate", c.target ? c.target : "", c.target == nullptr);
    LITE_CONNECT_PARAM p = Record();
    CAMERA_VIDEO_PARAM v;
    ASSERT_TRUE(PixordGetVideoParam(&p, &v));
    EXPECT_EQ(v.QualityValue, c.quality);
    EXPECT_EQ(v.QualityValueList, c.bitRates ? "64;128;256;512;1024;2048;4096;6000" : "best;good;standard");
    EXPECT_EQ(v.VideoFormatValue, strcmp(c.format, "h264") == 0 ? COMPRESS_H264 : COMPRESS_MJPEG);
    EXPECT_EQ(v.ResolutionValue, "640x480");
    EXPECT_EQ(v.FramerateValue, "15");
    EXPECT_TRUE(v.bEnableAudio);
    EXPECT_EQ(v.VideoFormatList, 5u);
    // Here the frame rates depend on the resolution: each pair holds a resolution name and the
    // list that goes with it.
    ASSERT_EQ(v.FramerateNameListExt.size(), 2u);
    EXPECT_EQ(v.FramerateNameListExt[0].first, "xdefx");
    EXPECT_EQ(v.FramerateNameListExt[0].second.substr(0, 6), "5;6;7;");
    EXPECT_EQ(v.FramerateNameListExt[0].second.substr(v.FramerateNameListExt[0].second.size() - 3), ";30");
    EXPECT_EQ(v.FramerateValueListExt[1].first, "1600x1200");
  }
  // The whole Image.I00 group is fetched at once, and before the audio group.
  EXPECT_EQ(m_cam.Targets("/cgi-bin/admin/param.cgi").at(0), "/cgi-bin/admin/param.cgi?actions=listgroup&Image.I00");
}

TEST_F(PixordCameraTest, ReadingPd636AndASilentAudioGroup) {
  m_cam.Param("Image.I01.G00.Stream.Format", "h264");
  m_cam.Param("Audio.A01.Enabled", "yes");
  LITE_CONNECT_PARAM p = Record("PD636");
  // Channel 2 reads the groups numbered 01, which is why the parameters above are set there.
  p.Channel = 2;
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(PixordGetVideoParam(&p, &v));
  EXPECT_EQ(v.VideoFormatList, 4u);
  // The camera says its audio is on, but this model's row has no audio codec, and the row wins.
  EXPECT_FALSE(v.bHasAudio);
  EXPECT_FALSE(v.bEnableAudio);
  EXPECT_FALSE(v.bFramerateExt);
  EXPECT_EQ(v.FramerateValueList, "5;6;7;8;9;10;11;12;13;14;15");
  EXPECT_EQ(v.ResolutionValueList, "1600x1200;disable");
  // The image group does not decide the result; the audio group does.
  camkittest::FakeFault silent;
  silent.statusLine = "HTTP/1.0 404 Not Found";
  // The fault covers the whole path, so the image group and the audio group both fail.
  m_cam.SetFault("/cgi-bin/admin/param.cgi", silent);
  CAMERA_VIDEO_PARAM w;
  EXPECT_FALSE(PixordGetVideoParam(&p, &w));
  EXPECT_EQ(w.VideoFormatValue, COMPRESS_MPEG4);  // nothing saved, nothing read
  EXPECT_EQ(w.QualityValueList, "best;good;standard");
}

TEST_F(PixordCameraTest, WritesOneUpdateWithClampedBitRateAndSavesTheFormat) {
  struct Case {
    eCompressType format;
    const char* quality;
    const char* expect;  // the quality item, "" for none
  } cases[] = {
      {COMPRESS_H264, "20", "&Image.I00.G00.RateControl.TargetBitrate=64"},
      {COMPRESS_H264, "8000", "&Image.I00.G00.RateControl.TargetBitrate=6000"},
      {COMPRESS_H264, "good", "&Image.I00.G00.Appearance.Compression=good"},
      {COMPRESS_MJPEG, "512", ""},
      {COMPRESS_MJPEG, "best", "&Image.I00.G00.Appearance.Compression=best"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    LITE_CONNECT_PARAM p = Record();
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = c.format;
    v.QualityValue = c.quality;
    v.FramerateValue = "10";
    v.ResolutionValue = "640x480";
    // Tied to the format only so that the cases cover both the "yes" and the "no" of the audio
    // item.
    v.bEnableAudio = c.format == COMPRESS_H264;
    ASSERT_TRUE(PixordSetVideoParam(&p, &v));
    const std::string format = c.format == COMPRESS_H264 ? "h264" : "mjpeg";
    // The whole query is compared, so the order of the items counts as well as their values.
    EXPECT_EQ(Update(), "actions=update&Image.I00.G00.Stream.Format=" + format +
                            "&Image.I00.G00.Stream.FPS=10&Image.I00.G00.Appearance.Resolution=640x480" + c.expect +
                            "&Audio.A00.Enabled=" + (c.format == COMPRESS_H264 ? "yes" : "no"));
    CAMERA_VIDEO_PARAM saved;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    // Reads back from the recorder's own settings, not from the camera, whose fake does not store
    // what an update sends.
    ASSERT_TRUE(IPCamLoadVideoParamFromIni(&p, &saved, &flags));
    EXPECT_EQ(saved.VideoFormatValue, c.format);
  }
  // A value that would break the request line is sent encoded.
  LITE_CONNECT_PARAM p = Record();
  CAMERA_VIDEO_PARAM v;
  // Sent as it stands, the ampersand would end the frame rate item and begin a second audio item.
  // Encoded as %26 and %3d, it all stays one value.
  v.FramerateValue = "10&Audio.A00.Enabled=yes";
  ASSERT_TRUE(PixordSetVideoParam(&p, &v));
  EXPECT_NE(Update().find("Stream.FPS=10%26Audio.A00.Enabled%3dyes&"), std::string::npos) << Update();
  // PD636 is left alone; an unreachable camera still counts as written.
  const size_t asked = m_cam.CountOf("/cgi-bin/admin/param.cgi");
  LITE_CONNECT_PARAM pd = Record("PD636");
  EXPECT_TRUE(PixordSetVideoParam(&pd, &v));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/param.cgi"), asked);
  m_cam.Stop();
  EXPECT_TRUE(PixordSetVideoParam(&p, &v));
}

TEST_F(PixordCameraTest, DetectionAndDormancy) {
  InstallShippedFamilies();
  // The fake is strict, so the probes of the other families have to be announced before detection
  // runs against it.
  m_cam.ExpectShippedProbes();
  m_cam.Param("Brand.ProdModel", "PL621F");
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("", m_cam.Port(), LITE_MANUFACTORER_NONE);
  p.Brand = LITE_BRAND_NONE;
  IPCamAutoDetectModel(&p);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_NONE);
  // No param.cgi request at all: until the family is registered, detection does not even ask the
  // Pixord question.
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/param.cgi"), 0u);

  // The registration is a local object and needs no factory row, since only detection runs here
  // and no camera object is created.
  camkittest::CFamilyRegistration pixord(kPixordInfoRow, nullptr, {LITE_BRAND_PIXORD});
  ASSERT_TRUE(IPCamAutoDetectModel(&p));
  EXPECT_EQ(p.Brand, LITE_BRAND_PIXORD);
  EXPECT_EQ(p.Manufacturer, LITE_MANUFACTORER_PIXORD);
  // The camera said "PL621F"; the variant letter is cut before the name is stored, so it matches
  // the row.
  EXPECT_STREQ(p.ModelName, "PL621");
  EXPECT_EQ(m_cam.Targets("/cgi-bin/admin/param.cgi").back(), "/cgi-bin/admin/param.cgi?actions=list&Brand.ProdModel");

  // A row's name inside the camera's text is enough; the text is stored.
  BOOL socketFailed = TRUE;
  m_cam.Param("Brand.ProdModel", "X-PB630");
  LITE_CONNECT_PARAM q = camkittest::LoopbackCamera("old", m_cam.Port(), LITE_MANUFACTORER_NONE);
  EXPECT_TRUE(PixordAutoDetectModule(&q, socketFailed));
  EXPECT_FALSE(socketFailed);
  EXPECT_STREQ(q.ModelName, "X-PB630");
  EXPECT_EQ(q.Manufacturer, LITE_MANUFACTORER_PIXORD);
  // An unknown model is stored but not taken; no key leaves the name.
  m_cam.Param("Brand.ProdModel", "Q999");
  q = camkittest::LoopbackCamera("old", m_cam.Port(), LITE_MANUFACTORER_NONE);
  EXPECT_FALSE(PixordAutoDetectModule(&q, socketFailed));
  EXPECT_STREQ(q.ModelName, "Q999");
  EXPECT_EQ(q.Manufacturer, LITE_MANUFACTORER_NONE);
  m_cam.Param("Brand.ProdModel", "", true);
  // The record is built anew because the call before stored "Q999" in it, which would hide whether
  // this one leaves the name alone.
  q = camkittest::LoopbackCamera("old", m_cam.Port(), LITE_MANUFACTORER_NONE);
  EXPECT_FALSE(PixordAutoDetectModule(&q, socketFailed));
  EXPECT_STREQ(q.ModelName, "old");
  m_cam.Stop();
  EXPECT_FALSE(PixordAutoDetectModule(&q, socketFailed));
  // The flag separates a camera that cannot be reached from one that answers with an unknown
  // model, as both return FALSE.
  EXPECT_TRUE(socketFailed);
}

}  // namespace
}  // namespace pixordtest
