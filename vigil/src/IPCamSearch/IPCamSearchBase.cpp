#include "IPCamSearch/IPCamSearchBase.h"

#include <algorithm>

IPCamSearchBase::~IPCamSearchBase() {
  CQvAutoLock lock(&cs);
  found_hosts.clear();
}

BOOL IPCamSearchBase::IsNewHost(const char* host) {
  if (host == nullptr) return FALSE;
  CQvAutoLock lock(&cs);
  return std::find(found_hosts.begin(), found_hosts.end(), QvString(host)) == found_hosts.end() ? TRUE : FALSE;
}

BOOL IPCamSearchBase::AddHost(const char* host) {
  if (host == nullptr) return FALSE;
  if (IsNewHost(host)) {
    CQvAutoLock lock(&cs);
    found_hosts.push_back(host);
  }
  return TRUE;
}
