// STAND-IN for the dynamic-DNS process ("vigil ddns_worker") and its client
// until the archive and services subsystem is built. The worker says so and
// returns; the client stores its settings and never updates.
//
// CDDNSUpdater: one object per owner thread (the camera monitor's timer).
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"

// The dynamic-DNS process; returns 0.
int do_ddns_update_worker(int argc, char** argv);

class CDDNSUpdater {
 public:
  CDDNSUpdater();
  ~CDDNSUpdater();

  void SetDDNSEnabled(int enabled) { m_enabled = enabled; }
  void SetDDNSServer(const QvString& server) { m_server = server; }
  void SetDDNSUsername(const QvString& user) { m_user = user; }
  void SetDDNSPassword(const QvString& password) { m_password = password; }
  void SetDDNSHostname(const QvString& host) { m_host = host; }
  // Minutes, 2 to 256; any other value gives 16.
  void SetDDNSUpdateInterval(int minutes);
  void ResetLastUpdateTime() { m_lastUpdate = 0; }
  // The stand-in never sends an update: FALSE.
  BOOL Update();

 private:
  int m_enabled;
  QvString m_server;
  QvString m_user;
  QvString m_password;
  QvString m_host;
  int m_intervalMinutes;
  DWORD m_lastUpdate;
};
