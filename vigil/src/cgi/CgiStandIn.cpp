// STAND-IN reply of the web commands not built yet.
#include "cgi/CgiStandIn.h"

#include <cstdio>

#include "cgi/CgiReply.h"

int CgiStandIn(const char* handler) {
  CgiHeaderLines("text/plain");
  printf("STAND-IN %s: not built yet\n", handler);
  return 0;
}
