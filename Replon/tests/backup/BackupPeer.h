// A scripted recorder for the backup tests on the playback-service peer:
// it lists the files it holds in BACKUPINIT, sends each on BACKUPBEGIN,
// answers QUERYRECSIZE, BACKUPUNINIT and ADDSYSTEMLOG, and can refuse a
// request or cut a file's first sending short and then hold the line.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Replon/tests/support/QvppPeer.h"
#include "formats/BackupInfo.h"

namespace backuptest {

class CBackupPeer {
 public:
  CBackupPeer() : m_peer([this](const std::string& head) { return Answer(head); }) {}

  void Add(const std::string& serverPath, const std::string& content) {
    std::lock_guard<std::mutex> lock(m_mu);
    m_order.push_back(serverPath);
    m_files[serverPath] = content;
  }
  // Requests of this method get status 500.
  void Refuse(const std::string& method) {
    std::lock_guard<std::mutex> lock(m_mu);
    m_refused.push_back(method);
  }
  // The first sending of the file stops after half of it, the line held.
  void CutFirst(const std::string& serverPath) {
    std::lock_guard<std::mutex> lock(m_mu);
    m_cut[serverPath] = 1;
  }
  void SetRecordSize(unsigned long long size) { m_recSize = size; }

  int Port() const { return m_peer.Port(); }
  playertest::CQvppPeer& Peer() { return m_peer; }
  size_t Count(const std::string& method) { return m_peer.Count(method); }
  // Heads of a method, in order.
  std::vector<std::string> HeadsOf(const std::string& method) {
    std::vector<std::string> out;
    for (const std::string& h : m_peer.Heads()) {
      if (h.compare(0, method.size() + 1, method + " ") == 0) out.push_back(h);
    }
    return out;
  }

 private:
  static std::string Header(const std::string& head, const std::string& key) {
    const size_t at = head.find(key + ": ");
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size() + 2;
    return head.substr(from, head.find("\r\n", from) - from);
  }
  static std::string Ok(const std::string& extra, const std::string& body = std::string()) {
    return "QVPP/2.0 200 OK\r\nCSeq: 0\r\n" + extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
  }
  std::string Answer(const std::string& head) {
    const std::string method = head.substr(0, head.find(' '));
    std::lock_guard<std::mutex> lock(m_mu);
    for (const std::string& r : m_refused) {
      if (r == method) return "QVPP/2.0 500 Internal Server Error\r\nCSeq: 0\r\n\r\n";
    }
    if (method == "QUERYRECSIZE") return Ok("QueryFileRecordSize: " + std::to_string(m_recSize) + "\r\n");
    if (method == "BACKUPINIT") {
      ::CBackupInfo info;
      for (const std::string& p : m_order) info.Add(p.c_str());
      CMemOutStream out(256);
      info.SerializeTo(out);
      const std::string body(reinterpret_cast<const char*>(out.GetMemPtr()), out.GetMemSize());
      return Ok("", body);
    }
    if (method == "BACKUPBEGIN") {
      const std::string path = Header(head, "File-Fullpath");
      const auto it = m_files.find(path);
      if (it == m_files.end()) return "QVPP/2.0 404 Not Found\r\nCSeq: 0\r\n\r\n";
      const std::string full = Ok("", it->second);
      if (m_cut[path] == 1) {
        m_cut[path] = 2;
        return full.substr(0, full.size() - it->second.size() / 2);
      }
      return full;
    }
    return Ok("");  // BACKUPUNINIT, ADDSYSTEMLOG
  }

  std::mutex m_mu;
  std::vector<std::string> m_order;
  std::map<std::string, std::string> m_files;
  std::vector<std::string> m_refused;
  std::map<std::string, int> m_cut;
  unsigned long long m_recSize = 0;
  playertest::CQvppPeer m_peer;  // last: its threads call Answer
};

inline std::string ReadAll(const std::string& p) {
  std::string s;
  FILE* f = fopen(p.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  fclose(f);
  return s;
}

inline bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

}  // namespace backuptest
