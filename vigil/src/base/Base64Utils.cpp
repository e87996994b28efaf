#include "base/Base64Utils.h"

#include <cstdint>
#include <cstdlib>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Line length of broken output; 76 is a multiple of the 4-character group, so
// a break always falls between groups.
const int kLineLength = 76;

// Value 0-63 of an alphabet character, -1 for any other byte.
int SextetOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

char* CBase64Utils::Encode(char* input, int bufsize, bool fBreakLine) {
  if (bufsize < 0 || (input == nullptr && bufsize > 0)) {
    ErrorCode = 1;
    bufsize = 0;
  }
  // The block size callers have always been given; 64-bit so that a count
  // near INT_MAX cannot wrap. It covers the text, its breaks and the NUL.
  int64_t a = 4 * static_cast<int64_t>(bufsize) / 3;
  size_t blockSize = static_cast<size_t>(a + (a / kLineLength) * 2 + 10);
  char* out = static_cast<char*>(calloc(blockSize, 1));
  if (out == nullptr) return nullptr;

  const unsigned char* in = reinterpret_cast<const unsigned char*>(input);
  size_t o = 0;
  int lineLen = 0;
  int i = 0;
  for (; bufsize - i >= 3; i += 3) {
    uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[o++] = kAlphabet[(group >> 18) & 63];
    out[o++] = kAlphabet[(group >> 12) & 63];
    out[o++] = kAlphabet[(group >> 6) & 63];
    out[o++] = kAlphabet[group & 63];
    lineLen += 4;
    if (fBreakLine && lineLen > kLineLength - 1) {
      out[o++] = '\r';
      out[o++] = '\n';
      lineLen = 0;
    }
  }
  int left = bufsize - i;
  if (left > 0) {
    uint32_t group = uint32_t{in[i]} << 16;
    if (left == 2) group |= uint32_t{in[i + 1]} << 8;
    out[o++] = kAlphabet[(group >> 18) & 63];
    out[o++] = kAlphabet[(group >> 12) & 63];
    out[o++] = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out[o++] = '=';
  }
  return out;
}

char* CBase64Utils::Decode(char* input, int* bufsize) {
  if (bufsize == nullptr) {
    ErrorCode = 1;
    return nullptr;
  }
  int count = *bufsize;
  if (count < 0 || (input == nullptr && count > 0)) {
    ErrorCode = 1;
    count = 0;
  }
  unsigned char* out = static_cast<unsigned char*>(calloc(static_cast<size_t>(count) + 1, 1));
  if (out == nullptr) return nullptr;

  const unsigned char* in = reinterpret_cast<const unsigned char*>(input);
  int o = 0;
  uint32_t group = 0;
  int sextets = 0;
  for (int i = 0; i < count && in[i] != '='; ++i) {
    int v = SextetOf(in[i]);
    if (v < 0) {
      if (in[i] != '\r' && in[i] != '\n') ErrorCode = 1;
      continue;
    }
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++sextets == 4) {
      out[o++] = static_cast<unsigned char>(group >> 16);
      out[o++] = static_cast<unsigned char>(group >> 8);
      out[o++] = static_cast<unsigned char>(group);
      group = 0;
      sextets = 0;
    }
  }
  // A tail of 2 or 3 characters carries 1 or 2 whole bytes; 1 carries none.
  if (sextets >= 2) {
    group <<= 6 * (4 - sextets);
    out[o++] = static_cast<unsigned char>(group >> 16);
    if (sextets == 3) out[o++] = static_cast<unsigned char>(group >> 8);
  }
  *bufsize = o;
  return reinterpret_cast<char*>(out);
}
