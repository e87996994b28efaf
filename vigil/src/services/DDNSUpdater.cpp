#include "services/DDNSUpdater.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Base64Utils.h"
#include "base/Globals.h"
#include "base/HttpHelper.h"
#include "base/HttpText.h"
#include "base/IniFile.h"
#include "base/NetResolve_linux.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "core/QvLogD.h"

namespace {

constexpr int kTimeoutMs = 5000;
// The check reply is read into this many bytes, its terminator included.
constexpr int kCheckBodySize = 2048;
// "user:password" of the DynDns credentials.
constexpr size_t kMaxCredentials = 63;
constexpr const char* kUserAgent = "ZYLO DDNS Updater/1.0.0";
constexpr const char* kSettingsSection = "DDNSSettings";
constexpr const char* kServersSection = "DDNSServers";

// DynDns answers after which a client that asks again is blocked.
constexpr const char* kFinalRefusals[] = {"badauth", "nohost", "notfqdn", "abuse", "badagent"};

bool HasLineBreak(const QvString& text) { return text.find_first_of("\r\n") != std::string::npos; }

DDNSEndpoint ReadEndpoint(CIniFile& ini, const char* hostKey, const char* portKey, const DDNSEndpoint& fallback) {
  DDNSEndpoint endpoint = fallback;
  const std::string host = ini.GetValue(hostKey, kServersSection);
  if (!host.empty()) endpoint.host = host.c_str();
  const int port = ini.GetIntValue(portKey, kServersSection, 80);
  endpoint.port = port >= 1 && port <= 65535 ? static_cast<DWORD>(port) : 80;
  return endpoint;
}

DDNSEndpoints ReadEndpoints(CIniFile& ini) {
  const DDNSEndpoints fallback = CDDNSUpdater::DefaultEndpoints();
  DDNSEndpoints endpoints;
  endpoints.check = ReadEndpoint(ini, "CheckHost", "CheckPort", fallback.check);
  endpoints.dynDns = ReadEndpoint(ini, "DynDnsHost", "DynDnsPort", fallback.dynDns);
  endpoints.dtDns = ReadEndpoint(ini, "DtDNSHost", "DtDNSPort", fallback.dtDns);
  return endpoints;
}

// The path of "ddns.ini"; empty when it is missing or unreadable.
std::string SettingsPath() {
  char* path = GetIniLocation("ddns.ini", INI_PERM_RO);
  if (path == nullptr) return std::string();
  std::string found = path;
  free(path);
  return found;
}

}  // namespace

CDDNSUpdater::CDDNSUpdater()
    : m_DDNSEnabled(FALSE), m_UpdateInterval(16), m_endpoints(DefaultEndpoints()), m_refused(FALSE) {}

CDDNSUpdater::~CDDNSUpdater() = default;

BOOL CDDNSUpdater::SetDDNSEnabled(BOOL enabled) {
  m_DDNSEnabled = enabled;
  return TRUE;
}

BOOL CDDNSUpdater::SetDDNSServer(const QvString& server) {
  m_DDNSServer = server;
  return TRUE;
}

BOOL CDDNSUpdater::SetDDNSUsername(const QvString& user) {
  m_DDNSUsername = user;
  return TRUE;
}

BOOL CDDNSUpdater::SetDDNSPassword(const QvString& password) {
  m_DDNSPassword = password;
  return TRUE;
}

BOOL CDDNSUpdater::SetDDNSHostname(const QvString& host) {
  m_DDNSHostname = host;
  return TRUE;
}

BOOL CDDNSUpdater::SetDDNSUpdateInterval(int minutes) {
  m_UpdateInterval = minutes >= 2 && minutes <= 256 ? minutes : 16;
  return TRUE;
}

void CDDNSUpdater::ResetLastUpdateTime() {
  m_lastUpdateTime = CDateTime();
  m_refused = FALSE;
}

DDNSEndpoints CDDNSUpdater::DefaultEndpoints() {
  DDNSEndpoints endpoints;
  endpoints.check = {"checkip.dyndns.org", 80};
  endpoints.dynDns = {"members.dyndns.org", 80};
  endpoints.dtDns = {"www.dtdns.com", 80};
  return endpoints;
}

DDNSEndpoints CDDNSUpdater::LoadEndpoints() {
  const std::string path = SettingsPath();
  if (path.empty()) return DefaultEndpoints();
  CIniFile ini(path.c_str(), INI_MODE_RO);
  return ini.IsOpened() ? ReadEndpoints(ini) : DefaultEndpoints();
}

BOOL CDDNSUpdater::LoadSettings() {
  const std::string path = SettingsPath();
  if (path.empty()) return FALSE;
  CIniFile ini(path.c_str(), INI_MODE_RO);
  if (!ini.IsOpened()) return FALSE;
  SetDDNSEnabled(ini.GetIntValue("DDNSEnable", kSettingsSection, 0));
  SetDDNSServer(ini.GetValue("DDNSServer", kSettingsSection));
  SetDDNSUsername(ini.GetValue("DDNSUsername", kSettingsSection));
  SetDDNSPassword(ini.GetValue("DDNSPassword", kSettingsSection));
  SetDDNSHostname(ini.GetValue("DDNSHostname", kSettingsSection));
  SetDDNSUpdateInterval(ini.GetIntValue("DDNSUpdateInterval", kSettingsSection, 16));
  SetDDNSEndpoints(ReadEndpoints(ini));
  ResetLastUpdateTime();
  return TRUE;
}

DWORD CDDNSUpdater::Update() {
  if (!m_DDNSEnabled || m_refused) return 0;
  if (!SettingsFitRequest()) {
    m_refused = TRUE;
    m_stopReason = "the settings make no request";
    return 0;
  }
  // A clock set back gives a negative difference: no check until the
  // present lies a full interval past the last one again.
  if (CDateTime::GetPresentTime() - m_lastUpdateTime < CDateTimeSpan(0, 0, m_UpdateInterval, 0)) return 0;

  const QvString publicIp = GetIP(m_endpoints.check);
  if (!CheckIP(publicIp)) return 0;
  const QvString hostIp = GetIPFromHostname(m_DDNSHostname.c_str());
  if (!CheckIP(hostIp)) return 0;
  // Every check with two valid addresses starts a new interval, whether a
  // request follows or not.
  m_lastUpdateTime = CDateTime::GetPresentTime();
  if (publicIp == hostIp) return 0;

  if (m_DDNSServer == "DynDns") {
    SendDynDns();
  } else if (m_DDNSServer == "DtDNS") {
    SendDtDNS();
  } else {
    return 0;
  }
  QvString line = "Update ";
  line += m_DDNSHostname;
  line += " to ";
  line += publicIp;
  DDNSLog(line);
  return 0;
}

BOOL CDDNSUpdater::SettingsFitRequest() const {
  const bool dynDns = m_DDNSServer == "DynDns";
  if (!dynDns && m_DDNSServer != "DtDNS") return TRUE;
  if (HasLineBreak(m_DDNSHostname) || HasLineBreak(m_DDNSPassword) || (dynDns && HasLineBreak(m_DDNSUsername))) {
    QV_ASSERT_FAILF("dynamic DNS: a setting holds a line break; no update until the settings change");
    return FALSE;
  }
  if (dynDns && m_DDNSUsername.size() + 1 + m_DDNSPassword.size() > kMaxCredentials) {
    QV_ASSERT_FAILF(
        "dynamic DNS: user name, colon and password longer than %zu characters; no update until the "
        "settings change",
        kMaxCredentials);
    return FALSE;
  }
  return TRUE;
}

QvString CDDNSUpdater::DynDnsUpdatePath(const QvString& host) {
  QvString path = "/nic/update?system=dyndns&hostname=";
  path += HttpQueryEncode(host.c_str());
  return path;
}

QvString CDDNSUpdater::DtDNSUpdatePath(const QvString& host, const QvString& password) {
  QvString path = "/api/autodns.cfm?id=";
  path += HttpQueryEncode(host.c_str());
  path += "&pw=";
  path += HttpQueryEncode(password.c_str());
  return path;
}

void CDDNSUpdater::SendDynDns() {
  QvString credentials = m_DDNSUsername;
  credentials += ':';
  credentials += m_DDNSPassword;
  CBase64Utils base64;
  char* auth = base64.Encode(&credentials[0], static_cast<int>(credentials.size()), false);
  if (auth == nullptr) return;
  CHttpHelper http(m_endpoints.dynDns.host.c_str(), m_endpoints.dynDns.port);
  http.SetSendHost(TRUE);
  http.SetBase64Auth(auth);
  free(auth);
  http.SetUserAgent(kUserAgent);
  http.SetRecvTimeout(kTimeoutMs);
  http.SetResponseTimeout(kTimeoutMs);
  char reply[kCheckBodySize] = {0};
  int status = 0;
  if (!http.HttpOperationRead(DynDnsUpdatePath(m_DDNSHostname).c_str(), reply, sizeof(reply), kTimeoutMs, status)) {
    return;
  }
  const size_t word = strcspn(reply, " \t\r\n");
  for (const char* refusal : kFinalRefusals) {
    if (strlen(refusal) == word && strncmp(reply, refusal, word) == 0) {
      QV_ASSERT_FAILF("dynamic DNS: the provider answered %s; no update until the settings change", refusal);
      m_refused = TRUE;
      m_stopReason = QvString("the provider answered ") + refusal;
      return;
    }
  }
}

QvString CDDNSUpdater::StatusText() const {
  if (!m_DDNSEnabled) return "off";
  if (!m_refused) return "on";
  return "stopped: " + m_stopReason + "; no update until the settings change";
}

void CDDNSUpdater::SendDtDNS() {
  CHttpHelper http(m_endpoints.dtDns.host.c_str(), m_endpoints.dtDns.port);
  http.SetSendHost(TRUE);
  http.SetRecvTimeout(kTimeoutMs);
  // The provider's answer changes nothing: a failed update is repeated when
  // the addresses still differ after the next interval.
  http.HttpOperation(DtDNSUpdatePath(m_DDNSHostname, m_DDNSPassword).c_str(), kTimeoutMs);
}

QvString CDDNSUpdater::GetIP() { return GetIP(LoadEndpoints().check); }

QvString CDDNSUpdater::GetIP(const DDNSEndpoint& check) {
  CHttpHelper http(check.host.c_str(), check.port);
  http.SetRecvTimeout(kTimeoutMs);
  http.SetResponseTimeout(kTimeoutMs);
  char body[kCheckBodySize] = {0};
  // A longer body is refused whole rather than cut: a cut could end inside
  // an address and leave a shorter, wrong one.
  if (!http.HttpOperationRead("/", body, sizeof(body), kTimeoutMs)) body[0] = '\0';
  QvString ip;
  bool newRun = true;
  for (const char* p = body; *p != '\0'; ++p) {
    if (isdigit(static_cast<unsigned char>(*p)) || *p == '.') {
      if (newRun) {
        ip.clear();
        newRun = false;
      }
      ip += *p;
    } else {
      newRun = true;
    }
  }
  return ip;
}

QvString CDDNSUpdater::GetIPFromHostname(const char* host) {
  uint32_t addr = 0;
  if (host == nullptr || !NetResolveIPv4(host, &addr)) return QvString();
  return NetIPv4Text(addr).c_str();
}

BOOL CDDNSUpdater::CheckIP(QvString ip) {
  for (char c : ip) {
    if (!isdigit(static_cast<unsigned char>(c)) && c != '.') return FALSE;
  }
  int dots = 0;
  // A dot at the start ends the count; one at the end is not counted.
  for (size_t at = ip.find('.'); at != std::string::npos && at > 0; at = ip.find('.', at + 1)) {
    if (at != ip.size() - 1) ++dots;
  }
  return dots == 3;
}

BOOL CDDNSUpdater::DDNSLog(QvString log) {
  if (g_pSystemLogd != nullptr) g_pSystemLogd->WriteDDNSLog(log.c_str());
  return TRUE;
}
