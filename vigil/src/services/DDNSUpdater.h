// CDDNSUpdater keeps one dynamic-DNS host name pointed at the appliance's
// public IPv4 address, with the "DynDns" or the "DtDNS" provider. One call of
// Update is one step: when updates are on and the interval has passed, it
// asks a public-IP check service for the public address, resolves the host
// name and, when the two differ, sends the provider's update request. The
// requests are plain HTTP: that is what the providers' update interfaces
// speak.
//
// The check service and the two update hosts are reached at the hosts and
// ports of "ddns.ini"'s section "DDNSServers" (keys "CheckHost",
// "CheckPort", "DynDnsHost", "DynDnsPort", "DtDNSHost", "DtDNSPort"); a
// missing or empty host, and a port outside 1..65535, give the providers'
// own hosts and port 80.
//
// Settings that no request can carry (a line break in the host name, user
// name or password; "user:password" of more than 63 characters for DynDns),
// and a DynDns answer after which the provider wants no repeat ("badauth",
// "nohost", "notfqdn", "abuse", "badagent"), write one assertion line and
// stop the updater until the settings are loaded again (ResetLastUpdateTime,
// which every load ends with): a provider blocks an account that keeps
// failing. StatusText says so. Credentials are never logged.
//
// Threads: an object belongs to one thread (the worker process's main
// thread, or the camera monitor's). The static lookups keep no state and
// serve any thread; the dynamic-DNS web command uses them to show the public
// address and a host name's address.
#pragma once

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"

// Where one of the three services listens.
struct DDNSEndpoint {
  QvString host;
  DWORD port;
};

struct DDNSEndpoints {
  DDNSEndpoint check;   // the public-IP check service, path "/"
  DDNSEndpoint dynDns;  // the DynDns update host
  DDNSEndpoint dtDns;   // the DtDNS update host
};

class CDDNSUpdater {
 public:
  // Disabled, interval 16 minutes, last check at the zero time point, the
  // default endpoints.
  CDDNSUpdater();
  virtual ~CDDNSUpdater();

  // Each stores its value; TRUE.
  BOOL SetDDNSEnabled(BOOL enabled);
  // "DynDns" or "DtDNS", exact case; any other name checks but never sends.
  BOOL SetDDNSServer(const QvString& server);
  BOOL SetDDNSUsername(const QvString& user);
  BOOL SetDDNSPassword(const QvString& password);
  BOOL SetDDNSHostname(const QvString& host);
  // Minutes, 2 to 256; any other value gives 16.
  BOOL SetDDNSUpdateInterval(int minutes);
  void SetDDNSEndpoints(const DDNSEndpoints& endpoints) { m_endpoints = endpoints; }

  // The next Update checks at once, and an updater stopped by a refusal runs
  // again.
  void ResetLastUpdateTime();

  // Reads "ddns.ini" (section "DDNSSettings", and "DDNSServers"), passes
  // every key to its setter and ends with ResetLastUpdateTime. FALSE, with
  // nothing changed, when the file is missing or cannot be read.
  BOOL LoadSettings();

  // One step (see above); 0 in every case. Blocks for the name lookup and up
  // to 5000 ms for each HTTP exchange.
  DWORD Update();

  // What the updater does, one line for the worker's status file: "off"
  // (updates disabled), "on", or "stopped: " and why ("the provider
  // answered badauth", "the settings make no request") followed by "; no
  // update until the settings change".
  QvString StatusText() const;

  // The public IPv4 address as the check service of "ddns.ini" (or the
  // default one) reports it; empty on any failure. The address is the last
  // run of digits and dots in the reply body, which must be status 200 and
  // shorter than 2048 bytes.
  static QvString GetIP();
  static QvString GetIP(const DDNSEndpoint& check);
  // The first IPv4 address of the host name in dotted form; empty for a
  // null or empty name or one that does not resolve.
  static QvString GetIPFromHostname(const char* host);
  // TRUE for a text of digits and dots holding three dots, a dot at its end
  // not counted; the groups themselves are not checked.
  static BOOL CheckIP(QvString ip);

  // The request targets, host name and password query-encoded.
  static QvString DynDnsUpdatePath(const QvString& host);
  static QvString DtDNSUpdatePath(const QvString& host, const QvString& password);

  // The defaults, and those "ddns.ini" names (defaults when it cannot be read).
  static DDNSEndpoints DefaultEndpoints();
  static DDNSEndpoints LoadEndpoints();

  // Hands "DDNS: " + log to the system text log when the process has one
  // (only the daemon does); TRUE.
  BOOL DDNSLog(QvString log);

 private:
  // FALSE, with an assertion line, when the settings of the provider in use
  // cannot make a request.
  BOOL SettingsFitRequest() const;
  void SendDynDns();
  void SendDtDNS();

  BOOL m_DDNSEnabled;
  QvString m_DDNSServer;
  QvString m_DDNSUsername;
  QvString m_DDNSPassword;
  QvString m_DDNSHostname;
  int m_UpdateInterval;
  // The last check in which both addresses were valid.
  CDateTime m_lastUpdateTime;
  DDNSEndpoints m_endpoints;
  // Stopped until the next ResetLastUpdateTime, and why.
  BOOL m_refused;
  QvString m_stopReason;
};
