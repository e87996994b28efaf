/*
 * Keeps a server's type and version, the latter as text and as four numbers, and answers questions
 * about them. SetServerInfo fills both forms, and CompareVersion uses the numbers only.
 */
#include "clientkit/net/ServerInfo.h"

#include <cstdio>
#include <cstring>

namespace clientkit {

void CServerInfo::SetServerInfo(const char* type, const char* version) {
  if (type == nullptr || *type == '\0') {
    m_szVersion = version ? version : "";
    for (int& n : m_nVersion) n = 0;
    return;
  }
  m_szType = type;
  QvString v;
  for (const char* p = version ? version : ""; *p; ++p)
    if (*p != ' ') v += *p;
  m_szVersion = v;
  // Text that fails the check is still kept, but the numbers stay as they were.
  if (!IsValidVersion(v)) return;
  int n[4] = {m_nVersion[0], m_nVersion[1], m_nVersion[2], m_nVersion[3]};
  int got = m_szType == "Halvane" ? std::sscanf(v.c_str(), "%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3])
                                  : std::sscanf(v.c_str(), "%d.%d", &n[0], &n[1]);
  // Only fields that were really scanned are taken over; for empty text sscanf returns a negative
  // count and nothing changes.
  for (int i = 0; i < got && i < 4; ++i) m_nVersion[i] = n[i];
}

bool CServerInfo::IsHalvane() const { return m_szType.empty() || m_szType == "Halvane"; }

bool CServerInfo::IsSentrio() const { return m_szType.empty() || m_szType == "Sentrio"; }

bool CServerInfo::CompareVersion(const char* op, int a, int b, int c, int d) const {
  const int other[4] = {a, b, c, d};
  int cmp = 0;
  // The first differing field decides: 4,10,0,0 is above 4,9,5,0.
  for (int i = 0; i < 4 && cmp == 0; ++i) {
    if (m_nVersion[i] < other[i]) cmp = -1;
    if (m_nVersion[i] > other[i]) cmp = 1;
  }
  if (op == nullptr) return false;
  if (std::strcmp(op, ">") == 0) return cmp > 0;
  if (std::strcmp(op, ">=") == 0) return cmp >= 0;
  if (std::strcmp(op, "==") == 0) return cmp == 0;
  if (std::strcmp(op, "<") == 0) return cmp < 0;
  if (std::strcmp(op, "<=") == 0) return cmp <= 0;
  return false;
}

bool CServerInfo::IsValidVersion(const char* version) const {
  if (m_szType != "Halvane") return true;
  int commas = 0;
  for (const char* p = version ? version : ""; *p; ++p) {
    if (*p == ',') ++commas;
    else if (*p < '0' || *p > '9') return false;
  }
  // Three commas make four fields, so 1,2,3 is refused.
  return commas == 3;
}

}  // namespace clientkit
