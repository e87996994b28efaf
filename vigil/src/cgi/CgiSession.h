// Cookie and PHP-session text parsers and a result-file filter that the
// front end offers; no command uses them.
//
// No state: any thread.
#pragma once

#include <cstring>
#include <map>

#include "base/Types.h"

enum PHP_SES_TYPE { PHP_SES_TYPE_UNKNOWN = 0, PHP_SES_TYPE_INT = 1, PHP_SES_TYPE_STRING = 2, PHP_SES_TYPE_LAST = 3 };

// One value of a session record: a string's text (null for an integer) and
// the integer, or the string's byte length.
struct SesElem {
  int type;
  char* value;
  long intVal;
};

struct _ltstr {
  bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
typedef std::map<const char*, SesElem, _ltstr> PHPSesSet;
typedef std::map<const char*, char*, _ltstr> CookieSet;

// Always an empty map: cookies are not kept.
CookieSet ParseCookie(char* cookie, char* name);

// The text after "PHPSESSID", its '=' and any spaces, up to the next ';', as
// a new string (malloc) the caller frees; null when any of those is missing.
char* getPHPSessionID(const char* cookie);

// Parses PHP session text ("name|i:123;name|s:5:\"value\";..."). With a name,
// only that name's first readable value, keyed by the caller's pointer; a
// string value is a new copy (malloc) the caller frees. Without a name the
// text is cut in place and names and strings point into it; a type letter
// other than i or s empties the result. A string whose stated length runs
// past the end of the text is refused (skipped with a name, ends parsing
// without one).
PHPSesSet ParsePHPSes(char* ses, char* name);

// Picks "upnp.<number>" for deletion (1); 0 for any other name. Says so on
// standard error.
BOOL chkfile(const char* fileName, void* unused);
