#include "base/md5.h"

#include <cstdio>
#include <cstring>

namespace md5_engine {
namespace {

// floor(|sin(i + 1)| * 2^32), i = 0..63.
const md5_word_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline md5_word_t RotateLeft(md5_word_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Words are read byte by byte, least significant first, so the block may lie
// on any address.
void Transform(md5_word_t abcd[4], const md5_byte_t block[64]) {
  md5_word_t x[16];
  for (int i = 0; i < 16; ++i) {
    const md5_byte_t* p = block + 4 * i;
    x[i] = md5_word_t{p[0]} | (md5_word_t{p[1]} << 8) | (md5_word_t{p[2]} << 16) | (md5_word_t{p[3]} << 24);
  }
  md5_word_t a = abcd[0], b = abcd[1], c = abcd[2], d = abcd[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    md5_word_t f;
    int k;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        k = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        k = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        k = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        k = (7 * i) % 16;
        break;
    }
    md5_word_t rotated = RotateLeft(a + f + kSine[i] + x[k], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  abcd[0] += a;
  abcd[1] += b;
  abcd[2] += c;
  abcd[3] += d;
}

}  // namespace

void Init(const CFields& f) {
  f.count[0] = f.count[1] = 0;
  f.abcd[0] = 0x67452301;
  f.abcd[1] = 0xefcdab89;
  f.abcd[2] = 0x98badcfe;
  f.abcd[3] = 0x10325476;
}

void Update(const CFields& f, const md5_byte_t* data, size_t n) {
  if (data == nullptr || n == 0) return;
  size_t used = (f.count[0] >> 3) & 63;
  uint64_t bits = ((uint64_t{f.count[1]} << 32) | f.count[0]) + (uint64_t{n} << 3);
  f.count[0] = static_cast<md5_word_t>(bits);
  f.count[1] = static_cast<md5_word_t>(bits >> 32);

  if (used > 0) {
    size_t take = 64 - used < n ? 64 - used : n;
    memcpy(f.buf + used, data, take);
    data += take;
    n -= take;
    if (used + take < 64) return;
    Transform(f.abcd, f.buf);
  }
  for (; n >= 64; data += 64, n -= 64) Transform(f.abcd, data);
  if (n > 0) memcpy(f.buf, data, n);
}

void Final(const CFields& f, md5_byte_t digest[16]) {
  md5_byte_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<md5_byte_t>(f.count[i / 4] >> (8 * (i % 4)));
  static const md5_byte_t kPadding[64] = {0x80};
  size_t used = (f.count[0] >> 3) & 63;
  Update(f, kPadding, used < 56 ? 56 - used : 120 - used);
  Update(f, length, sizeof(length));
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<md5_byte_t>(f.abcd[i / 4] >> (8 * (i % 4)));
}

}  // namespace md5_engine

namespace {

md5_engine::CFields FieldsOf(md5_state_t* pms) { return {pms->count, pms->abcd, pms->buf}; }

}  // namespace

void md5_init(md5_state_t* pms) {
  if (pms == nullptr) return;
  md5_engine::Init(FieldsOf(pms));
}

void md5_append(md5_state_t* pms, const md5_byte_t* data, int nbytes) {
  if (pms == nullptr || nbytes <= 0) return;
  md5_engine::Update(FieldsOf(pms), data, static_cast<size_t>(nbytes));
}

void md5_finish(md5_state_t* pms, md5_byte_t digest[16]) {
  if (pms == nullptr || digest == nullptr) return;
  md5_engine::Final(FieldsOf(pms), digest);
}

void md5_finish_32_Hex(md5_state_t* pms, char* digest) {
  if (pms == nullptr || digest == nullptr) return;
  md5_byte_t bytes[16];
  md5_finish(pms, bytes);
  for (int i = 0; i < 16; ++i) snprintf(digest + 2 * i, 3, "%02x", bytes[i]);
}
