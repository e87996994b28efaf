// The Panasonic lookups other subsystems call: the model groups of the
// video-settings page and the trimming of names found by camera search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Panasonic/PanasonicIPCamInfo.h"

namespace {

// Checks the model lookups, name trimming, page address and reply parsers from tables of cases,
// with no camera or connection. Record makes a zeroed connection record holding a model name and
// the Panasonic manufacturer, for the functions that take a record; the others get the bare name.
// Several tables put a full name beside a mere prefix of it, because some lookups accept a prefix
// and others want the exact entry. Where a call must leave its output alone on failure, the output
// is filled beforehand with a value that shows a change.
LITE_CONNECT_PARAM Record(const char* model) {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  snprintf(p.ModelName, sizeof(p.ModelName), "%s", model);
  p.Manufacturer = LITE_MANUFACTORER_PANASONIC;
  return p;
}

TEST(PanasonicInfoTest, ModelGroupsByExactName) {
  // The H.264 group lies inside the bit-rate group: no row has h264 set without bitRate.
  struct Case {
    const char* model;
    int bitRate;
    int h264;
  } const cases[] = {
      {"BB-HCM511", 1, 0},  {"BB-HCM515", 1, 0},  {"BB-HCM581", 1, 0}, {"BL-C111", 1, 0},
      {"BL-C121", 1, 0},    {"BB-HCM701", 1, 1},  {"BB-HCM705", 1, 1}, {"BB-HCM715", 1, 1},
      {"BB-HCM735", 1, 1},  {"BL-C210", 1, 1},    {"BL-C230", 1, 1},   {"BB-HCM100", 0, 0},
      {"BL-C20", 0, 0},     {"KX-HCM280A", 0, 0}, {"BL-C1", 0, 0},  // a prefix of BL-C111 is not the model
      {"bb-hcm701", 0, 0},                                          // case counts
      {"BB-HCM701 ", 0, 0},                                         // so does a blank
      {"BB-HCM5", 0, 0},    {"", 0, 0},
  };
  for (const Case& c : cases) {
    const LITE_CONNECT_PARAM p = Record(c.model);
    EXPECT_EQ(c.bitRate, PanasonicSupportBitRateModel(&p)) << c.model;
    EXPECT_EQ(c.h264, PanasonicSupportH264Model(&p)) << c.model;
  }
  EXPECT_EQ(0, PanasonicSupportBitRateModel(nullptr));
  EXPECT_EQ(0, PanasonicSupportH264Model(nullptr));
  // A name that fills its field without a terminator names nothing.
  LITE_CONNECT_PARAM full = Record("");
  memset(full.ModelName, 'B', sizeof(full.ModelName));
  EXPECT_EQ(0, PanasonicSupportBitRateModel(&full));
}

TEST(PanasonicInfoTest, NormalizeTrimsBlanksThenOneSuffix) {
  // The length limit is measured before blanks are cut: 29 characters and two blanks make 31 and
  // are trimmed, 30 and two blanks make 32 and stay whole. After the blanks one suffix goes, so
  // "KX-HCM280ACN" loses "CN" and keeps its "A". The "CN" rule needs more than two characters,
  // while a lone "A" is cut to nothing.
  struct Case {
    std::string given;
    std::string trimmed;
  } const cases[] = {
      {"BB-HCM511  ", "BB-HCM511"},
      {"BB-HCM531CN", "BB-HCM531"},
      {"KX-HCM280A", "KX-HCM280"},
      {"KX-HCM280ACN", "KX-HCM280A"},  // only one of the two rules
      {"BL-C111A ", "BL-C111"},
      {"BL-C111", "BL-C111"},
      {"CN", "CN"},  // not longer than 2
      {"XCN", "X"},
      {"A", ""},
      {"   ", ""},
      {"", ""},
      {std::string(30, 'x') + "A", std::string(30, 'x')},
      {std::string(31, 'x') + "A", std::string(31, 'x') + "A"},  // over 31: untouched
      {std::string(29, 'x') + "  ", std::string(29, 'x')},
      {std::string(30, 'x') + "  ", std::string(30, 'x') + "  "},
  };
  for (const Case& c : cases) {
    // Larger than the 32-byte field, so that the 32-character cases fit together with their
    // terminator.
    char name[64] = {};
    snprintf(name, sizeof(name), "%s", c.given.c_str());
    PanasonicNormalizeModelName(name);
    EXPECT_EQ(c.trimmed, name) << "'" << c.given << "'";
  }
  PanasonicNormalizeModelName(nullptr);
  // A 32-byte field full of characters is read no further than its end.
  char field[32];
  memset(field, 'A', sizeof(field));
  PanasonicNormalizeModelName(field);
  // The field has no terminator, so the string is built with an explicit length.
  EXPECT_EQ(std::string(32, 'A'), std::string(field, sizeof(field)));
}

TEST(PanasonicInfoTest, LookupsByPrefixAndExactName) {
  // One name is put to both kinds of lookup. protocol, protocols and io follow the prefix match,
  // index and brand the exact entry: "BB-HCM5" finds a row with 2 inputs and 1 output (21), yet
  // has index -1 and no brand. An io of 0 means a row was found that has neither inputs nor
  // outputs.
  struct Case {
    const char* name;
    LITE_PROTOCOL protocol;
    int protocols;
    int index;  // exact lookup
    int io;     // inputs * 10 + outputs of the prefix row, -1 none
    LITE_MANUFACTURER brand;
  } const cases[] = {
      // A prefix of BL-C111 passes the UDP group though it has no bit rate.
      {"BL-C1", LITE_PROTOCOL_UDP, IPCAM_SUPPORTED_PROTOCOL_UDP, 21, 0, LITE_MANUFACTORER_PANASONIC},
      {"BB-HCM5", LITE_PROTOCOL_UDP, IPCAM_SUPPORTED_PROTOCOL_UDP, -1, 21, LITE_MANUFACTORER_NONE},
      {"bb-hcm5", LITE_PROTOCOL_NONE, IPCAM_SUPPORTED_PROTOCOL_ERROR, -1, -1, LITE_MANUFACTORER_NONE},
      {"BB-HCM100", LITE_PROTOCOL_HTTP, IPCAM_SUPPORTED_PROTOCOL_HTTP, 0, 21, LITE_MANUFACTORER_PANASONIC},
      {"BL-C101", LITE_PROTOCOL_UDP, IPCAM_SUPPORTED_PROTOCOL_UDP, 28, 10, LITE_MANUFACTORER_PANASONIC},
      // The exact three: BL-C10 is a prefix of BL-C101 but not the entry.
      {"BL-C10", LITE_PROTOCOL_HTTP, IPCAM_SUPPORTED_PROTOCOL_HTTP, 20, 0, LITE_MANUFACTORER_PANASONIC},
      {"BL-C2", LITE_PROTOCOL_HTTP, IPCAM_SUPPORTED_PROTOCOL_HTTP, -1, 0, LITE_MANUFACTORER_NONE},
      {"KX-HCM280", LITE_PROTOCOL_HTTP, IPCAM_SUPPORTED_PROTOCOL_HTTP, -1, 11, LITE_MANUFACTORER_NONE},
      {"KX-HCM280A", LITE_PROTOCOL_HTTP, IPCAM_SUPPORTED_PROTOCOL_HTTP, 33, 11, LITE_MANUFACTORER_PANASONIC},
      {"BB-HCM701", LITE_PROTOCOL_UDP, IPCAM_SUPPORTED_PROTOCOL_UDP, 16, 10, LITE_MANUFACTORER_PANASONIC},
      {"", LITE_PROTOCOL_NONE, IPCAM_SUPPORTED_PROTOCOL_ERROR, -1, -1, LITE_MANUFACTORER_NONE},
      {"XYZ", LITE_PROTOCOL_NONE, IPCAM_SUPPORTED_PROTOCOL_ERROR, -1, -1, LITE_MANUFACTORER_NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.protocol, PanasonicGetDefaultProtocol(c.name)) << c.name;
    EXPECT_EQ(c.protocols, PanasonicSupportedProtocols(c.name)) << c.name;
    EXPECT_EQ(c.index, PanasonicGetModelIndex(c.name)) << c.name;
    EXPECT_EQ(c.brand, PanasonicCheckManufacturer(LITE_BRAND_PANASONIC, c.name)) << c.name;
    // Preset to -1 so that a lookup which reports success without filling both numbers fails the
    // sum below: for 2 inputs and 1 output it must be 2 * 10 + 1 = 21.
    int di = -1, dout = -1;
    EXPECT_EQ(c.io >= 0, PanasonicGetIOInfo(c.name, di, dout) != FALSE) << c.name;
    if (c.io >= 0) {
      EXPECT_EQ(c.io, di * 10 + dout) << c.name;
    }
    // The camera count follows the prefix match too: 1 where a row is found, -1 where none is.
    EXPECT_EQ(c.io >= 0 ? 1 : -1, PanasonicGetCamNumInfo(c.name)) << c.name;
  }
  // The brand counts as well as the name: BB-HCM100 is an exact entry, but under another brand it
  // yields no manufacturer.
  EXPECT_EQ(LITE_MANUFACTORER_NONE, PanasonicCheckManufacturer(LITE_BRAND_SONY, "BB-HCM100"));
  const LITE_CONNECT_PARAM shortName = Record("BL-C1");
  EXPECT_EQ(0, PanasonicSupportBitRateModel(&shortName));
  // A 31-character name fails the prefix lookups, yet the exact lookup reads it.
  const std::string longName(31, 'B');
  EXPECT_EQ(LITE_PROTOCOL_NONE, PanasonicGetDefaultProtocol(longName.c_str()));
  EXPECT_EQ(-1, PanasonicGetModelIndex(longName.c_str()));
  EXPECT_EQ(-1, PanasonicGetModelIndex(nullptr));

  int count = 0;
  const LITE_MODEL_PARAM* rows = PanasonicGetModelParam(LITE_BRAND_NONE, &count);
  // Fatal on purpose, because rows[33] below is the last valid row only if there are 34.
  ASSERT_EQ(34, count);
  EXPECT_STREQ("KX-HCM280A", rows[33].Name);
  EXPECT_EQ(LITE_BRAND_PANASONIC, rows[0].Brand);
  EXPECT_EQ(0, rows[0].DINum);
  // The row's type equals its position, which is what lets the pmt_ names below serve as indexes
  // into the table.
  EXPECT_EQ(33, sm_PanasonicModelParam[33].type);
  EXPECT_EQ(351u, sm_PanasonicModelParam[pmt_BB_HCM715].PTZCaps);
  // Both sides are cast to DWORD so that the comparison is made in one integer type.
  EXPECT_EQ(static_cast<DWORD>(qvACodecPCM), static_cast<DWORD>(sm_PanasonicModelParam[pmt_BL_C101].AudioCodec));
}

TEST(PanasonicInfoTest, WebPageAndSubStreams) {
  // The port is written into the address only for 8080 here; 80, 0 and -1 all give the address
  // without one.
  struct Case {
    long port;
    const char* url;
  } const cases[] = {{80, "http://10.0.0.5/CgiStart?page=Setup"},
                     {0, "http://10.0.0.5/CgiStart?page=Setup"},
                     {-1, "http://10.0.0.5/CgiStart?page=Setup"},
                     {8080, "http://10.0.0.5:8080/CgiStart?page=Setup"}};
  for (const Case& c : cases) {
    // "BB-HCM5" has no exact entry, so this also shows that the page address does not depend on a
    // known model.
    LITE_CONNECT_PARAM p = Record("BB-HCM5");
    p.Brand = LITE_BRAND_PANASONIC;
    strcpy(p.HostIP, "10.0.0.5");
    p.Port = c.port;
    QvString url;
    ASSERT_TRUE(PanasonicGetWebInterfaceUrl(&p, url, nullptr)) << c.port;
    EXPECT_EQ(c.url, url) << c.port;
  }
  LITE_CONNECT_PARAM other = Record("BB-HCM100");
  // Record has set the Panasonic manufacturer, so the refusal below comes from Brand alone. The
  // url must then keep its old text.
  other.Brand = LITE_BRAND_SONY;
  QvString url("kept");
  EXPECT_FALSE(PanasonicGetWebInterfaceUrl(&other, url, nullptr));
  EXPECT_EQ("kept", url);
  // The record still carries the other brand, yet dual streaming is reported: this lookup goes by
  // the exact model name, as the refused prefix "BB-HCM5" below confirms.
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_CAMERA, PanasonicIsSupportDualStreaming(&other));
  LITE_CONNECT_PARAM prefix = Record("BB-HCM5");
  EXPECT_EQ(kDUAL_STREAM_SUPPORT_NONE, PanasonicIsSupportDualStreaming(&prefix));
  SUB_STREAM_PARAM sub;
  // sub is not initialised, so the test has to stop here if the call fails, before the fields are
  // read.
  ASSERT_TRUE(PanasonicGetSubStreamParam(&other, &sub));
  EXPECT_STREQ("4", sub.sFrameRateRangeLow);
  EXPECT_STREQ("CIF", sub.sResolutionRangeLow);
  EXPECT_STREQ("2", sub.sFrameRateRangeMin);
  EXPECT_STREQ("QCIF", sub.sResolutionRangeMin);
}

TEST(PanasonicInfoTest, ReplyParsers) {
  // size includes the terminator: "1F0001000" has 9 characters and fits in 10, one more digit does
  // not. A refusal leaves the buffer at "old", whereas an empty value counts as found and clears
  // it.
  struct Case {
    const char* reply;
    const char* key;
    unsigned size;
    bool found;
    const char* value;
  } const texts[] = {
      {"ModelName=BB-HCM701\r\nFunction=1F0001000\r\n", "Function", 10, true, "1F0001000"},
      {"Function=1F00010000\r\n", "Function", 10, false, "old"},  // one too long
      {"Data : \"lobby\"\r\n", "Data", 32, true, " "},            // the quote ends the value
      {"Data=\r\n", "Data", 32, true, ""},
      {"Data 1", "Data", 32, false, "old"},
      {"PresetData=x\r\n", "Data", 32, true, "x"},  // a longer word ends with the key
      {"Data=a b\r\n", "Data", 32, true, "a b"},
      {"", "Data", 32, false, "old"},
  };
  for (const Case& c : texts) {
    char value[64] = "old";
    // The size passed is the case's own limit, not that of the array. The array is larger than
    // each limit in the table, so the bound can be tested with room to spare.
    EXPECT_EQ(c.found, PanasonicGetOptionsAsString(c.reply, c.key, value, c.size) != FALSE) << c.reply;
    EXPECT_STREQ(c.value, value) << c.reply;
  }
  // The number has to stand on the key's own line: a line break before or after the separator
  // refuses the reply. Reading stops at the first character that is no digit, as in "1;rest", and
  // a minus sign is accepted.
  struct Number {
    const char* reply;
    bool found;
    int value;
  } const numbers[] = {
      {"Data=1;rest", true, 1}, {"Data =\r\n 7", false, 0}, {"Data\r\n: 3 4", false, 0}, {"Data=-2", true, -2},
      {"Data 1", false, 0},     {"Data=x", false, 0},       {"XData=5", true, 5},
  };
  for (const Number& n : numbers) {
    int value = 0;
    EXPECT_EQ(n.found, PanasonicGetOptionsAsInt1(n.reply, "Data", value) != FALSE) << n.reply;
    EXPECT_EQ(n.value, value) << n.reply;
  }
  DWORD port = 554;
  EXPECT_TRUE(PanasonicGetOptionsAsDWORD("RTSPPortNo=8554\r\n", "RTSPPortNo", port));
  EXPECT_EQ(8554u, port);
  // A refused reply must not disturb the caller's number, so the 8554 read before is still there
  // afterwards. A caller can therefore preset a default and ignore a failure.
  EXPECT_FALSE(PanasonicGetOptionsAsDWORD("RTSPPortNo=\"9\"", "RTSPPortNo", port));  // no quotes skipped
  EXPECT_EQ(8554u, port);
}

}  // namespace
