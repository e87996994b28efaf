// The Sercomm information module: lookups, the configuration's coding and
// parsers, the motion record of the user data, the camera's small texts,
// and the settings and recognition against a fake camera that serves its
// coded configuration file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Sercomm/SercommFake.h"
#include "IPCamNAS/Sercomm/SercommIPCamInfo.h"
#include "base/IniFile.h"
#include "base/utils_files.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

namespace {

using sercommtest::Encode;
using sercommtest::kConfig;
using sercommtest::kKeys;
using sercommtest::kPtz;

// Checks the information module from the inside out: first the lookups, the coding and the parsers
// on plain texts and byte blocks, then the settings and the recognition over HTTP against a fake
// camera. In the camera tests the configuration takes the whole path: it is served coded with
// kKeys, fetched, decoded with the key from the settings file, parsed, and turned into the lists
// and values of a video parameter record. Tests that read settings must therefore store the key
// with SetKeys first. Orders sent to the camera are checked through its request log.
TEST(SercommInfoTest, LookupsByPrefixAndExactName) {
  // A prefix and a full name answer differently. "PVC" is enough for a camera count of 1 and the
  // TCP default, but has index -1 and protocols 0; "PVC2300" has index 6 and protocols 3. A name
  // that matches nothing, the empty one included, gives -1 for the protocols, so 0 and -1 must be
  // kept apart.
  struct Case {
    const char* name;
    int index;
    int cams;
    int protocols;
    LITE_PROTOCOL protocol;
  } const cases[] = {
      {"WVC21", -1, 1, 0, LITE_PROTOCOL_HTTP},
      {"PVC", -1, 1, 0, LITE_PROTOCOL_TCP},
      {"PVC2300", 6, 1, 3, LITE_PROTOCOL_TCP},
      {"FCS-0010", 0, 1, 7, LITE_PROTOCOL_HTTP},
      {"CIVS-IPC-2500W", 10, 1, 7, LITE_PROTOCOL_TCP},
      {"XYZ", -1, -1, -1, LITE_PROTOCOL_NONE},
      {"", -1, -1, -1, LITE_PROTOCOL_NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.index, SercommGetModelIndexByName(c.name)) << c.name;
    EXPECT_EQ(c.cams, SercommGetCamNumInfo(c.name)) << c.name;
    EXPECT_EQ(c.protocols, SercommSupportedProtocols(c.name)) << c.name;
    EXPECT_EQ(c.protocol, SercommGetDefaultProtocol(c.name)) << c.name;
  }
  EXPECT_TRUE(SercommIsCivs2500("CIVS-IPC-2500W"));
  EXPECT_EQ(LITE_MANUFACTORER_SERCOMM, SercommCheckManufacturer(LITE_BRAND_LINKSYS, "WVC2300"));
  // The model alone does not decide: the same name under another brand is not this family's.
  EXPECT_EQ(LITE_MANUFACTORER_NONE, SercommCheckManufacturer(LITE_BRAND_CISCO, "WVC2300"));
  EXPECT_FALSE(SercommIsSupportMD("WVC2300"));
  int di = -1, dout = -1;
  ASSERT_TRUE(SercommGetIOInfo("WCS-109", di, dout));
  EXPECT_EQ(2, di);
  int count = 0;
  ASSERT_NE(nullptr, SercommGetModelParam(LITE_BRAND_CISCO, &count));
  EXPECT_EQ(11, count);
  EXPECT_EQ(nullptr, SercommGetModelParam(LITE_BRAND_SONY, &count));
  // A brand without a table overwrites the count as well, here from 11 to -1, so a caller must not
  // read it as a size before checking the pointer.
  EXPECT_EQ(-1, count);
  // With port 0 the address is built without a port part, as the expected text shows.
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("WVC", 0, LITE_MANUFACTORER_SERCOMM);
  p.Brand = LITE_BRAND_LINKSYS;
  QvString url;
  ASSERT_TRUE(SercommGetWebInterfaceUrl(&p, url, nullptr));
  EXPECT_EQ("http://127.0.0.1/adm/file.cgi?next_file=image.htm", url);
  p.Brand = LITE_BRAND_CISCO;
  EXPECT_FALSE(SercommGetWebInterfaceUrl(&p, url, nullptr));
}

TEST(SercommInfoTest, CodingWithTheFamilyOrder) {
  struct Case {
    std::string plain;
  } const cases[] = {{"a"}, {"ab"}, {"abc"}, {"[SYSTEM]\r\nhost_name=x\r\n"}, {""}};
  for (const Case& c : cases) {
    const std::string coded = Encode(c.plain);
    // Three bytes become four symbols and a started group is filled up: 1, 2 or 3 bytes give (n +
    // 2) / 3 * 4 = 4 symbols, and the empty text gives none.
    EXPECT_EQ((c.plain.size() + 2) / 3 * 4, coded.size()) << c.plain;
    // The four spare bytes keep the buffer from being empty for the empty text, and they start as
    // zeros.
    std::vector<char> out(coded.size() + 4);
    EXPECT_EQ(static_cast<int>(c.plain.size()), SercommDecode64(kKeys, coded.c_str(), out.data())) << c.plain;
    EXPECT_EQ(c.plain, std::string(out.data())) << c.plain;
  }
  char out[8];
  // Three symbols carry 18 bits, which hold two whole bytes; the four of the next line carry 24
  // bits and so three bytes.
  EXPECT_EQ(2, SercommDecode64(kKeys, "ABC=", out));  // the last symbol is the pad
  EXPECT_EQ(3, SercommDecode64(kKeys, "ABCD", out));
}

TEST(SercommInfoTest, PictureSizeSlots) {
  // A size has a fixed slot, whatever its place in the answer: "640*480,160*120" fills slots 2 and
  // 0 and leaves slot 1 at 0. The height counts too, since 720*480 goes to slot 0 but 720*576 to
  // slot 3. A repeated size, an unknown size or a line without its end fails the whole answer.
  struct Case {
    const char* model;
    const char* answer;
    bool ok;
    int count;
    std::vector<int> widths;
  } const cases[] = {
      {"WVC210", "x=1\r\nresolutions=160*120,320*240,640*480\r\n", true, 3, {160, 320, 640, 0}},
      {"WVC210", "resolutions=640*480,160*120\r\n", true, 2, {160, 0, 640, 0}},
      {"WVC210", "resolutions=160*120,160*120\r\n", false, 0, {}},
      {"WVC210", "resolutions=176*144\r\n", false, 0, {}},
      {"WVC210", "resolutions=160*120", false, 0, {}},
      {"CIVS-IPC-2500", "resolutions=720*480,704*480,352*240\r\n", true, 3, {720, 704, 352, 0}},
      {"CIVS-IPC-2500W", "resolutions=720*576\r\n", true, 1, {0, 0, 0, 720}},
  };
  for (const Case& c : cases) {
    // Zeroed anew for each case, so a slot that was not filled reads 0 and nothing carries over
    // from the case before.
    SERCOMM_GENERAL_PARAM param{};
    EXPECT_EQ(c.ok, ParseSercomm_query_cgi(c.answer, &param, c.model) != FALSE) << c.answer;
    if (!c.ok) continue;
    EXPECT_EQ(c.count, param.supportedResolutionCount) << c.answer;
    for (size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(c.widths[i], param.width[i]) << c.answer << " " << i;
  }
}

TEST(SercommInfoTest, ConfigurationSections) {
  // Starts zeroed, which is what the checks on the absent PTZ section rely on.
  SERCOMM_GENERAL_PARAM param{};
  ASSERT_TRUE(ParseSercomm_admcfg_cfg(kConfig, &param));
  EXPECT_STREQ("porch", param.SYSTEM.host_name);
  EXPECT_EQ(60, param.VIDEO.power_line);
  EXPECT_EQ(15, param.MPEG4.frame_rate);
  EXPECT_EQ(3, param.JPEG.resolution);
  EXPECT_EQ(1, param.AUDIO.audio_in);
  EXPECT_EQ(0, param.PTZ.PtzMode);  // no PTZ section
  EXPECT_STREQ("", param.PTZ.PresetName[0]);

  SERCOMM_GENERAL_PARAM ptz{};
  ASSERT_TRUE(ParseSercomm_admcfg_cfg((std::string(kPtz) + kConfig).c_str(), &ptz));  // any section order
  EXPECT_STREQ("door", ptz.PTZ.PresetName[0]);
  // The names count from 1 and the array from 0, so Preset9Name is entry 8.
  EXPECT_STREQ("gate", ptz.PTZ.PresetName[8]);
  EXPECT_EQ(5, ptz.PTZ.PtzTiltSpeed);
  // The PTZ section may be missing altogether, but once present it must be complete: one absent
  // key fails the whole parse. An empty value, like that of Preset2Name, is accepted.
  std::string noPreset9 = std::string(kConfig) + kPtz;
  noPreset9.erase(noPreset9.find("Preset9Name=gate\r\n"), strlen("Preset9Name=gate\r\n"));
  EXPECT_FALSE(ParseSercomm_admcfg_cfg(noPreset9.c_str(), &param));

  // Audio other than mixed streams nothing.
  std::string mode2 = kConfig;
  mode2.replace(mode2.find("audio_mode=1"), strlen("audio_mode=1"), "audio_mode=2");
  SERCOMM_GENERAL_PARAM quiet{};
  ASSERT_TRUE(ParseSercomm_admcfg_cfg(mode2.c_str(), &quiet));
  // The text still says audio_in=1; the parser clears the value because of the mode.
  EXPECT_EQ(0, quiet.AUDIO.audio_in);
  // A key of the next section does not count for this one.
  std::string moved = kConfig;
  // The key is taken out of [VIDEO] and put back under [EXTRA], so a search running past the
  // section's end would find it and wrongly succeed.
  moved.erase(moved.find("sharpness=4\r\n"), strlen("sharpness=4\r\n"));
  moved += "[EXTRA]\r\nsharpness=4\r\n";
  EXPECT_FALSE(ParseSercomm_admcfg_cfg(moved.c_str(), &quiet));
  std::string longName = kConfig;
  // A name of 64 characters is refused, not cut to fit.
  longName.replace(longName.find("porch"), 5, std::string(64, 'h'));
  EXPECT_FALSE(ParseSercomm_admcfg_cfg(longName.c_str(), &quiet));
}

// Wraps items as the analyser expects them: a four-byte length, the items, and the closing pair BF
// 00. The length is big-endian and counts the whole block, itself included, so a record of 15
// bytes gives 4 + 15 + 2 = 21, written 00 00 00 15.
std::vector<BYTE> UserData(std::vector<BYTE> items) {
  std::vector<BYTE> block(4);
  block.reserve(block.size() + items.size() + 2);
  block.insert(block.end(), items.begin(), items.end());
  block.push_back(0xBF);
  block.push_back(0x00);
  // Taken only now, when the closing pair is in; the first four bytes were zeros holding the
  // place.
  const uint32_t n = static_cast<uint32_t>(block.size());
  for (int i = 0; i < 4; ++i) block[i] = static_cast<BYTE>(n >> (24 - 8 * i));
  return block;
}

TEST(SercommInfoTest, MotionRecordOfTheUserData) {
  // Enable, indicators of windows 0-3, thresholds, window flags.
  auto record = [](BYTE indicator2, BYTE threshold2, BYTE flag2) {
    // The second byte is the length of what follows: 1 + 4 + 4 + 4 = 13. Window 2 is the third of
    // each group of four, at bytes 5, 9 and 13. The other windows have flag 0 and indicators below
    // their thresholds, so window 2 alone can report motion.
    return std::vector<BYTE>{1, 13, 1, 0, 0, indicator2, 0, 50, 50, threshold2, 50, 0, 0, flag2, 0};
  };
  struct Case {
    const char* what;
    std::vector<BYTE> block;
    // Added to the size passed in, not to the block: with -1 a block of 21 bytes is announced as
    // 20 while its own field says 21, and the mismatch alone must suppress the motion.
    int lengthDelta;
    // An indicator equal to its threshold counts as motion (40 at 40), one below does not (39 at
    // 40), and a window with flag 0 is ignored even at 90.
    BOOL motion;
  } const cases[] = {
      {"window 2 at 40/40", UserData(record(40, 40, 1)), 0, TRUE},
      {"window 2 below", UserData(record(39, 40, 1)), 0, FALSE},
      {"window disabled", UserData(record(90, 40, 0)), 0, FALSE},
      {"after another item", UserData([&] {
         std::vector<BYTE> items{0xC5, 0x00, 0x02, 7, 7};
         for (BYTE b : record(40, 40, 1)) items.push_back(b);
         return items;
       }()),
       0, TRUE},
      {"length field differs", UserData(record(40, 40, 1)), -1, FALSE},
      {"item passes the end", UserData({0xE0, 0x7F, 0xFF, 0xFF, 0xFF, 1}), 0, FALSE},
      {"record cut short", UserData({1, 13, 1, 0, 0, 40}), 0, FALSE},
  };
  for (const Case& c : cases) {
    // Neither TRUE nor FALSE, so a path that left the result unwritten would show up.
    BOOL motion = 7;
    sercommAnalysisUserData(c.block.data(), static_cast<int>(c.block.size()) + c.lengthDelta, motion);
    EXPECT_EQ(c.motion, motion) << c.what;
  }
  std::vector<BYTE> badEnd = UserData(record(40, 40, 1));
  // The length is still right and the record would report motion; only the closing pair is spoilt.
  // The result starts as TRUE here to show that it is cleared.
  badEnd.back() = 1;
  BOOL motion = TRUE;
  sercommAnalysisUserData(badEnd.data(), static_cast<int>(badEnd.size()), motion);
  EXPECT_FALSE(motion);
}

TEST(SercommInfoTest, SessionAndXmlTexts) {
  char id[16] = "";
  // Blanks around the colon are skipped and the value stops at the line end.
  EXPECT_TRUE(SercommGetOptionsAsSessionString("<x>sessionID : abc123\r\n", "sessionID", id, sizeof(id)));
  EXPECT_STREQ("abc123", id);
  EXPECT_FALSE(SercommGetOptionsAsSessionString("sessionID=abc", "sessionID", id, sizeof(id)));
  // Sixteen characters and the terminator need 17 bytes, one more than id has.
  EXPECT_FALSE(SercommGetOptionsAsSessionString("sessionID: 0123456789abcdef", "sessionID", id, sizeof(id)));
  const char xml[] = "<info><model> CIVS-IPC-2500W </model></info>";
  char model[32] = "";
  ASSERT_TRUE(SercommParseXMLElementAsString(xml, sizeof(xml) - 1, "model", model, sizeof(model)));
  // The blank before the value is dropped but the one after it is kept, so a caller comparing
  // names has to allow for it.
  EXPECT_STREQ("CIVS-IPC-2500W ", model);
  EXPECT_FALSE(SercommParseXMLElementAsString(xml, sizeof(xml) - 1, "serial", model, sizeof(model)));
  // Eight bytes cannot hold the value, and the call fails instead of giving a shortened model
  // name.
  EXPECT_FALSE(SercommParseXMLElementAsString(xml, sizeof(xml) - 1, "model", model, 8));
  EXPECT_FALSE(SercommParseXMLElementAsString("<model", 6, "model", model, sizeof(model)));
}

// The constructor prepares the camera's answers but stores no key, so that a test can also see
// what happens without one. The camera is declared last and therefore stops first, while the test
// root and the timings still exist.
class SercommCameraTest : public ::testing::Test {
 protected:
  SercommCameraTest() {
    m_cam.Answer("/util/query.cgi", camkittest::HttpAnswer(200, "OK",
                                                           "company_name=Linksys\r\nmodel_number=WVC2300\r\n"
                                                           "resolutions=160*120,320*240,640*480\r\n"));
    m_cam.Answer("/adm/admcfg.cfg", camkittest::HttpAnswer(200, "OK", Encode(kConfig)));
    m_cam.Answer("/adm/set_group.cgi", camkittest::HttpAnswer(200, "OK", ""));
  }
  void SetKeys(const char* keys) {
    char* path = GetIniLocation("SercommSettings.ini", INI_PERM_RW);
    ASSERT_NE(nullptr, path);
    CIniFile ini(path, INI_MODE_RW);
    free(path);
    ASSERT_TRUE(ini.IsOpened());
    ASSERT_TRUE(ini.SetValue("KeyStr", keys, "Coding"));
    ASSERT_TRUE(ini.FlushToFile());
  }
  LITE_CONNECT_PARAM Record(const char* model, LITE_BRAND brand = LITE_BRAND_LINKSYS) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_SERCOMM);
    p.Brand = brand;
    return p;
  }
  // The orders in the order they were sent. Each comes on a connection of
  // its own that the camera reads on its own thread, so the log may hold
  // them the other way round; the camera accepts the connections in the
  // order they were made, and the second is made after the first was sent.
  std::vector<std::string> Orders() {
    std::vector<camkittest::FakeRequest> log = m_cam.LogOf("/adm/set_group.cgi");
    // Sorted by connection number; the stable sort leaves requests that share a connection in
    // their logged order.
    std::stable_sort(log.begin(), log.end(), [](const camkittest::FakeRequest& a, const camkittest::FakeRequest& b) {
      return a.connection < b.connection;
    });
    std::vector<std::string> out;
    for (const camkittest::FakeRequest& r : log) out.push_back(r.target);
    return out;
  }
  std::vector<std::string> TargetsOf(const std::string& path) {
    std::vector<std::string> out;
    for (const camkittest::FakeRequest& r : m_cam.LogOf(path)) out.push_back(r.target);
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  sercommtest::CSercommFakeCamera m_cam;
};

TEST_F(SercommCameraTest, SettingsFromTheCodedConfiguration) {
  LITE_CONNECT_PARAM p = Record("WVC210");
  CAMERA_VIDEO_PARAM video;
  // Without the family's coding the configuration cannot be read.
  EXPECT_FALSE(SercommGetVideoParam(&p, &video));
  // The key must have 65 symbols, 64 for the values and one for the pad; a string of another
  // length counts as no key.
  SetKeys("not-65-characters");
  EXPECT_FALSE(SercommGetVideoParam(&p, &video));
  SetKeys(kKeys);
  // The same call now succeeds in the same process, so the earlier failures were not remembered.
  ASSERT_TRUE(SercommGetVideoParam(&p, &video));
  EXPECT_EQ(COMPRESS_MPEG4, video.VideoFormatValue);
  EXPECT_EQ(3u, video.VideoFormatList);
  EXPECT_EQ("160 x 120;320 x 240;640 x 480", video.ResolutionNameList);
  // The values are the size's slot plus one, and "2" below is the [MPEG4] section's choice, 320 x
  // 240.
  EXPECT_EQ("1;2;3", video.ResolutionValueList);
  EXPECT_EQ("2", video.ResolutionValue);
  EXPECT_EQ("15", video.FramerateValue);
  EXPECT_EQ("4", video.QualityValue);
  EXPECT_EQ("5;4;3;2;1", video.QualityValueList);
  EXPECT_TRUE(video.bEnableAudio);

  // The chosen format is kept and read back; the camera gets the values.
  video.VideoFormatValue = COMPRESS_MJPEG;
  video.ResolutionValue = "3";
  video.FramerateValue = "10";
  video.QualityValue = "2";
  video.bEnableAudio = FALSE;
  ASSERT_TRUE(SercommSetVideoParam(&p, &video));
  // The camera logs on its own threads, so both orders are awaited before the log is compared.
  ASSERT_TRUE(m_cam.WaitCount("/adm/set_group.cgi", 2, 5000));
  EXPECT_EQ((std::vector<std::string>{"/adm/set_group.cgi?group=JPEG&resolution=3&frame_rate=10&quality_level=2",
                                      "/adm/set_group.cgi?group=AUDIO&audio_mode=0"}),
            Orders());
  // Starts with a format that was never chosen, so MJPEG can only come from what was stored.
  SERCOMM_CUSTOM_PARAM_t custom{COMPRESS_H264};
  SercommGetCustomParam(&p, &custom);
  EXPECT_EQ(COMPRESS_MJPEG, custom.m_eVideoCompressType);
  ASSERT_TRUE(SercommGetVideoParam(&p, &video));
  // The fake camera goes on serving kConfig whatever it was ordered, so this is the [JPEG]
  // section's resolution; [MPEG4] would give 2. The stored format thus picks the section that is
  // read.
  EXPECT_EQ("3", video.ResolutionValue);  // the JPEG values now

  // Nothing chosen: only the audio order.
  m_cam.ClearLog();
  // Resolution, rate and quality are left empty, and so no MPEG4 order goes out at all.
  CAMERA_VIDEO_PARAM empty;
  empty.VideoFormatValue = COMPRESS_MPEG4;
  empty.bEnableAudio = TRUE;
  ASSERT_TRUE(SercommSetVideoParam(&p, &empty));
  ASSERT_TRUE(m_cam.WaitCount("/adm/set_group.cgi", 1, 5000));
  // The wait ends at the first order, so a short pause gives an unwanted second one time to
  // appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ((std::vector<std::string>{"/adm/set_group.cgi?group=AUDIO&audio_mode=1&audio_in=1&operation_mode=3"}),
            Orders());
}

TEST_F(SercommCameraTest, Cisco2500SlotsAndValues) {
  SetKeys(kKeys);
  m_cam.Answer("/util/query.cgi", camkittest::HttpAnswer(200, "OK", "resolutions=720*480,704*480,352*240\r\n"));
  LITE_CONNECT_PARAM p = Record("CIVS-IPC-2500", LITE_BRAND_CISCO);
  CAMERA_VIDEO_PARAM video;
  ASSERT_TRUE(SercommGetVideoParam(&p, &video));
  EXPECT_EQ("720 x 480;704 x 480;352 x 240", video.ResolutionNameList);
  // This model numbers its sizes from 4: slots 0, 1 and 2 become 4, 5 and 6, where the WVC210
  // starts at 1.
  EXPECT_EQ("4;5;6", video.ResolutionValueList);
  EXPECT_EQ("25;20;15;10;8;6;5;4;3;2;1", video.FramerateValueList);
  // The quality values run upwards here, while the WVC210 lists them from 5 down to 1.
  EXPECT_EQ("1;2;3;4;5", video.QualityValueList);
}

TEST_F(SercommCameraTest, RecognitionByCompanyAndModel) {
  // The company is compared without regard to case, and the model can overrule it: LINKSYS with
  // CIVS-IPC-2500 becomes Cisco. Known models get their listed spelling, WCS1090 turning into
  // WCS-1090, while the unknown ABC is kept as it came. With another company the hostname can
  // still identify the camera.
  struct Case {
    const char* answer;
    bool found;
    LITE_BRAND brand;
    const char* model;
    LITE_PROTOCOL protocol;
  } const cases[] = {
      {"company_name=Linksys\r\nmodel_number=WVC2300\r\n", true, LITE_BRAND_LINKSYS, "WVC2300", LITE_PROTOCOL_TCP},
      {"company_name=LINKSYS\r\nmodel_number=CIVS-IPC-2500\r\n", true, LITE_BRAND_CISCO, "CIVS-IPC-2500",
       LITE_PROTOCOL_TCP},
      {"company_name=DDC\r\nmodel_number=ABC\r\n", true, LITE_BRAND_LEVELONE, "ABC", LITE_PROTOCOL_HTTP},
      {"company_name=ddc\r\nmodel_number=WCS1090\r\n", true, LITE_BRAND_LEVELONE, "WCS-1090", LITE_PROTOCOL_HTTP},
      {"company_name=Other\r\nhostname=FCS0010\r\n", true, LITE_BRAND_LEVELONE, "FCS-0010", LITE_PROTOCOL_HTTP},
      {"company_name=Other\r\nhostname=X\r\n", false, LITE_BRAND_NONE, "", LITE_PROTOCOL_NONE},
  };
  for (const Case& c : cases) {
    m_cam.Answer("/util/query.cgi", camkittest::HttpAnswer(200, "OK", c.answer));
    // Brand, model and protocol start blank, so what is checked below was filled in by the
    // recognition, and a failure must leave them blank.
    LITE_CONNECT_PARAM p = Record("", LITE_BRAND_NONE);
    p.Protocol = LITE_PROTOCOL_NONE;
    BOOL socketFailed = FALSE;
    EXPECT_EQ(c.found, SercommAutoDetectModule(&p, socketFailed) != FALSE) << c.answer;
    EXPECT_EQ(c.brand, p.Brand) << c.answer;
    EXPECT_STREQ(c.model, p.ModelName) << c.answer;
    EXPECT_EQ(c.protocol, p.Protocol) << c.answer;
  }

  // A Cisco camera tells its product after a login.
  m_cam.Answer("/util/query.cgi", camkittest::HttpAnswer(200, "OK", "company_name=Cisco\r\nmodel_number=X1\r\n"));
  m_cam.Answer("/System.xml", camkittest::HttpAnswer(200, "OK", "<r>sessionID: s42\r\n</r>"));
  m_cam.Answer("/DeviceBasicInfo.xml",
               camkittest::HttpAnswer(200, "OK", "<info><model>CIVS-IPC-2500W-K9</model></info>"));
  LITE_CONNECT_PARAM cisco = Record("", LITE_BRAND_NONE);
  // Both the & and the blank have to be escaped in the login request, as the & would otherwise end
  // the password and begin a new parameter.
  strcpy(cisco.Password, "a&b c");
  BOOL socketFailed = FALSE;
  ASSERT_TRUE(SercommAutoDetectModule(&cisco, socketFailed));
  // The name comes from the device information, not from the X1 of the first answer, and its
  // ending -K9 is dropped to give the listed model.
  EXPECT_STREQ("CIVS-IPC-2500W", cisco.ModelName);
  EXPECT_EQ(LITE_BRAND_CISCO, cisco.Brand);
  EXPECT_EQ("/System.xml?version=1.0&action=login&userName=admin&password=a%26b%20c", TargetsOf("/System.xml").at(0));
  // The session number is the one the login answered with, so the login has to come first.
  EXPECT_EQ("/DeviceBasicInfo.xml?version=1.0&sessionID=s42&action=get", TargetsOf("/DeviceBasicInfo.xml").at(0));

  m_cam.Stop();
  LITE_CONNECT_PARAM gone = Record("", LITE_BRAND_NONE);
  EXPECT_FALSE(SercommAutoDetectModule(&gone, socketFailed));
  // Tells a camera that cannot be reached from one that answers but is not recognised; the return
  // value is FALSE for both.
  EXPECT_TRUE(socketFailed);
}

}  // namespace
