// Small tests on HTTP texts shared by the HTTP client and its tests: where a
// head ends, what a status line says, the declared body length, and whether a
// text may go into a request head. No state; any thread.
#pragma once

#include <cstddef>

#include "base/QvString_linux.h"

// True when the len bytes at text hold no CR, LF or NUL, so the text cannot
// end a header line or the head early.
bool HttpTextIsClean(const char* text, size_t len);

// text as a query value: ASCII letters, digits and "-._~" stay, every other
// byte (blank, '&', '?', '%', '+', the bytes of a non-ASCII character, ...)
// becomes '%' and two upper-case hexadecimal digits, so the value can
// neither end its parameter nor break the request line.
QvString HttpQueryEncode(const char* text);

// The length of the shortest beginning of text that ends in an empty line
// ("\r\n\r\n", "\n\n", "\r\n\n" or "\n\r\n"); npos when there is none.
size_t HttpHeadEnd(const char* text);

// The value of the first "Content-Length:" line (any case) of a head; false
// when there is none or it is not a number.
bool HttpContentLength(const char* head, long* length);

// Longer than 11 bytes and beginning with "HTTP/1.".
bool HttpLooksLikeHead(const QvString& head);

// HttpLooksLikeHead and bytes 8 to 11 equal code (" 200"); nothing else of
// the status line is read, so "HTTP/1.0 200 Document follows" passes.
bool HttpStatusIs(const QvString& head, const char* code);

// The text reads as a word followed by the number 200 ("%s %d").
bool HttpStatusWordIs200(const QvString& line);

// Pieces of Digest authentication (RFC 2617 / RFC 7616) that the HTTP and the
// RTSP clients share.
// The lower-case hex MD5 of text.
QvString HttpMd5Hex(const std::string& text);
// True when the comma-separated list (a challenge's qop) holds token; blanks
// around items are ignored, letter case too.
bool HttpListHasToken(const char* list, const char* token);
// A fresh client nonce of 16 hex digits no server can predict: a fixed one
// lets a recorded exchange be replayed against servers that track nonce counts.
QvString HttpNewClientNonce();
