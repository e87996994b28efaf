// A recorder's type and version, by which a caller picks the 1.0 or the 2.0
// form of a later QVSP request.
#pragma once

#include "base/QvString_linux.h"

namespace clientkit {

class CServerInfo {
 public:
  CServerInfo() = default;
  virtual ~CServerInfo() = default;
  CServerInfo(const CServerInfo&) = default;
  CServerInfo& operator=(const CServerInfo&) = default;

  // An empty type keeps the stored type and zeroes the numbers; otherwise
  // blanks leave the version, and a valid version ("a,b,c,d" for Halvane,
  // "a.b" for others) replaces the numbers it supplies.
  void SetServerInfo(const char* type, const char* version);
  bool IsHalvane() const;
  bool IsSentrio() const;
  // The stored numbers against (a, b, c, d), first number first, under ">",
  // ">=", "==", "<" or "<="; any other operator gives false.
  bool CompareVersion(const char* op, int a, int b, int c, int d) const;
  // Halvane: digits and exactly three commas; any other type: true.
  bool IsValidVersion(const char* version) const;

  const QvString& Type() const { return m_szType; }
  const QvString& Version() const { return m_szVersion; }
  int Number(int i) const { return m_nVersion[i]; }

 private:
  QvString m_szType = "Halvane";
  QvString m_szVersion;
  int m_nVersion[4] = {0, 0, 0, 0};
};

}  // namespace clientkit
