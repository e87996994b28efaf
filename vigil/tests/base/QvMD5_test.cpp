#include "base/QvMD5.h"

#include <gtest/gtest.h>

// OpenSSL's MD5() and MD5_CTX sit beside ours in one translation unit: the
// namespace keeps them apart.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <cstring>
#include <random>
#include <string>

#include "base/md5.h"
#include "support/TestRoot.h"

namespace {

using Digest = std::string;  // 16 raw bytes

Digest Keyed(const std::string& data) {
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  qv::MD5::MD5Update(&ctx, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()));
  unsigned char out[16];
  qv::MD5::MD5Final(out, &ctx);
  return Digest(reinterpret_cast<char*>(out), 16);
}

Digest Plain(const std::string& data) {
  md5_state_t st;
  md5_init(&st);
  md5_append(&st, reinterpret_cast<const md5_byte_t*>(data.data()), static_cast<int>(data.size()));
  md5_byte_t out[16];
  md5_finish(&st, out);
  return Digest(reinterpret_cast<char*>(out), 16);
}

// The definition: MD5(data + key block), XOR mask.
Digest Expected(const std::string& data) {
  unsigned char key[16], mask[16];
  qv::MD5::GetKeys(key, mask);
  Digest d = Plain(data + std::string(reinterpret_cast<char*>(key), 16));
  for (int i = 0; i < 16; ++i) d[i] = static_cast<char>(d[i] ^ mask[i]);
  return d;
}

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

class QvMD5Test : public ::testing::Test {
 protected:
  void TearDown() override { qv::MD5::ResetKeys(); }
};

// Lengths around the padding edges: after the 16-byte key block, 40-55 bytes
// in the last block need one padding block, 56-63 need two.
TEST_F(QvMD5Test, EqualsMaskedMd5OfDataAndKeyBlock) {
  std::mt19937 rng(1);
  for (size_t n : {0, 1, 23, 24, 39, 40, 47, 48, 55, 64, 104, 1000}) {
    std::string data = RandomBytes(rng, n);
    Digest d = Keyed(data);
    EXPECT_EQ(d, Expected(data)) << n;
    EXPECT_NE(d, Plain(data)) << n;
  }
  // The empty digest is the masked MD5 of the key block alone, cross-checked
  // with OpenSSL's MD5, which shares the program without a clash.
  unsigned char plain[16];
  MD5(qv::MD5::kDefaultKeyBlock, 16, plain);
  Digest empty = Keyed("");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<unsigned char>(empty[i]), plain[i] ^ qv::MD5::kDefaultMask[i]);
}

TEST_F(QvMD5Test, KeysAreASetting) {
  unsigned char key[16], mask[16];
  qv::MD5::GetKeys(key, mask);
  EXPECT_EQ(memcmp(key, qv::MD5::kDefaultKeyBlock, 16), 0);
  EXPECT_EQ(memcmp(mask, qv::MD5::kDefaultMask, 16), 0);
  Digest withDefaults = Keyed("record data");

  unsigned char otherKey[16], otherMask[16];
  for (int i = 0; i < 16; ++i) {
    otherKey[i] = static_cast<unsigned char>(i);
    otherMask[i] = static_cast<unsigned char>(0xF0 + i);
  }
  qv::MD5::SetKeys(otherKey, otherMask);
  Digest withOther = Keyed("record data");
  EXPECT_NE(withOther, withDefaults);
  EXPECT_EQ(withOther, Expected("record data"));
  qv::MD5::SetKeys(nullptr, otherMask);  // ignored
  EXPECT_EQ(Keyed("record data"), withOther);

  qv::MD5::ResetKeys();
  EXPECT_EQ(Keyed("record data"), withDefaults);
}

TEST_F(QvMD5Test, FinalClearsContext) {
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  qv::MD5::MD5Update(&ctx, reinterpret_cast<const unsigned char*>("abc"), 3);
  unsigned char out[16];
  qv::MD5::MD5Final(out, &ctx);
  qv::MD5_CTX zero;
  memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(memcmp(&ctx, &zero, sizeof(ctx)), 0);
}

// A file digested while written, in one write, in many, or partly through
// MD5Update, gives one digest; a short write still counts every byte.
TEST_F(QvMD5Test, FileHelpers) {
  vigiltest::CTestRoot root;
  std::mt19937 rng(3);
  const std::string data = RandomBytes(rng, 5000);
  const Digest want = Expected(data);

  qv::MD5_CTX ctx;
  unsigned char out[16];
  FILE* f = qv::MD5::fopen(root.Path("/one.bin").c_str(), "wb", &ctx);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qv::MD5::fwrite(data.data(), 1, data.size(), f, &ctx), data.size());
  fclose(f);
  qv::MD5::MD5Final(out, &ctx);
  EXPECT_EQ(Digest(reinterpret_cast<char*>(out), 16), want);
  EXPECT_EQ(vigiltest::ReadFile(root.Path("/one.bin")), data);

  f = qv::MD5::fopen(root.Path("/many.bin").c_str(), "wb", &ctx);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qv::MD5::fwrite(data.data(), 100, 20, f, &ctx), 20u);  // 2000 bytes as 20 items
  for (size_t at = 2000; at < 4000; at += 7) {
    size_t n = std::min<size_t>(7, 4000 - at);
    EXPECT_EQ(qv::MD5::fwrite(data.data() + at, 1, n, f, &ctx), n);
  }
  fclose(f);
  qv::MD5::MD5Update(&ctx, reinterpret_cast<const unsigned char*>(data.data() + 4000), 1000);
  qv::MD5::MD5Final(out, &ctx);
  EXPECT_EQ(Digest(reinterpret_cast<char*>(out), 16), want);

  // /dev/full unbuffered: every write fails, yet the digest covers the bytes.
  f = qv::MD5::fopen("/dev/full", "wb", &ctx);
  ASSERT_NE(f, nullptr);
  setvbuf(f, nullptr, _IONBF, 0);
  EXPECT_EQ(qv::MD5::fwrite(data.data(), 1, data.size(), f, &ctx), 0u);
  fclose(f);
  qv::MD5::MD5Final(out, &ctx);
  EXPECT_EQ(Digest(reinterpret_cast<char*>(out), 16), want);
}

TEST_F(QvMD5Test, FopenFailureStillStartsDigest) {
  vigiltest::CTestRoot root;
  qv::MD5_CTX ctx, fresh;
  memset(&ctx, 0xAB, sizeof(ctx));
  qv::MD5::MD5Init(&fresh);
  EXPECT_EQ(qv::MD5::fopen(root.Path("/no/such/dir/f.bin").c_str(), "rb", &ctx), nullptr);
  EXPECT_EQ(memcmp(&ctx.state, &fresh.state, sizeof(ctx.state)), 0);
  EXPECT_EQ(ctx.count[0], 0u);
  EXPECT_EQ(ctx.count[1], 0u);
  EXPECT_EQ(qv::MD5::fopen(nullptr, "rb", &ctx), nullptr);
}

TEST_F(QvMD5Test, BadArgumentsAreHarmless) {
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  qv::MD5::MD5Update(&ctx, nullptr, 100);
  qv::MD5::MD5Update(nullptr, reinterpret_cast<const unsigned char*>("x"), 1);
  EXPECT_EQ(qv::MD5::fwrite(nullptr, 1, 10, nullptr, &ctx), 0u);
  EXPECT_EQ(qv::MD5::fwrite("abc", SIZE_MAX, 2, nullptr, &ctx), 0u);  // size * count overflows
  EXPECT_EQ(qv::MD5::fwrite("abc", 1, 3, nullptr, &ctx), 0u);         // no stream: counted, not written
  unsigned char out[16];
  qv::MD5::MD5Final(out, &ctx);
  EXPECT_EQ(Digest(reinterpret_cast<char*>(out), 16), Expected("abc"));
  qv::MD5::MD5Final(nullptr, &ctx);
  qv::MD5::MD5Final(out, nullptr);
}

}  // namespace
