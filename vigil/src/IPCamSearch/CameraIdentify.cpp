#include "IPCamSearch/CameraIdentify.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/HttpHelper.h"
#include "base/IniFile.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "core/IPCamFamilyLookup.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kBodyLimit = 4095;
// Read room for a description: more than this fails the fetch outright.
constexpr int kFetchRoom = 65536;
constexpr int kFetchTimeoutMs = 5000;
constexpr int kDefaultPort = 80;

std::string g_eneoMaker[2];

template <size_t N>
void SetPart(char (&field)[N], const char* text, size_t len) {
  if (len > N - 1) len = N - 1;
  memcpy(field, text, len);
  field[len] = '\0';
}

// Cut to the field, as the fields always were.
template <size_t N>
void Set(char (&field)[N], const char* text) {
  SetPart(field, text, strlen(text));
}

bool Has(const char* text, const char* part) { return strstr(text, part) != nullptr; }

// The family's own form of a reported model name; left as reported when the
// family gives none.
void FamilyModelName(LITE_MANUFACTURER family, char* modelName) {
  const IPCamFamilyExtras* row = IPCamFindFamily(family);
  if (row != nullptr && row->normalizeModelName != nullptr) row->normalizeModelName(modelName);
}
bool Is(const char* text, const char* other) { return strcmp(text, other) == 0; }

bool HasAny(const char* text, std::initializer_list<const char*> parts) {
  for (const char* p : parts)
    if (Has(text, p)) return true;
  return false;
}

bool IsAny(const char* text, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (Is(text, n)) return true;
  return false;
}

// The text between open and close, each found from the start of the body;
// empty when either is missing or close comes first.
template <size_t N>
void Between(const char* body, const char* open, const char* close, char (&field)[N]) {
  field[0] = '\0';
  const char* o = strstr(body, open);
  const char* c = strstr(body, close);
  if (o == nullptr || c == nullptr) return;
  o += strlen(open);
  if (c < o) return;
  SetPart(field, o, static_cast<size_t>(c - o));
}

bool IsHex(char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; }

// Twelve digits as XX-XX-XX-XX-XX-XX.
template <size_t N>
void Dashed(const char* digits, size_t count, char (&out)[N]) {
  std::string t;
  for (size_t i = 0; i < count; ++i) {
    t += digits[i];
    if (i % 2 == 1 && i + 1 < count) t += '-';
  }
  Set(out, t.c_str());
}

// The last 12 hexadecimal digits before "</UDN>"; "N/A" without it or
// without 12 digits, empty without "<UDN>".
void UdnMac(const char* body, char (&mac)[32]) {
  mac[0] = '\0';
  if (strstr(body, "<UDN>") == nullptr) return;
  const char* end = strstr(body, "</UDN>");
  std::string digits;
  for (const char* p = end; p != nullptr && p > body && digits.size() < 12;) {
    --p;
    if (IsHex(*p)) digits.insert(digits.begin(), *p);
  }
  if (digits.size() < 12) {
    Set(mac, "N/A");
    return;
  }
  Dashed(digits.c_str(), 12, mac);
}

// The older form: the 12 characters before "</UDN>" once trailing blanks,
// tabs and line feeds are passed, whatever they are. Empty when there are
// not 12 (or no closing tag).
void UdnMacOld(const char* body, char (&mac)[32]) {
  mac[0] = '\0';
  if (strstr(body, "<UDN>") == nullptr) return;
  const char* end = strstr(body, "</UDN>");
  if (end == nullptr) return;
  while (end > body && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n')) --end;
  if (end - body < 12) return;
  Dashed(end - 12, 12, mac);
}

void ReadFields(const char* body, SsdpFields& f) {
  Between(body, "<manufacturer>", "</manufacturer>", f.vendor);
  Between(body, "<modelNumber>", "</modelNumber>", f.modelNumber);
  Between(body, "<modelName>", "</modelName>", f.modelName);
  const char* hik = strstr(body, "<friendlyName>HIKVISION");
  if (hik != nullptr) {
    // That maker shows its address in the friendly name after one separator.
    f.presentation[0] = '\0';
    const char* start = hik + strlen("<friendlyName>HIKVISION") + 1;
    const char* close = strstr(body, "</friendlyName>");
    if (close != nullptr && close >= start) SetPart(f.presentation, start, static_cast<size_t>(close - start));
  } else {
    Between(body, "<presentationURL>", "</presentationURL>", f.presentation);
  }
}

struct DescriptionUrl {
  std::string host;
  int port = kDefaultPort;
  std::string path;
};

// "http://host:port/path" or "http://host/path".
bool ParseDescriptionUrl(const char* url, DescriptionUrl& out) {
  while (*url == ' ') ++url;
  if (strncmp(url, "http://", 7) != 0) return false;
  const char* host = url + 7;
  const char* colon = strchr(host, ':');
  const char* slash = strchr(host, '/');
  if (colon == nullptr && slash == nullptr) return false;
  const char* hostEnd = colon != nullptr ? colon : slash;
  out.host.assign(host, static_cast<size_t>(hostEnd - host));
  if (strncmp(host, "169.254", 7) == 0) return false;
  if (colon != nullptr) {
    const char* path = strchr(colon + 1, '/');
    if (path == nullptr) return false;
    out.port = atoi(std::string(colon + 1, static_cast<size_t>(path - colon - 1)).c_str());
    out.path = path;
  } else {
    out.port = kDefaultPort;
    out.path = slash;
  }
  return true;
}

int Details(char* url, char* vendor, char* modelNumber, char* macText, char* presentation, char* modelName,
            const char* onlyHost, void (*read)(const char*, SsdpFields&)) {
  if (url == nullptr || vendor == nullptr || modelNumber == nullptr || macText == nullptr || presentation == nullptr ||
      modelName == nullptr)
    return 0;
  DescriptionUrl u;
  if (!ParseDescriptionUrl(url, u)) return 0;
  // Any host on the network could otherwise point the recorder at another.
  if (onlyHost != nullptr && u.host != onlyHost) return 0;
  std::vector<char> body(kFetchRoom, '\0');
  CHttpHelper http(u.host.c_str(), static_cast<DWORD>(u.port));
  http.SetHTTPVersion(CHttpHelper::HTTP_VERSION_11);
  http.SetSendHost(TRUE);
  http.SetResponseTimeout(kFetchTimeoutMs);
  if (!http.HttpOperationRead(u.path.c_str(), body.data(), kFetchRoom, kFetchTimeoutMs)) body[0] = '\0';
  body[kBodyLimit] = '\0';
  SsdpFields f;
  read(body.data(), f);
  strcpy(vendor, f.vendor);
  strcpy(modelNumber, f.modelNumber);
  strcpy(macText, f.macText);
  strcpy(presentation, f.presentation);
  strcpy(modelName, f.modelName);
  return 1;
}

}  // namespace

void SplitPresentation(const char* presentation, std::string& address, int& port) {
  port = kDefaultPort;
  const char* http = strstr(presentation, "http://");
  if (http == nullptr) {
    address = presentation;
    return;
  }
  const char* start = http + 7;
  const char* end = strchr(start, ':');
  if (end == nullptr) end = strchr(start, '/');
  if (end == nullptr) {
    address = start;
  } else {
    address.assign(start, static_cast<size_t>(end - start));
    const char* next = strchr(end + 1, '/');
    std::string number = next ? std::string(end + 1, static_cast<size_t>(next - end - 1)) : std::string(end + 1);
    port = atoi(number.c_str());
  }
  if (port < 1) port = kDefaultPort;
}

namespace {

// Where the brand-specific and generic model rules agree in both versions.
void AxisRules(SsdpFields& f, bool withM3114) {
  if (char* blank = strchr(f.modelNumber, ' ')) *blank = '\0';
  if (Is(f.modelNumber, "231D+")) {
    Set(f.modelNumber, "231D");
  } else if (Is(f.modelNumber, "232D+")) {
    Set(f.modelNumber, "232D");
  } else if (withM3114 && Is(f.modelNumber, "M3114")) {
    Set(f.modelNumber, "M3114-R");
  } else if (Has(f.modelNumber, "-V") && !HasAny(f.modelNumber, {"216FD-V", "216MFD-V", "P3301-V"})) {
    if (char* dash = strchr(f.modelNumber, '-')) *dash = '\0';
  }
}

// The "FCS-4" and "IK-WD01A" rules; true when a later brand rule may follow.
bool GenericRules(SsdpFields& f) {
  if (Has(f.modelNumber, "FCS-4") && strlen(f.modelNumber) == 8) {
    if (Has(f.modelNumber, "FCS-4010")) return false;
    Set(f.modelNumber, "FCS-4x00");
    return false;
  }
  if (Has(f.modelNumber, "IK-WD01A")) {
    Set(f.modelNumber, "IK-WD01A");
    return false;
  }
  return true;
}

LITE_MANUFACTURER FindManufacturer(LITE_BRAND brand, SsdpFields& f, const char** model) {
  *model = f.modelNumber;
  LITE_MANUFACTURER m = IPCamCheckManufacturer(brand, f.modelNumber);
  if (brand == LITE_BRAND_LEVELONE && m == LITE_MANUFACTORER_NONE &&
      IsAny(f.modelNumber, {"WCS-2010", "FCS-1030", "WCS-2030"}))
    m = LITE_MANUFACTORER_VIVOTEK;
  if (m == LITE_MANUFACTORER_NONE) {
    *model = f.modelName;
    m = IPCamCheckManufacturer(brand, f.modelName);
  }
  return m;
}

const char* ProtocolText(LITE_PROTOCOL p) {
  static const char* const kNames[] = {"None", "TCP", "UDP", "HTTP"};
  int i = static_cast<int>(p);
  return kNames[i < 0 || i > 3 ? 0 : i];
}

// The length of the valid UTF-8 character (one XML may carry) at p, or 0.
size_t Utf8CharLength(const unsigned char* p) {
  const unsigned c = p[0];
  size_t len;
  unsigned cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return len;
}

// A device's text without control characters (a line end would split its
// record, the others spoil the poll's XML) and invalid UTF-8, in place.
void DropUnsafe(char* text) {
  unsigned char* in = reinterpret_cast<unsigned char*>(text);
  char* out = text;
  while (*in != '\0') {
    if (*in < 0x80) {
      if (*in >= 0x20 && *in != 0x7F) *out++ = static_cast<char>(*in);
      ++in;
      continue;
    }
    const size_t len = Utf8CharLength(in);
    for (size_t i = 0; i < len; ++i) *out++ = static_cast<char>(in[i]);
    in += len == 0 ? 1 : len;
  }
  *out = '\0';
}

// text cut to size - 1 bytes, cleaned, then escaped within size bytes.
template <size_t N>
void Escaped(char (&out)[N], const char* text) {
  Set(out, text ? text : "");
  DropUnsafe(out);
  escapeXML(out, static_cast<int>(N));
}

// Both result forms; account says whether the default account is written.
int WriteRecord(FILE* file, bool account, bool byBrand, LITE_BRAND brand, LITE_MANUFACTURER manufacturer,
                const char* model, const char* address, int port, const char* macText) {
  if (manufacturer == LITE_MANUFACTORER_NONE || file == nullptr) return 0;
  LITE_CONNECT_PARAM param;
  memset(&param, 0, sizeof(param));
  param.Brand = brand;
  param.Manufacturer = manufacturer;
  snprintf(param.ModelName, sizeof(param.ModelName), "%s", model ? model : "");
  const char* protocol = ProtocolText(IPCamGetDefaultProtocol(&param));
  char vendor[1024], modelText[1024], mac[1024], ip[1024];
  Escaped(vendor, IPCamGetBrandName(brand));
  Escaped(modelText, model);
  Escaped(mac, macText);
  Escaped(ip, address);
  const int channels = IPCamGetCamNumInfo(&param);
  if (!account) {
    fprintf(file,
            "<IPCamera>%s<ipaddr>%s</ipaddr><port>%d</port><vendor>%s</vendor><vendorID>%d</vendorID><model>%s</model>"
            "<mac>%s</mac><defaultProtocol>%s</defaultProtocol><videochannel>%d</videochannel></IPCamera>\n",
            byBrand ? "<Method>by brand</Method>" : "", ip, port, vendor, static_cast<int>(brand), modelText, mac,
            protocol, channels);
  } else {
    char user[256] = "", password[256] = "";
    if (!IPCamGetDefaultUserNamePassword(&param, user, password)) user[0] = password[0] = '\0';
    char userText[256], passwordText[256];
    Escaped(userText, user);
    Escaped(passwordText, password);
    fprintf(file,
            "<IPCamera><ipaddr>%s</ipaddr><port>%d</port><vendor>%s</vendor><vendorID>%d</vendorID><model>%s</model>"
            "<mac>%s</mac><defaultProtocol>%s</defaultProtocol><videochannel>%d</videochannel>"
            "<defaultUsername>%s</defaultUsername><defaultPassword>%s</defaultPassword></IPCamera>\n",
            ip, port, vendor, static_cast<int>(brand), modelText, mac, protocol, channels, userText, passwordText);
  }
  fflush(file);
  return 1;
}

// The LOCATION header's value, or false.
bool Location(const BYTE* data, int length, std::string& url) {
  const char* text = reinterpret_cast<const char*>(data);
  const char* end = text + length;
  static const char kKey[] = "LOCATION:";
  const size_t keyLen = sizeof(kKey) - 1;
  for (const char* p = text; p + keyLen <= end; ++p) {
    if (strncasecmp(p, kKey, keyLen) != 0) continue;
    const char* start = p + keyLen;
    const char* stop = start;
    while (stop < end && !(stop[0] == '\r' && stop + 1 < end && stop[1] == '\n')) ++stop;
    url.assign(start, static_cast<size_t>(stop - start));
    return true;
  }
  return false;
}

}  // namespace

SearchRecordState& CurrentSearchState() {
  static SearchRecordState state;
  return state;
}

SearchRecordState& OlderSearchState() {
  static SearchRecordState state;
  return state;
}

SsdpFields::SsdpFields() { vendor[0] = modelNumber[0] = macText[0] = presentation[0] = modelName[0] = '\0'; }

void SetEneoManufacturerTexts(const char* first, const char* second) {
  g_eneoMaker[0] = first ? first : "";
  g_eneoMaker[1] = second ? second : "";
}

void LoadEneoManufacturerTexts() {
  std::string first, second;
  if (char* location = GetIniLocation("camerasearch.ini", INI_PERM_RO)) {
    CIniFile ini(location, INI_MODE_RO);
    free(location);
    if (ini.IsOpened()) {
      first = ini.GetValue("Manufacturer1", "Eneo");
      second = ini.GetValue("Manufacturer2", "Eneo");
    }
  }
  SetEneoManufacturerTexts(first.c_str(), second.c_str());
}

void ReadDescription(const char* body, SsdpFields& f) {
  ReadFields(body, f);
  UdnMac(body, f.macText);
}

void ReadDescriptionOld(const char* body, SsdpFields& f) {
  ReadFields(body, f);
  UdnMacOld(body, f.macText);
}

int GetDetails(char* url, char* vendor, char* modelNumber, char* macText, char* presentation, char* modelName,
               const char* onlyHost) {
  return Details(url, vendor, modelNumber, macText, presentation, modelName, onlyHost, ReadDescription);
}

int GetDetailsOld(char* url, char* vendor, char* modelNumber, char* macText, char* presentation, char* modelName,
                  const char* onlyHost) {
  return Details(url, vendor, modelNumber, macText, presentation, modelName, onlyHost, ReadDescriptionOld);
}

namespace {

// Rules 1 to 7, which both versions share.
bool CommonVendorRules(SsdpFields& f) {
  const char* v = f.vendor;
  if (Has(v, "Digital Data Communications Asia")) {
    Set(f.vendor, "LevelOne");
  } else if (Has(v, "Tolmo")) {
    Set(f.vendor, "Tolmo");
  } else if (Has(v, "VIVOTEK") || Has(v, "vivotek")) {
    Set(f.vendor, "Vivotek");
  } else if ((!g_eneoMaker[0].empty() && Has(v, g_eneoMaker[0].c_str())) ||
             (!g_eneoMaker[1].empty() && Has(v, g_eneoMaker[1].c_str()))) {
    Set(f.vendor, "Eneo");
    Set(f.modelNumber, f.modelName);
  } else if (Has(v, "ACTi Corporation")) {
    Set(f.vendor, "ACTi");
    Set(f.macText, "N/A");
  } else if (Has(v, "HIKVISION")) {
    Set(f.macText, "N/A");
  } else if (Has(v, "Brickcom Corporation")) {
    Set(f.vendor, "Brickcom");
  } else {
    return false;
  }
  return true;
}

}  // namespace

void ApplyVendorRules(SsdpFields& f) {
  if (CommonVendorRules(f)) return;
  const char* v = f.vendor;
  if (Has(v, "SANTEC")) {
    Set(f.vendor, "SANTEC");
  } else if (Is(v, "VT")) {
    if (Has(f.modelName, "GLS-2104")) {
      Set(f.macText, f.modelNumber);
      Set(f.modelNumber, "GLS-2104");
      Set(f.modelName, "GLS-2104");
      Set(f.vendor, "Eneo");
    } else if (HasAny(f.modelName, {"NLC-1401", "NLD-1401", "NLS-1401"})) {
      Set(f.vendor, "Eneo");
    }
  } else if (v[0] != '\0') {
    if (Is(v, "Truen Corporation")) Set(f.vendor, "Truen");
    else if (Is(v, "CAP")) Set(f.vendor, "UDP");
  } else if (HasAny(f.modelName, {"NXC-1301M", "NXC-1302M", "NXC-1401M", "NXC-1402M", "NXD-1301M", "NXD-1302M",
                                  "NXD-1401M", "NXD-1402M"})) {
    Set(f.modelNumber, f.modelName);
    Set(f.vendor, "Eneo");
  } else if (Has(f.modelName, "MPEG4 VIDEO SERVER")) {
    Set(f.macText, f.modelNumber);
    Set(f.modelNumber, "GLC-1701/IR");
    Set(f.modelName, "GLC-1701/IR");
    Set(f.vendor, "Eneo");
  } else {
    static const char* const kDynaColor[][2] = {
        {"NV102", "V1-B"}, {"NV062", "V6-B"}, {"NH061", "NH061-CCD"}, {"NH221", "NH221-CCD"}, {"NA222", "V2-B"}};
    for (const auto& m : kDynaColor) {
      if (Is(f.modelNumber, m[0])) {
        Set(f.vendor, "DynaColor");
        Set(f.modelNumber, m[1]);
        break;
      }
    }
  }
}

void ApplyVendorRulesOld(SsdpFields& f) {
  if (CommonVendorRules(f)) return;
  if (Has(f.vendor, "SANTEC")) {
    Set(f.vendor, "SANTEC");
    Set(f.macText, "N/A");
  } else if (Has(f.vendor, "Videosec")) {
    Set(f.vendor, "Videosec");
    if (Has(f.modelNumber, "AM9660M")) Set(f.modelNumber, "IBF-211");
  }
}

void ApplyModelRules(LITE_BRAND brand, SsdpFields& f) {
  switch (brand) {
    case LITE_BRAND_PANASONIC: FamilyModelName(LITE_MANUFACTORER_PANASONIC, f.modelNumber); return;
    case LITE_BRAND_HIKVISION:
      if (Has(f.modelName, "DS2")) {
        std::string number = std::string("DS-2") + (strlen(f.modelName) > 3 ? f.modelName + 3 : "");
        Set(f.modelNumber, number.c_str());
      }
      Set(f.modelName, f.modelNumber);
      return;
    case LITE_BRAND_BRICKCOM:
      if (IsAny(f.modelName, {"WFB-100Ap", "WCB-100Ap", "FD-100Ap", "FB-100Ap", "CB-100Ap"})) {
        SetPart(f.modelNumber, f.modelName, strlen(f.modelName) - 1);
      } else if (IsAny(f.modelName, {"FD-100Ae", "WCB-100Ae", "CB-100Ae", "FB-100Ae"})) {
        Set(f.modelNumber, f.modelName);
      } else if (Has(f.modelName, "WFB-100Ae")) {
        Set(f.modelNumber, "WFB-100Ae");
      }
      return;
    case LITE_BRAND_NETWORKCAMERA:
      if (IsAny(f.modelName, {"GE-100-CB", "GP-100-CB", "WGE-100-CB", "WGP-100-CB"})) Set(f.modelNumber, f.modelName);
      return;
    case LITE_BRAND_FORENIX:
      if (IsAny(f.modelName, {"C1100", "C1100-W", "C2100", "D0100", "GE-100-VS", "D1100", "D2100", "B1100", "B0100"}))
        Set(f.modelNumber, f.modelName);
      return;
    case LITE_BRAND_AXIS: AxisRules(f, true); return;
    case LITE_BRAND_TOLMO:
      if (Has(f.modelNumber, "TC-127")) Set(f.modelNumber, "TC-126 Bx");
      else if (Has(f.modelNumber, "TC-126")) Set(f.modelNumber, "TC-126");
      return;
    default: break;
  }
  if (!GenericRules(f)) return;
  if (brand == LITE_BRAND_VIDEOSEC) {
    if (Has(f.modelNumber, "AM9660M")) Set(f.modelNumber, "IBF-211");
    else if (Has(f.modelNumber, "AM9060M")) Set(f.modelNumber, "IDA-210");
    else if (Has(f.modelNumber, "AM9130M")) Set(f.modelNumber, "IP-206M");
    else if (Has(f.modelNumber, "AM6221")) Set(f.modelNumber, "IS-240");
  } else if (brand == LITE_BRAND_PIXORD) {
    FamilyModelName(LITE_MANUFACTORER_PIXORD, f.modelNumber);
  } else if (brand == LITE_BRAND_TRUEN) {
    if (Is(f.modelName, "Truen TCAM-3xx")) Set(f.modelNumber, "TCAM-3xx");
  } else if (brand == LITE_BRAND_UDP) {
    Set(f.modelNumber, f.modelName);
  }
}

void ApplyModelRulesOld(LITE_BRAND brand, SsdpFields& f) {
  switch (brand) {
    case LITE_BRAND_PANASONIC: FamilyModelName(LITE_MANUFACTORER_PANASONIC, f.modelNumber); return;
    case LITE_BRAND_BRICKCOM:
      if (Has(f.modelName, "WFB-100A")) Set(f.modelNumber, "WFB-100A");
      else if (Has(f.modelName, "WCB-100A")) Set(f.modelNumber, "WCB-100A");
      else if (Has(f.modelName, "FD-100A")) Set(f.modelNumber, "FD-100A");
      return;
    case LITE_BRAND_AXIS: AxisRules(f, false); return;
    default: break;
  }
  if (!GenericRules(f)) return;
  if (brand == LITE_BRAND_VIDEOSEC && Has(f.modelNumber, "AM9660M")) Set(f.modelNumber, "IBF-211");
}

namespace {

// Both datagram callbacks; older picks the earlier rules, fields and line.
void Identify(bool older, BYTE* data, int length, const char* sender) {
  SearchRecordState& state = older ? OlderSearchState() : CurrentSearchState();
  state.new_device_time = GetMsCount();
  if (data == nullptr || length <= 0) return;
  std::string url;
  if (!Location(data, length, url)) return;
  SsdpFields f;
  const int got = older
                      ? GetDetailsOld(&url[0], f.vendor, f.modelNumber, f.macText, f.presentation, f.modelName, sender)
                      : GetDetails(&url[0], f.vendor, f.modelNumber, f.macText, f.presentation, f.modelName, sender);
  if (got != 1 || (older && f.vendor[0] == '\0') || f.presentation[0] == '\0' ||
      (f.modelNumber[0] == '\0' && f.modelName[0] == '\0') || f.macText[0] == '\0')
    return;
  std::string address;
  int port = kDefaultPort;
  SplitPresentation(f.presentation, address, port);
  if (older) {
    ApplyVendorRulesOld(f);
    state.new_device_time = GetMsCount();
  } else {
    ApplyVendorRules(f);
  }
  const LITE_BRAND brand = IPCamGetBrand(f.vendor);
  if (brand == LITE_BRAND_NONE) return;
  if (older) ApplyModelRulesOld(brand, f);
  else ApplyModelRules(brand, f);
  const char* model = nullptr;
  const LITE_MANUFACTURER manufacturer = FindManufacturer(brand, f, &model);
  WriteRecord(state.pSaveFile, !older, false, brand, manufacturer, model, address.c_str(), port, f.macText);
}

}  // namespace

void DataProcess(DWORD, BYTE* data, int length, const char* sender) { Identify(false, data, length, sender); }

void DataProcessOld(DWORD, BYTE* data, int length, const char* sender) { Identify(true, data, length, sender); }

void DataProcess2(DWORD, const char* address, int port, const char* mac, const char* brand, const char* model) {
  if (address == nullptr || brand == nullptr || model == nullptr) return;
  char modelName[128];
  snprintf(modelName, sizeof(modelName), "%s", model);
  const LITE_BRAND b = IPCamGetBrand(brand);
  const LITE_MANUFACTURER m = IPCamCheckManufacturer(b, modelName);
  if (b == LITE_BRAND_NONE || m == LITE_MANUFACTORER_NONE) return;
  std::string macText;
  const size_t n = mac ? strlen(mac) : 0;
  for (size_t i = 0; i < n; ++i) {
    macText += mac[i];
    if (i % 2 == 1 && i + 1 < n) macText += '-';
  }
  SaveResult(b, m, modelName, address, port, macText.c_str());
}

int SaveResult(LITE_BRAND brand, LITE_MANUFACTURER manufacturer, const char* model, const char* address, int port,
               const char* macText) {
  return WriteRecord(CurrentSearchState().pSaveFile, true, false, brand, manufacturer, model, address, port, macText);
}

int SaveResult2(LITE_BRAND brand, LITE_MANUFACTURER manufacturer, const char* model, const char* address, int port,
                const char* macText) {
  return WriteRecord(CurrentSearchState().pSaveFile, false, true, brand, manufacturer, model, address, port, macText);
}
