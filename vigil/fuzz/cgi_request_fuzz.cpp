// A web request's text as the CGI front end parses it: the query string
// through getval, and the same bytes as PHP-session and cookie text.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgi/CgiParams.h"
#include "cgi/CgiSession.h"

namespace {

// QUERY_STRING points into a buffer of ours (putenv keeps the pointer): setenv
// copies every new value into a store the C library never frees, which ran a
// long fuzz run out of memory. The parser unescapes in place, so each run
// gets a fresh copy; the previous one is freed once the environment no
// longer points at it.
std::vector<char> g_queryEntry;

void SetQueryString(const std::string& text) {
  static const char kName[] = "QUERY_STRING=";
  std::vector<char> entry(kName, kName + sizeof kName - 1);
  entry.insert(entry.end(), text.begin(), text.end());
  entry.push_back('\0');
  putenv(entry.data());
  g_queryEntry.swap(entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(strnlen(text.c_str(), text.size()));  // an environment string ends at a NUL

  static const bool methodSet = setenv("REQUEST_METHOD", "GET", 1) == 0;
  if (!methodSet) abort();
  SetQueryString(text);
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
