// CRtspRecorder: an RTSP peer on loopback that keeps the first request line
// of each connection (what a driver asked for) and then relays the
// connection to an RTSP server (relay port 0: closes it instead, so the
// driver's stream fails).
//
// Thread-safe: connection threads add while the test reads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeNet.h"

namespace camkittest {

class CRtspRecorder {
 public:
  explicit CRtspRecorder(int relayPort)
      : m_server([this, relayPort](CFakeConn& conn) {
          std::string head;
          if (!conn.RecvHead(&head, 5000)) return;
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(head.substr(0, head.find("\r\n")));
          }
          if (relayPort > 0) conn.Relay(relayPort, head);
        }) {}
  int Port() const { return m_server.Port(); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
  CFakeTcpServer m_server;  // last: its threads use the members above
};

}  // namespace camkittest
