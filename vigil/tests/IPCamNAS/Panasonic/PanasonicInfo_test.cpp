// The Panasonic lookups other subsystems call: the model groups of the
// video-settings page and the trimming of names found by camera search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/Panasonic/PanasonicIPCamInfo.h"

namespace {

LITE_CONNECT_PARAM Record(const char* model) {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  snprintf(p.ModelName, sizeof(p.ModelName), "%s", model);
  p.Manufacturer = LITE_MANUFACTORER_PANASONIC;
  return p;
}

TEST(PanasonicInfoTest, ModelGroupsByExactName) {
  struct Case {
    const char* model;
    int bitRate;
    int h264;
  } const cases[] = {
      {"BB-HCM511", 1, 0}, {"BB-HCM515", 1, 0}, {"BB-HCM581", 1, 0}, {"BL-C111", 1, 0},  {"BL-C121", 1, 0},
      {"BB-HCM701", 1, 1}, {"BB-HCM705", 1, 1}, {"BB-HCM715", 1, 1}, {"BB-HCM735", 1, 1}, {"BL-C210", 1, 1},
      {"BL-C230", 1, 1},   {"BB-HCM100", 0, 0}, {"BL-C20", 0, 0},    {"KX-HCM280A", 0, 0},
      {"BL-C1", 0, 0},        // a prefix of BL-C111 is not the model
      {"bb-hcm701", 0, 0},    // case counts
      {"BB-HCM701 ", 0, 0},   // so does a blank
      {"BB-HCM5", 0, 0},      {"", 0, 0},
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
  EXPECT_EQ(std::string(32, 'A'), std::string(field, sizeof(field)));
}

}  // namespace
