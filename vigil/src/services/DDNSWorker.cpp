#include "services/DDNSWorker.h"

#include <cstdio>

int do_ddns_update_worker(int, char**) {
  printf("vigil ddns_worker: the dynamic-DNS process is not built yet\n");
  return 0;
}

CDDNSUpdater::CDDNSUpdater() : m_enabled(0), m_intervalMinutes(16), m_lastUpdate(0) {}

CDDNSUpdater::~CDDNSUpdater() {}

void CDDNSUpdater::SetDDNSUpdateInterval(int minutes) {
  m_intervalMinutes = (minutes >= 2 && minutes <= 256) ? minutes : 16;
}

BOOL CDDNSUpdater::Update() { return FALSE; }
