// The privilege tests of the logged-in user: a privilege id maps to a bit
// of the 64-bit mask by the server's type (the three kinds of server
// number their privileges differently). The mask comes as the two 32-bit
// halves a server entry keeps. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "base/Types.h"

namespace replon {

// Level 0: 0xF803; 1: every bit; 2: 0xFEC7; any other: 0.
uint64_t GetDefaultPrivileges(int level);
// Bit id (servers of type 0 and -1).
BOOL HasPrivilege(DWORD low, DWORD high, int id);
// Bit id, or id - 1000 from 1000 on (type 2).
BOOL HasPrivilegeOther(DWORD low, DWORD high, int id);
// Bit id, id - 100 from 100, id - 200 from 200 on (type 1).
BOOL HasPrivilegeSentrio(DWORD low, DWORD high, int id);
// The test the server type calls for.
BOOL HasPrivilegeOfType(int serverType, uint64_t mask, int id);

}  // namespace replon
