// Text helpers of the RTSP client: splitting reply lines, status codes and
// header values, and the library's string copy.
//
// Plain functions without state; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "RTSPClient/UsageEnvironment/Boolean.h"

// A port number in host order, as URLs and the tunnel give it.
typedef uint16_t portNumBits;

// A copy made with new[] (release it with delete[]); null for null.
char* strDup(char const* str);

// The base-64 text (RFC 4648, no line breaks) of length bytes at data.
std::string base64Encode(char const* data, size_t length);

// Ends the line that starts at startOfLine (its first CR or LF becomes a
// NUL) and returns where the next line starts; null when the text ends
// before any CR or LF. Without bNoCR one LF right after that character is
// taken as well, so CR LF, LF LF and a lone CR or LF each end one line; with
// bNoCR only the one character is, so LF LF is an end followed by an empty
// line.
char* getLine(char* startOfLine, Boolean bNoCR);

// The number after the first word of a status line ("RTSP/1.0 200 OK").
Boolean parseResponseCode(char const* line, unsigned& responseCode);

// True when line is the header field name (letter case ignored) followed by
// a colon; value then points past the colon and the blanks after it.
Boolean headerValue(char const* line, char const* name, char const*& value);

// The value of the first header called name in the header block text
// (lines up to the first empty one), without line end and trailing blanks;
// False when there is none.
Boolean findHeader(char const* text, char const* name, std::string& value);

// The Content-Length value of a header block: 0 when there is none or it is
// not a number, -1 when it is negative, INT_MAX when it is larger.
long contentLengthOf(char const* text);

// Process-wide ids for objects that a callback or another thread may name
// after the object is gone: the callback keeps the id, and a lookup of the
// id of a destroyed object gives null. Thread-safe; the caller must not
// destroy the object on another thread while it uses what lookup gave.
uintptr_t registerLiveObject(void* object);
void unregisterLiveObject(uintptr_t id);
void* lookupLiveObject(uintptr_t id);

// What the Transport header of a SETUP reply tells the client.
struct RTSPTransportReply {
  std::string serverAddress;  // "source=", or "destination=" of a multicast reply; empty when none
  uint16_t serverPort = 0;    // "server_port=", or the first "port=" of a multicast reply
  Boolean hasChannels = False;
  unsigned char rtpChannelId = 0;  // "interleaved=a-b"
  unsigned char rtcpChannelId = 0;
};
// Parses the value of a Transport header. False when it names neither a
// server port nor channels (nor, for multicast, a destination with ports).
Boolean parseTransportResponse(char const* value, RTSPTransportReply& reply);

// The session id of a Session header value (up to ";", blanks trimmed) and
// its "timeout" parameter (0 when none).
Boolean parseSessionHeader(char const* value, std::string& sessionId, unsigned& timeout);
