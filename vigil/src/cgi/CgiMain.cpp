#include "cgi/CgiMain.h"

#include <cstdio>

int cgi_main(int, char**) {
  printf("Content-Type: text/plain\r\n\r\n");
  printf("vigil cgi_main: the web commands are not built yet\n");
  return 0;
}
