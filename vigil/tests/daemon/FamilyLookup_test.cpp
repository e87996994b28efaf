// The registry's lookup of a family by id, and the daemon's lookup rows as
// the web commands and the camera search reach them.
#include "core/IPCamFamilyLookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "daemon/IPCamInfoFamily.h"

namespace {

// Each test may install its own rows; the shipped ones come back after it.
class FamilyLookup : public ::testing::Test {
 protected:
  void TearDown() override { IPCamInstallFamilyExtras(sm_family_extras_list, sm_family_extras_count); }
};

LITE_CONNECT_PARAM ModelRecord(LITE_MANUFACTURER family, const char* model) {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  p.Manufacturer = family;
  strcpy(p.ModelName, model);
  return p;
}

TEST_F(FamilyLookup, FindsTheFirstRowOfTheFamily) {
  IPCamFamilyExtras acti, vivo, vivoAgain;
  memset(&acti, 0, sizeof(acti));
  memset(&vivo, 0, sizeof(vivo));
  memset(&vivoAgain, 0, sizeof(vivoAgain));
  acti.manufactor = LITE_MANUFACTORER_ACTi;
  vivo.manufactor = vivoAgain.manufactor = LITE_MANUFACTORER_VIVOTEK;
  const IPCamFamilyExtras* const rows[] = {&acti, nullptr, &vivo, &vivoAgain};
  IPCamInstallFamilyExtras(rows, 4);
  const struct {
    LITE_MANUFACTURER family;
    const IPCamFamilyExtras* row;
  } cases[] = {
      {LITE_MANUFACTORER_ACTi, &acti},
      {LITE_MANUFACTORER_VIVOTEK, &vivo},  // the first of two, past an empty slot
      {LITE_MANUFACTORER_PANASONIC, nullptr},
      {LITE_MANUFACTORER_NONE, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(IPCamFindFamily(c.family), c.row) << c.family;

  IPCamInstallFamilyExtras(nullptr, 4);  // a count without rows is no family
  EXPECT_EQ(IPCamFindFamily(LITE_MANUFACTORER_ACTi), nullptr);
}

TEST_F(FamilyLookup, ShippedRowsAnswerWithTheirFamily) {
  // The model-name forms the camera search asks for.
  const struct {
    LITE_MANUFACTURER family;
    const char* reported;
    const char* form;
  } names[] = {
      {LITE_MANUFACTORER_PANASONIC, "BB-HCM701A", "BB-HCM701"},
      {LITE_MANUFACTORER_PANASONIC, "BL-C111CN", "BL-C111"},
      {LITE_MANUFACTORER_PIXORD, "P600E", "P600"},
  };
  for (const auto& c : names) {
    const IPCamFamilyExtras* row = IPCamFindFamily(c.family);
    ASSERT_NE(row, nullptr) << c.family;
    ASSERT_NE(row->normalizeModelName, nullptr) << c.family;
    char name[LITE_MODEL_NAME_SIZE];
    strcpy(name, c.reported);
    row->normalizeModelName(name);
    EXPECT_STREQ(name, c.form) << c.reported;
  }

  // The encoder generations the video settings page asks for.
  const struct {
    LITE_MANUFACTURER family;
    const char* model;
    bool newer;
  } models[] = {
      {LITE_MANUFACTORER_VIVOTEK, "IP8161", true},
      {LITE_MANUFACTORER_VIVOTEK, "IP7137", false},
      {LITE_MANUFACTORER_ORVEL2, "TC-999", true},
      {LITE_MANUFACTORER_ORVEL2, "TC-116", false},
  };
  for (const auto& c : models) {
    const IPCamFamilyExtras* row = IPCamFindFamily(c.family);
    ASSERT_NE(row, nullptr) << c.family;
    ASSERT_NE(row->isNewEncoderModel, nullptr) << c.family;
    LITE_CONNECT_PARAM p = ModelRecord(c.family, c.model);
    EXPECT_EQ(row->isNewEncoderModel(&p) != FALSE, c.newer) << c.model;
  }

  // A shipped family with nothing of its own to ask has no row.
  EXPECT_EQ(IPCamFindFamily(LITE_MANUFACTORER_HUNT), nullptr);
  const IPCamFamilyExtras* acti = IPCamFindFamily(LITE_MANUFACTORER_ACTi);
  ASSERT_NE(acti, nullptr);
  EXPECT_TRUE(acti->loadPtzLine != nullptr && acti->savePtzLine != nullptr && acti->reboot != nullptr);
  const IPCamFamilyExtras* arecont = IPCamFindFamily(LITE_MANUFACTORER_ARECONT);
  ASSERT_NE(arecont, nullptr);
  EXPECT_NE(arecont->readRegister, nullptr);
}

}  // namespace
