// CBase64Utils: Base64 text (RFC 4648 alphabet, "=" padding) to and from
// bytes. Used for HTTP Basic credentials in both directions and for a camera
// upload command.
//
// No shared state: one object per thread. ErrorCode is never reset, so use a
// fresh object for each decoding whose ErrorCode you test.
//
// Both operations return a new block from calloc that the caller releases with
// free(); the block is zero-filled, so its text or bytes are always followed by
// a NUL.
#pragma once

class CBase64Utils {
 public:
  CBase64Utils() : ErrorCode(0) {}
  ~CBase64Utils() {}

  // The Base64 text of the bufsize bytes at input, NUL-terminated. With
  // fBreakLine every 76th character is followed by CR LF (the final padded
  // group never is). A negative bufsize, or a null input with a positive one,
  // encodes nothing: the result is "" and ErrorCode becomes 1. Null only when calloc fails.
  char* Encode(char* input, int bufsize, bool fBreakLine);

  // Reads at most *bufsize characters of input (stopping at the first "="),
  // never further, so input need not be NUL-terminated. Returns a block of
  // *bufsize + 1 bytes holding the decoded bytes and sets *bufsize to their
  // number. Characters outside the alphabet are skipped: CR and LF silently,
  // any other sets ErrorCode to 1. A negative *bufsize, or a null input with a
  // positive one, decodes nothing (empty result, *bufsize 0, ErrorCode 1). Null when bufsize is null
  // or calloc fails.
  char* Decode(char* input, int* bufsize);

  // 0 until a decoding skipped a character other than CR or LF (or a call got
  // a null text or a negative count); then 1.
  int ErrorCode;
};
