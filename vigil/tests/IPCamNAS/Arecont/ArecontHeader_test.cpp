#include "IPCamNAS/Arecont/ArecontHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/TestRoot.h"

namespace {

std::vector<uint8_t> Bytes(const uint8_t* p, int n) { return std::vector<uint8_t>(p, p + n); }

TEST(ArecontHeader, ParameterSetsAndDelimiters) {
  uint8_t data[30];
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x20, 0xE9, 0x00, 0xC8,
                                  0x04, 0xBC, 0x80, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80}),
            Bytes(data, create_sps_pps(1600, 1200, 0, data, sizeof(data))));
  const int n = create_sps_pps(640, 480, 0, data, sizeof(data));
  ASSERT_EQ(19, n);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80}), Bytes(data + 12, 7));
  // Without deblocking control the flag bit moves the PPS's last bits.
  EXPECT_NE(0x3C, (create_sps_pps(640, 480, 1, data, sizeof(data)), data[17]));
  EXPECT_EQ(5, create_unit_delimiter(0, data, sizeof(data)));
  EXPECT_EQ((std::vector<uint8_t>(unit_del, unit_del + 5)), Bytes(data, 5));
  EXPECT_EQ(5, create_unit_delimiter(1, data, sizeof(data)));
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x01, 0x09, 0x30}), Bytes(data, 5));
}

TEST(ArecontHeader, BitWriterStopsShortOfTheEnd) {
  uint8_t data[12] = {};
  EXPECT_LE(create_sps_pps(1600, 1200, 0, data, 8), 8);
  bs_t s;
  uint8_t small[6] = {};
  bs_init(&s, small, 6);
  bs_write(&s, 16, 0xFFFF);  // p = 2 = end - 4: the next write is dropped
  bs_write(&s, 8, 0xFF);
  EXPECT_EQ(2, s.p - s.p_start);
  uint8_t ue[4] = {};
  bs_init(&s, ue, 4 + 4);
  bs_write_ue(&s, 3);   // 00100
  bs_write_se(&s, -1);  // code 2: 011
  EXPECT_EQ(0x23, ue[0]);
}

TEST(ArecontHeader, JpegHeaderForSizeAndQuality) {
  vigiltest::CTestRoot root;
  Quality q;
  EXPECT_EQ(nullptr, q.Header());
  const std::vector<uint8_t>& h = *q.LoadHeaderByQuality(2048, 1536, 19);
  ASSERT_EQ(595u, h.size());
  EXPECT_EQ(&h, q.Header());
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x84, 0x00}),
            std::vector<uint8_t>(h.begin(), h.begin() + 7));
  EXPECT_EQ((std::vector<uint8_t>{8, 4, 6, 6, 6, 4, 8, 6}), std::vector<uint8_t>(h.begin() + 7, h.begin() + 15));
  // SOF0 after SOI (2), DQT (134) and DRI (6).
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xC0, 0x00, 0x11, 0x08, 0x06, 0x00, 0x08, 0x00, 0x03}),
            std::vector<uint8_t>(h.begin() + 142, h.begin() + 152));
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xDD, 0x00, 0x04, 0x00, 16}),
            std::vector<uint8_t>(h.begin() + 136, h.begin() + 142));
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xDA, 0x00, 0x0C}), std::vector<uint8_t>(h.end() - 14, h.end() - 10));

  struct Case {
    int level, largest, smallest;
  } const cases[] = {{1, 195, 13}, {25, 15, 1}, {0, 195, 13}, {26, 15, 1}};  // 0 and 26 clamp
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const std::vector<uint8_t>& t = *q.LoadHeaderByQuality(640, 480, c.level);
    const auto luma = t.begin() + 7, chroma = t.begin() + 72;
    std::vector<uint8_t> all(luma, luma + 64);
    all.insert(all.end(), chroma, chroma + 64);
    EXPECT_EQ(c.largest, *std::max_element(all.begin(), all.end()));
    EXPECT_EQ(c.smallest, *std::min_element(all.begin(), all.end()));
  }
}

}  // namespace
