#include "base/our_encrypt.h"

#include <gtest/gtest.h>

#include "base/QvAssert.h"
#include "support/TestRoot.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<char> FromHex(const std::string& hex) {
  std::vector<char> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const char* data, size_t len) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    unsigned char b = static_cast<unsigned char>(data[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// 64 one-bit key elements from 16 hex digits, most significant bit first.
std::vector<char> KeyBits(const std::string& hex) {
  std::vector<char> bits;
  for (char b : FromHex(hex))
    for (int j = 7; j >= 0; --j) bits.push_back(static_cast<char>((static_cast<unsigned char>(b) >> j) & 1));
  return bits;
}

// Restores the built-in key whatever a test did to the setting.
class Cipher : public ::testing::Test {
 protected:
  void TearDown() override { our_set_key(nullptr); }
};

struct KnownAnswer {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published DES validation vectors (variable plaintext, variable key, the
// textbook example and the FIPS 81 sample).
const KnownAnswer kKnownAnswers[] = {
    {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
    {"ffffffffffffffff", "ffffffffffffffff", "7359b2163e4edc58"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
};

TEST_F(Cipher, CoreMatchesKnownAnswers) {
  for (const KnownAnswer& kat : kKnownAnswers) {
    std::vector<char> key = KeyBits(kat.key);
    std::vector<char> buf = FromHex(kat.plain);
    ASSERT_EQ(_our_encrypt(buf.data(), 8, key.data()), 1);
    EXPECT_EQ(ToHex(buf.data(), 8), kat.cipher) << kat.key;
    ASSERT_EQ(_our_decrypt(buf.data(), 8, key.data()), 1);
    EXPECT_EQ(ToHex(buf.data(), 8), kat.plain) << kat.key;
  }
}

TEST_F(Cipher, ParityElementsAreIgnored) {
  std::vector<char> key = KeyBits("133457799bbcdff1");
  for (int i = 7; i < 64; i += 8) key[i] ^= 1;
  std::vector<char> buf = FromHex("0123456789abcdef");
  ASSERT_EQ(_our_encrypt(buf.data(), 8, key.data()), 1);
  EXPECT_EQ(ToHex(buf.data(), 8), "85e813540f0ab405");
}

TEST_F(Cipher, RefusedArgumentsChangeNothing) {
  char buf[16];
  memset(buf, 0x5a, sizeof(buf));
  std::vector<char> key = KeyBits("133457799bbcdff1");
  for (int size : {0, -8, 7, 12}) {
    EXPECT_EQ(our_encrypt(buf, size), 0) << size;
    EXPECT_EQ(our_decrypt(buf, size), 0) << size;
    EXPECT_EQ(our_conf_header_encrypt(buf, size), 0) << size;
    EXPECT_EQ(our_conf_header_decrypt(buf, size), 0) << size;
    EXPECT_EQ(_our_encrypt(buf, size, key.data()), 0) << size;
  }
  EXPECT_EQ(our_encrypt(nullptr, 8), 0);
  EXPECT_EQ(our_conf_header_encrypt(nullptr, 8), 0);
  EXPECT_EQ(_our_encrypt(buf, 8, nullptr), 0);
  EXPECT_EQ(_our_decrypt(buf, 8, nullptr), 0);
  for (char c : buf) EXPECT_EQ(c, 0x5a);
  // A header longer than 65 blocks has no key window.
  std::vector<char> tooLong(66 * 8, 1);
  EXPECT_EQ(our_conf_header_encrypt(tooLong.data(), static_cast<int>(tooLong.size())), 0);
  EXPECT_EQ(tooLong, std::vector<char>(66 * 8, 1));
}

TEST_F(Cipher, RoundTripsAndOneBlockSize) {
  std::string text(65 * 8, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 37 + 11);
  for (int size : {8, 65 * 8}) {
    std::string plain = text.substr(0, static_cast<size_t>(size));
    std::string buf = plain;
    ASSERT_EQ(our_encrypt(buf.data(), size), 1);
    EXPECT_NE(buf, plain);
    ASSERT_EQ(our_decrypt(buf.data(), size), 1);
    EXPECT_EQ(buf, plain);
    ASSERT_EQ(our_conf_header_encrypt(buf.data(), size), 1);
    EXPECT_NE(buf, plain);
    ASSERT_EQ(our_conf_header_decrypt(buf.data(), size), 1);
    EXPECT_EQ(buf, plain);
  }
}

TEST_F(Cipher, HeaderRotatesTheKeyPerBlock) {
  // The same plaintext in every block shows which key each block used.
  std::string plain;
  for (int i = 0; i < 65; ++i) plain += "ABCDEFGH";
  std::string header = plain;
  ASSERT_EQ(our_conf_header_encrypt(header.data(), 65 * 8), 1);
  std::string ecb = plain;
  ASSERT_EQ(our_encrypt(ecb.data(), 65 * 8), 1);
  EXPECT_EQ(header.substr(0, 8), ecb.substr(0, 8));
  EXPECT_EQ(header.substr(64 * 8, 8), ecb.substr(64 * 8, 8));
  EXPECT_NE(header.substr(8, 8), ecb.substr(8, 8));

  // Block 1 is enciphered with the key rotated left by one element.
  char key[64];
  ASSERT_EQ(our_get_key(key), 1);
  char rotated[64];
  for (int i = 0; i < 64; ++i) rotated[i] = key[(i + 1) % 64];
  std::string block1 = "ABCDEFGH";
  ASSERT_EQ(_our_encrypt(block1.data(), 8, rotated), 1);
  EXPECT_EQ(header.substr(8, 8), block1);
}

TEST_F(Cipher, KeySettingReplacesBuiltInKey) {
  char key[64];
  ASSERT_EQ(our_get_key(key), 1);
  EXPECT_EQ(memcmp(key, encrypy_key, 64), 0);

  ASSERT_EQ(our_set_key_hex("133457799BBCDFF1"), 1);
  std::vector<char> buf = FromHex("0123456789abcdef");
  ASSERT_EQ(our_encrypt(buf.data(), 8), 1);
  EXPECT_EQ(ToHex(buf.data(), 8), "85e813540f0ab405");

  for (const char* bad : {"", "133457799BBCDFF", "133457799BBCDFF1A", "133457799BBCDFG1"}) {
    EXPECT_EQ(our_set_key_hex(bad), 0) << bad;
  }
  EXPECT_EQ(our_set_key_hex(nullptr), 0);
  ASSERT_EQ(our_get_key(key), 1);
  EXPECT_EQ(std::vector<char>(key, key + 64), KeyBits("133457799bbcdff1"));

  our_set_key(nullptr);
  ASSERT_EQ(our_get_key(key), 1);
  EXPECT_EQ(memcmp(key, encrypy_key, 64), 0);
}

TEST_F(Cipher, KeyLoadsFromSettingsFile) {
  vigiltest::CTestRoot root;
  std::string ini = root.Path("/etc/nvr/cipher.ini");
  char key[64];

  // No file: the built-in key.
  ASSERT_EQ(our_set_key_hex("0123456789abcdef"), 1);
  EXPECT_EQ(our_load_key(nullptr), 1);
  ASSERT_EQ(our_get_key(key), 1);
  EXPECT_EQ(memcmp(key, encrypy_key, 64), 0);

  ASSERT_TRUE(vigiltest::WriteFile(ini, "[Cipher]\nKey= 133457799BBCDFF1\n"));
  EXPECT_EQ(our_load_key(nullptr), 1);
  std::vector<char> buf = FromHex("0123456789abcdef");
  ASSERT_EQ(our_encrypt(buf.data(), 8), 1);
  EXPECT_EQ(ToHex(buf.data(), 8), "85e813540f0ab405");

  // A broken value is reported and keeps the key in force.
  ASSERT_TRUE(vigiltest::WriteFile(ini, "[Cipher]\nKey=not-a-key\n"));
  EXPECT_EQ(our_load_key(ini.c_str()), 0);
  ASSERT_EQ(our_get_key(key), 1);
  EXPECT_EQ(std::vector<char>(key, key + 64), KeyBits("133457799bbcdff1"));
  EXPECT_NE(vigiltest::ReadFile(QvAssertLogPath()).find("Key is not 16 hex digits"), std::string::npos);
}

}  // namespace
