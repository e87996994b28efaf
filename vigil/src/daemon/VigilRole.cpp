#include "daemon/VigilRole.h"

#include <cstring>

VIGIL_ROLE SelectVigilRole(int argc, char** argv, BOOL hasRequestMethod) {
  if (hasRequestMethod || (argc >= 1 && strstr(argv[0], "cgi_main") != nullptr)) return VIGIL_ROLE_CGI;
  if (argc < 2) return VIGIL_ROLE_DAEMON;
  if (strcmp(argv[1], "autobackup") == 0) return VIGIL_ROLE_ARCHIVE;
  if (strcmp(argv[1], "ddns_worker") == 0) return VIGIL_ROLE_DDNS;
  return VIGIL_ROLE_BAD_PARAMETER;
}
