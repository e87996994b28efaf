// The request parameters of a web command: the query string of any method,
// and for POST also the first line of the body, parsed once per process.
//
// Names and values are unescaped in place and point into the request text
// (QUERY_STRING itself, or one buffer made for a POST); they live until the
// process ends. Handlers may shorten a value in place.
//
// One request per process, one thread: no locks.
#pragma once

#include <cstddef>

// A body longer than this is not read at all: no web page posts more.
constexpr long CGI_MAX_CONTENT_LENGTH = 4L * 1024 * 1024;

struct valinfo {
  char* name;
  char* text;
  bool body;         // came from the POST body, not the query string
  bool nul = false;  // the value held an escaped NUL, so text ends early
};

// The value of the first parameter called name (exact, case-sensitive), or
// null when there is none or the request has no parameters at all. Parses
// the request on the first call.
char* getval(const char* name);
// True when the parameter's value held an escaped NUL ("%00"): its text
// stops there.
bool getvalhasnul(const char* name);
// The same, among the parameters of the POST body only.
char* getbodyval(const char* name);

// Parses the request once and returns the number of parameters; 0 when there
// are none or the request is malformed (a pair without '=', a bad escape, an
// empty text, a trailing '&'), which leaves no parameters at all.
int getvals();

// Decodes "%XX" and '+' in place. Null, with text unchanged, when a '%' is
// not followed by two hexadecimal digits.
char* httpunescape(char* text);
// 0-15 for a hexadecimal digit of either case, -1 for anything else.
int hextobin(char c);

// For tests: forget the parsed parameters (and free a POST's text), so the
// next getval parses the environment and standard input again.
void CgiResetParamsForTest();
