// The I/O devices of a recorder: the two reply forms of the device query
// (and the IODEVICEINFO push), the pin lists derived from them, polling and
// switching.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Vistel/model/RemoteServer.h"
#include "clientkit/net/HeaderOptions.h"
#include "clientkit/platform/CodePage.h"

namespace vistel {

namespace ck = clientkit;

namespace {

// Tokens at ";" and line feeds (empty ones kept: their place counts).
std::vector<std::string> SplitTokens(const char* text) {
  std::vector<std::string> out;
  if (text == nullptr) return out;
  std::string cur;
  bool any = false;
  for (const char* p = text; *p; ++p) {
    any = true;
    if (*p == ';' || *p == '\n') {
      out.push_back(cur);
      cur.clear();
    } else if (*p != '\r') {
      cur += *p;
    }
  }
  if (any && !cur.empty()) out.push_back(cur);
  return out;
}

int Clamp(int n) { return n < 0 ? 0 : n > kMaxIOPins ? kMaxIOPins : n; }

std::string Key(const char* fmt, int a, int b = -1) {
  char buf[64];
  if (b < 0) std::snprintf(buf, sizeof buf, fmt, a);
  else std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// The names of a 1.0 token: inputs first, then outputs, at ":".
void SplitNames(const std::string& token, int inputs, int outputs, std::vector<QvString>& in,
                std::vector<QvString>& out) {
  size_t at = 0;
  for (int k = 0; k < inputs + outputs; ++k) {
    std::string name;
    if (at <= token.size()) {
      const size_t colon = token.find(':', at);
      const size_t end = colon == std::string::npos ? token.size() : colon;
      name = token.substr(at, end - at);
      at = colon == std::string::npos ? token.size() + 1 : colon + 1;
    }
    (k < inputs ? in[k] : out[k - inputs]) = name;
  }
}

}  // namespace

void CRemoteServer::ParseIODevices2(const char* reply) {
  const char* text = reply ? reply : "";
  ck::CCritSecLock lock(m_IOLock);
  m_IODevices.clear();
  int count = 0;
  ck::GetOptionAsInt(text, "DeviceCount:", count);
  if (count > ck::kMaxQvspCount) {
    std::fprintf(stderr, "recorder %s: %d I/O devices announced, none taken\n", m_strAddress.c_str(), count);
    count = 0;
  }
  auto name = [&](QvString& v) {
    if (!m_ServerInfo.IsSentrio()) return;
    std::string s = v;
    ck::Utf8ToAnsi(s);
    v = s;
  };
  for (int i = 0; i < count; ++i) {
    m_IODevices.emplace_back();
    RemoteIODevice& d = m_IODevices.back();
    d.m_pOwner = this;
    ck::GetOptionAsDWORD(text, Key("DeviceModuleID_%d:", i).c_str(), d.m_dwModuleId);
    ck::GetOptionAsStringLine(text, Key("DeviceName_%d:", i).c_str(), d.m_strName);
    name(d.m_strName);
    ck::GetOptionAsInt(text, Key("InputPinCount_%d:", i).c_str(), d.m_nInputCount);
    ck::GetOptionAsInt(text, Key("OutputPinCount_%d:", i).c_str(), d.m_nOutputCount);
    d.m_nInputCount = Clamp(d.m_nInputCount);
    d.m_nOutputCount = Clamp(d.m_nOutputCount);
    for (int k = 0; k < d.m_nInputCount; ++k) {
      ck::GetOptionAsStringLine(text, Key("InputPinID_%d_%d:", i, k).c_str(), d.m_InputIds[k]);
      ck::GetOptionAsStringLine(text, Key("InputPinName_%d_%d:", i, k).c_str(), d.m_InputNames[k]);
      name(d.m_InputNames[k]);
    }
    d.m_dwOutputAccess = 0;
    for (int k = 0; k < d.m_nOutputCount; ++k) {
      ck::GetOptionAsStringLine(text, Key("OutputPinID_%d_%d:", i, k).c_str(), d.m_OutputIds[k]);
      ck::GetOptionAsStringLine(text, Key("OutputPinName_%d_%d:", i, k).c_str(), d.m_OutputNames[k]);
      name(d.m_OutputNames[k]);
      int privilege = 0;
      ck::GetOptionAsInt(text, Key("OutputPinPrivilege_%d_%d:", i, k).c_str(), privilege);
      if (privilege == 0) continue;
      int real = k;
      ck::GetOptionAsInt(text, Key("OutputPinRealIndex_%d_%d:", i, k).c_str(), real);
      if (real >= 0 && real < 32) d.m_dwOutputAccess |= 1u << real;
    }
  }
  RebuildIOPinLists();
}

void CRemoteServer::ParseIODevices(const char* names, const char* pinNumbers, const char* pinNames,
                                   const char* outputAccess, const char* pinIds, const char* moduleIds) {
  ck::CCritSecLock lock(m_IOLock);
  m_IODevices.clear();
  for (const std::string& token : SplitTokens(names)) {
    if (m_IODevices.size() >= static_cast<size_t>(ck::kMaxQvspCount)) break;
    m_IODevices.emplace_back();
    RemoteIODevice& d = m_IODevices.back();
    d.m_pOwner = this;
    std::string n = token;
    if (m_ServerInfo.IsSentrio()) ck::Utf8ToAnsi(n);
    d.m_strName = n;
  }
  const size_t count = m_IODevices.size();
  const std::vector<std::string> numbers = SplitTokens(pinNumbers);
  for (size_t i = 0; i < count && i < numbers.size(); ++i) {
    int in = 0, out = 0;
    std::sscanf(numbers[i].c_str(), "%d:%d", &in, &out);
    m_IODevices[i].m_nInputCount = Clamp(in);
    m_IODevices[i].m_nOutputCount = Clamp(out);
  }
  const std::vector<std::string> nameTokens = SplitTokens(pinNames);
  const std::vector<std::string> idTokens = SplitTokens(pinIds);
  const std::vector<std::string> moduleTokens = SplitTokens(moduleIds);
  for (size_t i = 0; i < count; ++i) {
    RemoteIODevice& d = m_IODevices[i];
    if (i < nameTokens.size())
      SplitNames(nameTokens[i], d.m_nInputCount, d.m_nOutputCount, d.m_InputNames, d.m_OutputNames);
    if (i < idTokens.size()) SplitNames(idTokens[i], d.m_nInputCount, d.m_nOutputCount, d.m_InputIds, d.m_OutputIds);
    if (i < moduleTokens.size())
      d.m_dwModuleId = static_cast<DWORD>(std::strtoul(moduleTokens[i].c_str(), nullptr, 10));
  }
  if (m_ServerInfo.IsSentrio()) {
    for (RemoteIODevice& d : m_IODevices) {
      for (std::vector<QvString>* list : {&d.m_InputNames, &d.m_OutputNames}) {
        for (QvString& v : *list) {
          if (v.empty()) continue;
          std::string s = v;
          ck::Utf8ToAnsi(s);
          v = s;
        }
      }
    }
  }
  size_t dev = 0;
  for (const char* p = outputAccess ? outputAccess : ""; *p; ++p) {
    if (*p == ';') {
      ++dev;
      continue;
    }
    if (*p == '\r' || *p == '\n') continue;
    if (dev < count)
      m_IODevices[dev].m_dwOutputAccess = (m_IODevices[dev].m_dwOutputAccess << 1) + static_cast<uint32_t>(*p - '0');
  }
  if ((outputAccess == nullptr || *outputAccess == '\0') && m_nIOControl != 0)
    for (RemoteIODevice& d : m_IODevices) d.m_dwOutputAccess = 0xFFFFFFFFu;
  RebuildIOPinLists();
}

void CRemoteServer::RebuildIOPinLists() {
  ck::CCritSecLock lock(m_IOLock);
  m_InputPins.clear();
  m_OutputPins.clear();
  for (size_t i = 0; i < m_IODevices.size(); ++i) {
    const RemoteIODevice& d = m_IODevices[i];
    auto add = [&](uint32_t enable, int count, const std::vector<QvString>& ids, const std::vector<QvString>& names,
                   uint32_t status, std::vector<RemoteIOPin>& out, const char* kind) {
      std::vector<int> bits;
      for (int b = 0; b < 32; ++b)
        if (enable & (1u << b)) bits.push_back(b);
      for (int k = 0; k < count; ++k) {
        if (k >= static_cast<int>(bits.size())) {
          std::fprintf(stderr, "recorder %s: device %s: %s pins from %d on have no enable bit; dropped\n",
                       m_strAddress.c_str(), d.m_strName.c_str(), kind, k);
          break;
        }
        RemoteIOPin pin;
        pin.nDevice = static_cast<int>(i);
        pin.nKey = std::atoi(ids[k].c_str());
        pin.nPin = bits[k];
        pin.strName = names[k];
        pin.nState = static_cast<int>(status & (1u << pin.nPin));
        out.push_back(pin);
      }
    };
    add(d.m_dwInputEnable, d.m_nInputCount, d.m_InputIds, d.m_InputNames, d.m_dwInputStatus, m_InputPins, "input");
    add(d.m_dwOutputEnable, d.m_nOutputCount, d.m_OutputIds, d.m_OutputNames, d.m_dwOutputStatus, m_OutputPins,
        "output");
  }
}

bool RemoteIODevice::QueryPinState(DWORD* inputStatus, DWORD* outputStatus, DWORD* inputEnable, DWORD* outputEnable) {
  if (m_pOwner == nullptr) return false;
  DWORD in = 0, out = 0, inEnable = 0, outEnable = 0;
  CRemoteServer& s = *m_pOwner;
  if (!s.m_Client.QueryPinState(s.m_strUrl.c_str(), s.m_dwSessionNo, m_strName.c_str(), in, out, inEnable, outEnable,
                                m_dwModuleId))
    return false;
  m_dwInputStatus = in;
  m_dwOutputStatus = out;
  m_dwInputEnable = inEnable;
  m_dwOutputEnable = outEnable;
  if (inputStatus) *inputStatus = in;
  if (outputStatus) *outputStatus = out;
  if (inputEnable) *inputEnable = inEnable;
  if (outputEnable) *outputEnable = outEnable;
  return true;
}

void RemoteIODevice::ForceOutput(int pin, bool on) {
  if (m_pOwner == nullptr || pin < 0 || pin > 31) return;
  CRemoteServer& s = *m_pOwner;
  s.m_Client.ForceOutput(s.m_strUrl.c_str(), s.m_dwSessionNo, m_strName.c_str(), pin, on, m_dwModuleId);
  if (on) m_dwOutputStatus |= 1u << pin;
  else m_dwOutputStatus &= ~(1u << pin);
}

}  // namespace vistel
