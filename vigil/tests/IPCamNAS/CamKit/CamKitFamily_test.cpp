// The kit's pieces for the dormant families: option parsers built from a
// rule, the preset-name store, MPEG-4 frame typing, protocol bits and web
// page formats, and the test registration of a family.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/FamilyRegistration.h"

namespace {

// Rules as families write them: '=' lines; '=' lines whose integers end at
// ';'; ':' lines keeping what follows the colon; a key passed with its '='.
const CamOptionRule kEqualsLine{};
// The second member lists what may stand between key and separator, the fourth what is dropped
// ahead of the value and the last what ends it, so "Sensitivity= 12;" reads as 12.
const CamOptionRule kEqualsBlank{false, " \r\n", '=', " ", "\r\n;"};
const CamOptionRule kColon{false, " \r\n", ':', "", "\r\n"};
// With the first member true the key may bring its own separator: "res=" finds 640x480, while
// plain "res" in "res 640" still fails because no '=' is there.
const CamOptionRule kKeyWithEquals{true, " \r\n", '=', "", "\r\n"};
// Nothing may stand between key and separator here, so "ImageCodec =jpeg" is not found, and '&'
// alone ends a value.
const CamOptionRule kAmpersand{false, "", '=', "", "&"};

TEST(CamOptionRule, Strings) {
  struct Case {
    const char* text;
    const char* key;
    const CamOptionRule* rule;
    // The size counts the terminator: 10 takes "012345678" but refuses "0123456789". It must not
    // exceed the 32 bytes of out below.
    int size;
    BOOL ok;
    const char* value;
  } cases[] = {
      {"Image.I00.G00.Stream.Format=h264\r\n", "Stream.Format", &kEqualsLine, 32, TRUE, "h264"},
      {"root.Brand.ProdNbr = 212 PTZ\n", "Brand.ProdNbr", &kEqualsLine, 32, TRUE, " 212 PTZ"},
      {"Brand.ProdNbr\r\n=P1344", "Brand.ProdNbr", &kEqualsLine, 32, TRUE, "P1344"},  // end of text ends it
      {"Brand.ProdNbrX=P1344\n", "Brand.ProdNbr", &kEqualsLine, 32, FALSE, "untouched"},
      {"Model: SNC-CH220\r\n", "Model", &kColon, 32, TRUE, " SNC-CH220"},
      {"Model=SNC\r\n", "Model", &kColon, 32, FALSE, "untouched"},
      {"res=640x480\r\n", "res=", &kKeyWithEquals, 32, TRUE, "640x480"},
      {"res 640\r\n", "res", &kKeyWithEquals, 32, FALSE, "untouched"},
      {"a=1&ImageCodec=jpeg&b=2", "ImageCodec", &kAmpersand, 32, TRUE, "jpeg"},
      {"a=1&ImageCodec =jpeg", "ImageCodec", &kAmpersand, 32, FALSE, "untouched"},
      {"key=\r\n", "key", &kEqualsLine, 32, TRUE, ""},
      // A value that does not fit fails as a missing key does: nothing cut.
      {"key=0123456789\r\n", "key", &kEqualsLine, 10, FALSE, "untouched"},
      {"key=012345678\r\n", "key", &kEqualsLine, 10, TRUE, "012345678"},
      {"other=1", "key", &kEqualsLine, 32, FALSE, "untouched"},
      {"key=1", "", &kEqualsLine, 32, FALSE, "untouched"},
  };
  for (const Case& c : cases) {
    // Filled anew for each case, so a failed read, which must write nothing, can be told from
    // "key=", which succeeds with an empty value.
    char out[32] = "untouched";
    EXPECT_EQ(CamOptionString(c.text, c.key, out, c.size, *c.rule), c.ok) << c.text;
    EXPECT_STREQ(out, c.value) << c.text;
  }
}

TEST(CamOptionRule, Integers) {
  // 127 zeros and a 7 have the value 7, which fits an int, so it is the length of 128 characters
  // that is refused. The text one zero shorter reads as 7.
  const std::string longDigits = "n=" + std::string(127, '0') + "7";
  const std::string justFits = "n=" + std::string(126, '0') + "7";
  struct Case {
    std::string text;
    const char* key;
    const CamOptionRule* rule;
    BOOL ok;
    int value;
  } cases[] = {
      {"Motion.M0.Sensitivity= 12;\r\n", "Sensitivity", &kEqualsBlank, TRUE, 12},
      // The first occurrence decides: "n" inside "Motion" lacks its '='.
      {"Motion.M0.Sensitivity= 12;\r\n", "n", &kEqualsBlank, FALSE, 99},
      {"n=-40 fps\r\n", "n", &kEqualsLine, TRUE, -40},
      {"n=abc\r\n", "n", &kEqualsLine, FALSE, 99},
      {"n=2147483648\r\n", "n", &kEqualsLine, FALSE, 99},  // past int: refused, not wrapped
      {longDigits, "n", &kEqualsLine, FALSE, 99},          // 128 characters do not fit the number text
      {justFits, "n", &kEqualsLine, TRUE, 7},
  };
  for (const Case& c : cases) {
    // No case that succeeds expects 99, so finding it afterwards shows that a refused number left
    // the caller's variable alone.
    int value = 99;
    EXPECT_EQ(CamOptionInt(c.text.c_str(), c.key, value, *c.rule), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// gtest builds a new fixture for each test, so names starts zeroed. EdgeCases also expects no
// preset file at its start, so a root must not carry one over from another test.
class CamPresetStoreTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot root;
  // 16 bounds the numbers a save stores and 32 the slots a load fills. Number 15 is therefore the
  // last one saved, yet a PresetNum20 already in the file still loads.
  const CamPresetFile file{"KitPresetName.ini", 16, 32};
  // One row for each of the 32 loadable numbers; 64 bytes hold the 63 characters a name is cut to
  // and its terminator.
  char names[32][64] = {};
  std::string Text() { return vigiltest::ReadFile(root.Path("/etc/nvr/KitPresetName.ini")); }
};

TEST_F(CamPresetStoreTest, SavedNamesLoadIntoTheirSlots) {
  ASSERT_TRUE(CamSavePresetName(file, 0, 3, "Gate"));
  ASSERT_TRUE(CamSavePresetName(file, 2, 15, "Dock"));
  // Channel ids count from 0 but sections from 1, so id 0 is written under Camera01. Preset
  // numbers are not shifted: 3 stays PresetNum3.
  EXPECT_NE(Text().find("[Camera01]"), std::string::npos);
  EXPECT_NE(Text().find("PresetNum3=Gate"), std::string::npos);
  ASSERT_TRUE(CamLoadPresetNames(file, 0, names));
  EXPECT_STREQ(names[3], "Gate");
  for (int n = 0; n < 32; ++n) {
    if (n != 3) {
      EXPECT_STREQ(names[n], "") << n;
    }
  }
  // names is not cleared between the loads, so slot 15, still empty after the first one, is what
  // shows that channel 2's name arrived.
  ASSERT_TRUE(CamLoadPresetNames(file, 2, names));
  EXPECT_STREQ(names[15], "Dock");
}

TEST_F(CamPresetStoreTest, EdgeCases) {
  // Missing file: FALSE, slots untouched.
  strcpy(names[1], "kept");
  EXPECT_FALSE(CamLoadPresetNames(file, 0, names));
  EXPECT_STREQ(names[1], "kept");

  // Numbers outside the save range (negative, past it, up to 255) store
  // nothing but succeed.
  ASSERT_TRUE(CamSavePresetName(file, 0, 0, "first"));
  // The whole text is compared, so a number out of range may not leave even an empty key or a new
  // section behind.
  const std::string before = Text();
  for (int number : {-1, 16, 31, 255}) EXPECT_TRUE(CamSavePresetName(file, 0, number, "x")) << number;
  EXPECT_EQ(Text(), before);

  // A cleared preset stores an empty value, which never clears a slot.
  ASSERT_TRUE(CamSavePresetName(file, 0, 1, ""));
  ASSERT_TRUE(CamSavePresetName(file, 0, 2, nullptr));
  // Slots 1 and 2 both hold text before the load, so there is something an empty value could
  // wrongly clear. A caller that wants cleared presets to show as empty must blank the slots
  // itself.
  strcpy(names[2], "also kept");
  ASSERT_TRUE(CamLoadPresetNames(file, 0, names));
  EXPECT_STREQ(names[0], "first");
  EXPECT_STREQ(names[1], "kept");
  EXPECT_STREQ(names[2], "also kept");

  // Long names are cut to 63 characters; CR and LF never reach the file, so
  // a name cannot add a line of its own.
  ASSERT_TRUE(CamSavePresetName(file, 0, 4, std::string(100, 'n').c_str()));
  // With CR and LF dropped, the two lines join into one value, "aPresetNum6=b&c". Slot 6 staying
  // empty proves that no second key was written, and the '=' inside the value survives the load.
  ASSERT_TRUE(CamSavePresetName(file, 0, 5, "a\r\nPresetNum6=b&c"));
  ASSERT_TRUE(CamLoadPresetNames(file, 0, names));
  EXPECT_EQ(std::string(names[4]), std::string(63, 'n'));
  EXPECT_STREQ(names[5], "aPresetNum6=b&c");
  EXPECT_STREQ(names[6], "");

  // A stored value longer than a slot (written by hand) loads cut to 63.
  vigiltest::WriteFile(root.Path("/etc/nvr/KitPresetName.ini"),
                       "[Camera01]\nPresetNum20=" + std::string(100, 'v') + "\n");
  // The file was replaced by hand, which is the only way to get number 20 into it, as a save
  // stores nothing from 16 up.
  ASSERT_TRUE(CamLoadPresetNames(file, 0, names));
  EXPECT_EQ(std::string(names[20]), std::string(63, 'v'));
}

// Four channels write two names each into one file. A save that read and rewrote the file without
// excluding the other channels could drop a section another thread had just added.
TEST_F(CamPresetStoreTest, ChannelsSavingAtOnceAreAllKept) {
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) {
    // id is captured by value because the loop changes it while the threads run; the fixture
    // behind this outlives them, as they are joined below.
    threads.emplace_back([this, id] {
      for (int n = 0; n < 2; ++n) EXPECT_TRUE(CamSavePresetName(file, id, n, ("ch" + std::to_string(id)).c_str()));
    });
  }
  for (std::thread& t : threads) t.join();
  for (int id = 0; id < 4; ++id) {
    // Fresh slots for each channel: a name left from the previous one would otherwise stay in
    // place and hide a lost save.
    char slots[32][64] = {};
    ASSERT_TRUE(CamLoadPresetNames(file, id, slots));
    for (int n = 0; n < 2; ++n) EXPECT_EQ(std::string(slots[n]), "ch" + std::to_string(id)) << id << " " << n;
  }
}

TEST(CamPacketTyping, Mpeg4Rules) {
  const BYTE vol[] = {0, 0, 1, 0xB0, 0x01};
  const BYTE gop[] = {0, 0, 1, 0xB3, 0x01};
  const BYTE intra[] = {0, 0, 1, 0xB6, 0x10};
  // Differs from intra only in the byte after the code: the top two bits are 00 in 0x10 and 01 in
  // 0x50, where MPEG-4 keeps the picture type. A rule that looks at B6 therefore needs a fifth
  // byte.
  const BYTE inter[] = {0, 0, 1, 0xB6, 0x50};
  const BYTE object[] = {0, 0, 1, 0x00, 0x01};
  // Holds 0xB0, but not after the bytes 0, 0, 1, so no rule may take it for a header.
  const BYTE noCode[] = {0, 1, 0, 0xB0, 0x00};
  struct Case {
    const BYTE* data;
    int length;
    // The answers expected under the three rules, in the order the loop below asks for them.
    PacketType headers, intraB6, objectStart;
  } cases[] = {
      {vol, 5, kPACKET_TYPE_I, kPACKET_TYPE_I, kPACKET_TYPE_I},
      {gop, 5, kPACKET_TYPE_I, kPACKET_TYPE_I, kPACKET_TYPE_I},
      {intra, 5, kPACKET_TYPE_P, kPACKET_TYPE_I, kPACKET_TYPE_P},
      {inter, 5, kPACKET_TYPE_P, kPACKET_TYPE_P, kPACKET_TYPE_P},
      {intra, 4, kPACKET_TYPE_P, kPACKET_TYPE_P, kPACKET_TYPE_P},  // no byte after the code
      {object, 5, kPACKET_TYPE_P, kPACKET_TYPE_P, kPACKET_TYPE_I},
      {noCode, 5, kPACKET_TYPE_P, kPACKET_TYPE_P, kPACKET_TYPE_P},
      {vol, 3, kPACKET_TYPE_P, kPACKET_TYPE_P, kPACKET_TYPE_P},
  };
  for (const Case& c : cases) {
    // The rows have no name to print, so the index comes from the element's address; c must stay a
    // reference for that to work.
    const int i = static_cast<int>(&c - cases);
    EXPECT_EQ(CamMpeg4FrameType(c.data, c.length, CAM_MPEG4_HEADERS), c.headers) << i;
    EXPECT_EQ(CamMpeg4FrameType(c.data, c.length, CAM_MPEG4_HEADERS_OR_INTRA_B6), c.intraB6) << i;
    EXPECT_EQ(CamMpeg4FrameType(c.data, c.length, CAM_MPEG4_HEADERS_OR_OBJECT), c.objectStart) << i;
  }
  const BYTE idr[] = {0, 0, 0, 1, 0x65, 0x88};
  EXPECT_EQ(CamVideoFrameType(COMPRESS_MJPEG, nullptr, 0, CAM_MPEG4_HEADERS), kPACKET_TYPE_I);
  EXPECT_EQ(CamVideoFrameType(COMPRESS_MPEG4, inter, 5, CAM_MPEG4_HEADERS), kPACKET_TYPE_P);
  EXPECT_EQ(CamVideoFrameType(COMPRESS_H264, idr, 6, CAM_MPEG4_HEADERS), kPACKET_TYPE_I);
  EXPECT_EQ(CamVideoFrameType(COMPRESS_MXPEG, vol, 5, CAM_MPEG4_HEADERS), kPACKET_TYPE_NONE);
}

const LITE_MODEL_PARAM kRows[] = {
    CamModelRow("AB-100", 1, 0, 0, "MJPEG", "N/A", qvACodecNone, FALSE, 640, 480, FALSE, 0),
    CamModelRow("AB-200", 4, 2, 1, "MJPEG", "N/A", qvACodecNone, TRUE, 704, 576, FALSE, 0),
};
const CamModelRows<LITE_MODEL_PARAM> kTable{kRows, 2};
BOOL OnlyTcpAndUdp(LITE_PROTOCOL p, const char*) { return p == LITE_PROTOCOL_TCP || p == LITE_PROTOCOL_UDP; }

TEST(CamModelTable, ProtocolBitsAndPageFormats) {
  // "AB-2" is only the beginning of "AB-200" and still finds its row. The result 3 has two bits
  // set, as many as the protocols the callback accepts.
  EXPECT_EQ(kTable.Protocols("AB-2", OnlyTcpAndUdp), 3);
  EXPECT_EQ(kTable.Protocols("AB-3", OnlyTcpAndUdp), IPCAM_SUPPORTED_PROTOCOL_ERROR);
  // An empty name begins every row's name, so it has to be refused explicitly rather than match
  // the first row.
  EXPECT_EQ(kTable.Protocols("", OnlyTcpAndUdp), IPCAM_SUPPORTED_PROTOCOL_ERROR);

  LITE_CONNECT_PARAM p{};
  strcpy(p.HostIP, "10.1.2.3");
  QvString url("old");
  // Port 80 and ports that are zero or negative all select the format without a port.
  for (long port : {80L, 0L, -5L}) {
    p.Port = port;
    ASSERT_TRUE(CamWebInterfaceUrl(p, url, "http://%s/operator/basic.shtml", "http://%s:%ld/operator/basic.shtml"));
    EXPECT_STREQ(url.c_str(), "http://10.1.2.3/operator/basic.shtml") << port;
  }
  p.Port = 8080;
  ASSERT_TRUE(CamWebInterfaceUrl(p, url, "http://%s/operator/basic.shtml", "http://%s:%ld/operator/basic.shtml"));
  EXPECT_STREQ(url.c_str(), "http://10.1.2.3:8080/operator/basic.shtml");
}

BOOL NoCamera(LITE_CONNECT_PARAM*, BOOL&) { return FALSE; }
// Brand and model must both fit: a Sony brand with a name outside kTable gets no manufacturer.
LITE_MANUFACTURER KitCheck(LITE_BRAND brand, const char* model) {
  return brand == LITE_BRAND_SONY && kTable.Exact(model) >= 0 ? LITE_MANUFACTORER_SONY : LITE_MANUFACTORER_NONE;
}

TEST(CamFamilyRegistration, AddsRowsAndBrandsOnlyForItsLifetime) {
  IPCamInfoItem row{};
  row.enabled = TRUE;
  row.manufactor = LITE_MANUFACTORER_SONY;
  row.autoDetectFunc = NoCamera;
  row.checkManufacturerFunc = KitCheck;
  // The state before registering is checked first, so the answers inside the block can only come
  // from the registration.
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_SONY, "AB-100"), LITE_MANUFACTORER_NONE);
  EXPECT_STREQ(IPCamGetBrandName(LITE_BRAND_SONY), "None");
  {
    // The inner block sets the lifetime: the rows and brands go when use is destroyed at its
    // closing brace, and the checks after it rely on that.
    camkittest::CFamilyRegistration use(row, nullptr, {LITE_BRAND_SONY});
    EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_SONY, "AB-100"), LITE_MANUFACTORER_SONY);
    EXPECT_STREQ(IPCamGetBrandName(LITE_BRAND_SONY), "Sony");
    // The lookup by name ignores case, as the name is stored as "Sony".
    EXPECT_EQ(IPCamGetBrand("sony"), LITE_BRAND_SONY);
    EXPECT_STREQ(IPCamGetBrandName(LITE_BRAND_TOLMO), "Tolmo");  // shipped brands stay
  }
  EXPECT_EQ(IPCamCheckManufacturer(LITE_BRAND_SONY, "AB-100"), LITE_MANUFACTORER_NONE);
  // Asked with the exact spelling, so NONE means the brand is gone and not that the case differed.
  EXPECT_EQ(IPCamGetBrand("Sony"), LITE_BRAND_NONE);
}

}  // namespace
