// The role a vigil process plays, chosen from its environment, program name
// and first argument.
//
// Thread-safe: no state.
#pragma once

#include "base/Types.h"

enum VIGIL_ROLE {
  VIGIL_ROLE_CGI,           // REQUEST_METHOD set, or "cgi_main" in the program name
  VIGIL_ROLE_DAEMON,        // no argument
  VIGIL_ROLE_ARCHIVE,       // "autobackup"
  VIGIL_ROLE_DDNS,          // "ddns_worker"
  VIGIL_ROLE_BAD_PARAMETER  // anything else
};

// The first rule that holds decides: CGI, daemon, archive, dynamic DNS, bad
// parameter. Arguments after the first are not looked at.
// REQUIRES: argc >= 1 and argv[0] .. argv[argc - 1] are not null.
VIGIL_ROLE SelectVigilRole(int argc, char** argv, BOOL hasRequestMethod);
