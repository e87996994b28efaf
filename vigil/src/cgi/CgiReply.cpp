#include "cgi/CgiReply.h"

#include <cstdio>

void CgiHeaderLines(const char* contentType) {
  printf("Content-Type: %s\r\n", contentType);
  printf("Expires: Thu, 19 Nov 1981 08:52:00 GMT\r\n");
  printf("Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\n");
  printf("Pragma: no-cache\r\n\r\n");
}

void CgiErrorPage(const char* message) {
  CgiHeaderLines("text/html");
  printf("<html><head><title>Error</title></head><body><H1>%s</H1></body></html>\n", message);
}

void CgiLowerHeaderLines(const char* contentType, long contentLength) {
  printf("Content-type: %s\r\n", contentType);
  printf("Expires: Thu, 19 Nov 1981 08:52:00 GMT\r\n");
  printf("Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\n");
  printf("Pragma: no-cache\r\n");
  if (contentLength >= 0) printf("Content-Length: %ld\r\n", contentLength);
  printf("\r\n");
}
