// The stream session protocol of the Orvel MPEG-4 models: the login
// scrambling the cameras' firmware undoes, the session cookie, and the
// headers in front of every video frame (TCP) and audio datagram (UDP).
// Text messages travel without a terminating NUL.
//
// Stateless apart from the cookie generator (one per thread); any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/QvString_linux.h"
#include "base/Types.h"

// The firmware's offsets, indexed by a counter that runs 1, 2, 3, 4, 5, 0,
// 1, ... (advanced before each character).
extern const int kOrvelLoginOffsets[6];

// Scrambles text into out (NUL-terminated, same length as text). FALSE,
// with out emptied, when text does not fit in outSize bytes with its NUL.
BOOL OrvelScrambleLogin(const char* text, char* out, size_t outSize);
// The login message for a scrambled text of length characters.
QvString OrvelLoginMessage(const char* scrambled, size_t length);

// A session cookie: five groups of three decimal digits (15 characters),
// drawn from a per-thread generator seeded from the system's entropy.
QvString OrvelSessionCookie();

// The video frame header; the recorder reads Name, MDMask, FrameLen and
// Mpeg4FrameType.
constexpr int kOrvelVideoHeaderSize = 40;
constexpr int kOrvelAudioHeaderSize = 32;
struct OrvelVideoHeader {
  bool cellvision;  // Name reads "Cellvision" up to its NUL
  BYTE mdMask;
  uint32_t frameLen;
  BYTE frameType;  // 0: key frame
};
OrvelVideoHeader OrvelParseVideoHeader(const BYTE* header);
