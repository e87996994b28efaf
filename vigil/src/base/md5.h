// Plain MD5 (RFC 1321) through an incremental interface over a state record,
// plus a finisher that prints the digest as 32 lower-case hex digits. This is
// the standard digest that HTTP Digest authentication needs; the keyed digest
// of record files is QvMD5.h and must not be used for that.
//
// No shared state: the caller owns each md5_state_t, and any number of digests
// run at once on different records. A state is started with md5_init, fed with
// md5_append and spent by one finish; start it again before reusing it.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t md5_byte_t;
typedef uint32_t md5_word_t;

typedef struct md5_state_s {
  md5_word_t count[2];  // bits hashed so far, low word first
  md5_word_t abcd[4];   // chaining value
  md5_byte_t buf[64];   // bytes of the incomplete block
} md5_state_t;

// Null arguments are ignored (nothing is read or written).
void md5_init(md5_state_t* pms);

// Adds nbytes bytes at data; a count of 0 or less, or null data, adds nothing.
void md5_append(md5_state_t* pms, const md5_byte_t* data, int nbytes);

// Pads, appends the bit count and writes the 16 digest bytes.
void md5_finish(md5_state_t* pms, md5_byte_t digest[16]);

// md5_finish, then the digest as "%02x" per byte plus a NUL.
// REQUIRES: digest holds 33 bytes.
void md5_finish_32_Hex(md5_state_t* pms, char* digest);

// The RFC 1321 engine over fields that the caller's own record holds, so that
// both digest front ends (this one and the keyed QvMD5, whose context orders
// its fields differently) share one implementation.
namespace md5_engine {

struct CFields {
  md5_word_t* count;  // [2]
  md5_word_t* abcd;   // [4]
  md5_byte_t* buf;    // [64]
};

void Init(const CFields& f);
void Update(const CFields& f, const md5_byte_t* data, size_t n);
// Standard padding and length, then the chaining words as 16 bytes.
void Final(const CFields& f, md5_byte_t digest[16]);

}  // namespace md5_engine
