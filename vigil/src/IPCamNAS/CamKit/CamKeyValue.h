// Key/value readers of the camera-family kit: take one value out of a CGI
// answer such as "name='value'" lines, "key=value&..." or tag texts. What a
// family's answers look like (what may sit between key and value, the quote,
// what ends a value) is passed in as a CamKvSyntax, so one reader serves all.
//
// The key is found at its first occurrence anywhere in the text, case
// sensitive; it may sit inside a longer name (callers that care include the
// separator in the key, "di1=" rather than "di1").
//
// No state; any thread.
#pragma once

#include "base/Types.h"

struct CamKvSyntax {
  const char* skip;   // characters skipped after the key, in any mix ("\r\n=")
  char quote;         // then every following one of these is skipped (0: none)
  const char* stops;  // a value ends at any of these or at the end of the text
};

// The value after key into ret (retSize bytes, REQUIRES retSize >= 1).
// FALSE with ret untouched when the key is missing. When retSize - 1
// characters were copied and the value goes on, ret keeps them (terminated)
// and the result is FALSE. An empty value is TRUE.
BOOL CamKvString(const char* text, const char* key, char* ret, int retSize, const CamKvSyntax& syntax);

// The value after key collected into a 128-byte text, then read as an
// unsigned ("%u") or signed ("%d") decimal number; characters after the
// digits are ignored. FALSE, ret untouched, when the key is missing, the
// value has 128 characters or more (an assertion line) or does not start
// with a number.
BOOL CamKvUnsigned(const char* text, const char* key, unsigned long& ret, const CamKvSyntax& syntax);
BOOL CamKvSigned(const char* text, const char* key, int& ret, const CamKvSyntax& syntax);

// The value after key into out (outSize bytes), cut to outSize - 1
// characters when longer: TRUE whenever the key is present (callers size
// their buffers for the values they expect). FALSE, out untouched, when the
// key is missing or out is unusable.
BOOL CamKvText(const char* text, const char* key, char* out, int outSize, const CamKvSyntax& syntax);

// The "key = value" line rule: after the key, blanks, CR and LF may stand
// before the '=', which must follow (else FALSE); the value runs from just
// after the '=' to the next CR, LF or the end of the text, cut to fit as
// CamKvText. For a key that ends with its own '=' ("codec=") pass
// keyHasEquals: the value then starts right after the key.
BOOL CamKvLine(const char* text, const char* key, char* out, int outSize, bool keyHasEquals = false);

// The "key=value" rule of cameras that write several pairs on a line: the
// first occurrence of key must be followed directly by '=' (else FALSE, out
// untouched); the value runs to any character of stops or the end of the
// text, cut to fit as CamKvText.
BOOL CamKvAfterEquals(const char* text, const char* key, char* out, int outSize, const char* stops);

// The rule of cameras that write "key=value" or "key: value": behind the
// key any characters of skip may stand, then one of separators must follow
// (else FALSE, out untouched); the value runs from just after it to any
// character of stops or the end of the text. FALSE, out untouched, when the
// value does not fit outSize bytes. An empty value is TRUE.
BOOL CamKvSeparated(const char* text, const char* key, const char* skip, const char* separators, const char* stops,
                    char* out, int outSize);

// TRUE when the text is a decimal number without sign or blanks, or empty.
BOOL CamIsDigitsOrEmpty(const char* text);
