#include "base/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/TestRoot.h"

namespace {

std::string HexDigest(const std::string& data) {
  md5_state_t st;
  md5_init(&st);
  md5_append(&st, reinterpret_cast<const md5_byte_t*>(data.data()), static_cast<int>(data.size()));
  char hex[33];
  memset(hex, 'X', sizeof(hex));
  md5_finish_32_Hex(&st, hex);
  EXPECT_EQ(hex[32], '\0');
  return hex;
}

std::string Hex(const md5_byte_t* bytes, int n) {
  std::string out;
  char two[3];
  for (int i = 0; i < n; ++i) {
    snprintf(two, sizeof(two), "%02x", bytes[i]);
    out += two;
  }
  return out;
}

TEST(Md5, Rfc1321TestSuite) {
  struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexDigest(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5, BinaryDigestMatchesHex) {
  md5_state_t st;
  md5_init(&st);
  md5_append(&st, reinterpret_cast<const md5_byte_t*>("abc"), 3);
  md5_byte_t digest[16];
  md5_finish(&st, digest);
  EXPECT_EQ(Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

// However the bytes are split over md5_append calls, the digest is the same,
// including splits that cross the 64-byte block boundary and lengths around
// the 55/56-byte padding edge.
TEST(Md5, SplitFeedsGiveSameDigest) {
  std::mt19937 rng(99);
  for (int n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000}) {
    std::string data(static_cast<size_t>(n), '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    std::string whole = HexDigest(data);

    md5_state_t st;
    md5_init(&st);
    for (char c : data) md5_append(&st, reinterpret_cast<const md5_byte_t*>(&c), 1);
    char hex[33];
    md5_finish_32_Hex(&st, hex);
    EXPECT_EQ(hex, whole) << "byte by byte, n=" << n;

    md5_init(&st);
    size_t at = 0;
    while (at < data.size()) {
      size_t piece = std::min<size_t>(data.size() - at, 1 + rng() % 70);
      md5_append(&st, reinterpret_cast<const md5_byte_t*>(data.data() + at), static_cast<int>(piece));
      at += piece;
    }
    md5_finish_32_Hex(&st, hex);
    EXPECT_EQ(hex, whole) << "random pieces, n=" << n;
  }
}

TEST(Md5, BadCountsAndNullsChangeNothing) {
  md5_state_t st, before;
  md5_init(&st);
  md5_append(&st, reinterpret_cast<const md5_byte_t*>("abc"), 3);
  memcpy(&before, &st, sizeof(st));
  md5_append(&st, reinterpret_cast<const md5_byte_t*>("xyz"), 0);
  md5_append(&st, reinterpret_cast<const md5_byte_t*>("xyz"), -1);
  md5_append(&st, nullptr, 5);
  EXPECT_EQ(memcmp(&before, &st, sizeof(st)), 0);
  md5_init(nullptr);
  md5_append(nullptr, reinterpret_cast<const md5_byte_t*>("abc"), 3);
  md5_finish(nullptr, nullptr);
  md5_finish_32_Hex(&st, nullptr);
  md5_finish_32_Hex(nullptr, nullptr);
}

TEST(Md5, MatchesMd5sum) {
  if (!vigiltest::HaveTool("md5sum")) GTEST_SKIP() << "coreutils md5sum missing";
  vigiltest::CTestRoot root;
  const std::string path = root.Path("/data.bin");
  std::mt19937 rng(4711);
  for (int n : {0, 3, 55, 56, 64, 100, 4095, 65536}) {
    std::string data(static_cast<size_t>(n), '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    ASSERT_TRUE(vigiltest::WriteFile(path, data));
    std::string out;
    ASSERT_EQ(vigiltest::RunCommand("md5sum '" + path + "'", &out), 0);
    EXPECT_EQ(HexDigest(data), out.substr(0, 32)) << n;
  }
}

}  // namespace
