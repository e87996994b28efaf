// A web request's text as the CGI front end parses it: the query string
// through getval, and the same bytes as PHP-session and cookie text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "cgi/CgiParams.h"
#include "cgi/CgiSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(strnlen(text.c_str(), text.size()));  // an environment string ends at a NUL

  setenv("REQUEST_METHOD", "GET", 1);
  setenv("QUERY_STRING", text.c_str(), 1);
  CgiResetParamsForTest();
  const int count = getvals();
  if (count < 0) abort();
  if (const char* cmd = getval("cmd")) {
    if (strlen(cmd) > text.size()) abort();
  }

  std::string whole = text;
  ParsePHPSes(&whole[0], nullptr);
  std::string named = text;
  char name[] = "user";
  PHPSesSet set = ParsePHPSes(&named[0], name);
  for (auto& entry : set) free(entry.second.value);
  free(getPHPSessionID(text.c_str()));
  return 0;
}
