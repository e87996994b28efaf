// The camera list from the texts of a login reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Replon/app/CameraList.h"

using namespace replon;

namespace {

struct Cam {
  int channel, id;
  std::string name;
};

// Keeps the three fields the rows compare and checks the reserved field of each record here, so no
// row has to carry it.
std::vector<Cam> Of(const std::vector<CameraRecord>& list) {
  std::vector<Cam> out;
  for (const CameraRecord& r : list) {
    EXPECT_EQ(r.reserved, 0);
    out.push_back({r.channel, r.cameraId, r.name});
  }
  return out;
}

bool operator==(const Cam& a, const Cam& b) { return a.channel == b.channel && a.id == b.id && a.name == b.name; }
void PrintTo(const Cam& c, std::ostream* os) { *os << "{" << c.channel << "," << c.id << ",\"" << c.name << "\"}"; }

TEST(SetCameraList, TokensGoToRecordsInOrder) {
  const struct {
    const char *numbers, *names, *ids;
    std::vector<Cam> cams;
  } rows[] = {
      {"1,2,3", "Door,:::,Yard", "10001,10002", {{1, 10001, "Door"}, {2, 10002, ""}, {3, 0, "Yard"}}},
      {"1,2,3", "A,,B", "", {{1, 0, "A"}, {2, 0, "B"}, {3, 0, ""}}},
      {",5,,6,", "x,y,z,extra", "7,8,9", {{5, 7, "x"}, {6, 8, "y"}}},
      {"", "Door", "1", {}},
      {"abc,9", "::::,:::", "", {{0, 0, "::::"}, {9, 0, ""}}},
  };
  // The numbers text decides how many records there are. Empty tokens are skipped, so in "A,,B"
  // the name B goes to camera 2 and camera 3 has none, while ":::" holds its place as an empty
  // name. Missing ids become 0, surplus names are dropped, and "abc" reads as channel 0.
  for (const auto& r : rows) {
    std::vector<CameraRecord> list(3);  // whatever was there goes
    SetCameraList(list, r.numbers, r.names, "model text ignored", r.ids);
    EXPECT_EQ(Of(list), r.cams) << r.numbers << " / " << r.names << " / " << r.ids;
  }
}

TEST(SetCameraList, NoMoreThanSixtyFourCameras) {
  std::string numbers, names, ids;
  for (int i = 1; i <= 200; ++i) {
    numbers += std::to_string(i) + ",";
    names += "cam" + std::to_string(i) + ",";
    ids += std::to_string(10000 + i) + ",";
  }
  std::vector<CameraRecord> list;
  SetCameraList(list, numbers, names, "", ids);
  // The 200 tokens are cut to the first 64, so the last record pairs channel 64 with cam64 and
  // 10064.
  ASSERT_EQ(list.size(), kMaxCameraRecords);
  EXPECT_EQ(list.back().channel, 64);
  EXPECT_EQ(list.back().name, "cam64");
  EXPECT_EQ(list.back().cameraId, 10064);
}

}  // namespace
