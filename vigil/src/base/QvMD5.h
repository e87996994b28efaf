// The keyed integrity digest that marks a file as written by this system and
// unchanged since: MD5 of the data followed by a 16-byte key block, with the
// 16 result bytes XORed with a 16-byte mask. Record files carry it in their
// tail; the viewing clients stamp exported images and clips the same way.
// Not for HTTP Digest authentication, which needs plain MD5 (md5.h).
//
// Everything lives in namespace qv so that MD5 and MD5_CTX never clash with
// OpenSSL's MD5() and MD5_CTX.
//
// Threads: the contexts belong to their callers; any number of digests run at
// once. The key block and mask are a process-wide setting, read under a lock
// by MD5Final; change them at start-up, before digests run, since a digest
// finished under other keys no longer checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace qv {

typedef uint32_t UINT4;

typedef struct {
  UINT4 state[4];            // chaining value
  UINT4 count[2];            // bits hashed so far, low word first
  unsigned char buffer[64];  // bytes of the incomplete block
} MD5_CTX;

static_assert(sizeof(MD5_CTX) == 88, "MD5_CTX layout");

// A class of static operations; it holds no data.
class MD5 {
 public:
  static void MD5Init(MD5_CTX* context);
  // Adds inputLen bytes; null input adds nothing.
  static void MD5Update(MD5_CTX* context, const unsigned char* input, unsigned int inputLen);
  // Adds the key block, pads, writes the masked 16-byte digest and clears the
  // context to zeros; start it again before reuse.
  static void MD5Final(unsigned char* digest, MD5_CTX* context);

  // C fopen that also starts the digest, even when the open failed.
  static FILE* fopen(const char* filename, const char* mode, MD5_CTX* context);
  // C fwrite that then adds all size * count bytes to the digest whatever the
  // write achieved, so a short write leaves a digest that no longer checks.
  // Returns the number of items written (0 for a null stream).
  static size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream, MD5_CTX* context);

  // The key block and mask in force. Defaults are kDefaultKeyBlock and
  // kDefaultMask; every writer and checker of these digests must agree.
  static void SetKeys(const unsigned char keyBlock[16], const unsigned char mask[16]);
  static void GetKeys(unsigned char keyBlock[16], unsigned char mask[16]);
  static void ResetKeys();

  static constexpr unsigned char kDefaultKeyBlock[16] = {0x51, 0x76, 0x52, 0x65, 0x63, 0x6f, 0x72, 0x64,
                                                         0x9e, 0x37, 0x79, 0xb9, 0x7f, 0x4a, 0x7c, 0x15};
  static constexpr unsigned char kDefaultMask[16] = {0x5a, 0xc3, 0x96, 0x0f, 0xe1, 0x2d, 0x78, 0xb4,
                                                     0x3c, 0xa5, 0x69, 0xd2, 0x0e, 0x87, 0x4b, 0xf0};
};

}  // namespace qv
