#include "Replon/app/Privilege.h"

namespace replon {

namespace {

BOOL TestBit(DWORD low, DWORD high, int bit) {
  if (bit < 0 || bit > 63) return FALSE;
  const uint64_t mask = (static_cast<uint64_t>(high) << 32) | low;
  return (mask & (uint64_t{1} << bit)) != 0 ? TRUE : FALSE;
}

}  // namespace

uint64_t GetDefaultPrivileges(int level) {
  switch (level) {
    case 0: return 0xF803;
    case 1: return ~uint64_t{0};
    case 2: return 0xFEC7;
    default: return 0;
  }
}

BOOL HasPrivilege(DWORD low, DWORD high, int id) { return TestBit(low, high, id); }

BOOL HasPrivilegeOther(DWORD low, DWORD high, int id) { return TestBit(low, high, id < 1000 ? id : id - 1000); }

BOOL HasPrivilegeSentrio(DWORD low, DWORD high, int id) {
  return TestBit(low, high, id < 100 ? id : id < 200 ? id - 100 : id - 200);
}

BOOL HasPrivilegeOfType(int serverType, uint64_t mask, int id) {
  const DWORD low = static_cast<DWORD>(mask), high = static_cast<DWORD>(mask >> 32);
  if (serverType == 2) return HasPrivilegeOther(low, high, id);
  if (serverType == 1) return HasPrivilegeSentrio(low, high, id);
  return HasPrivilege(low, high, id);
}

}  // namespace replon
