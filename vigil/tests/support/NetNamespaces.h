// Two network namespaces joined by a veth pair, for tests whose peers use
// broadcast and multicast: the recorder's side has the interface "egiga0"
// (10.77.0.1/24), the peer's side "peer0" with 10.77.0.2 and 10.77.0.3, both
// with multicast and limited-broadcast routes. Nothing leaves the pair.
//
// CNetnsScope (support/NetNamespace.h) moves the calling thread into one
// of them for its scope.
//
// Not thread-safe: one test thread. Needs root (ip netns); Up() false
// otherwise.
#pragma once

#include <unistd.h>

#include <string>

#include "support/NetNamespace.h"
#include "support/TestRoot.h"

namespace vigiltest {

class CNetNsPair {
 public:
  // without: skip the veth pair and every route (a namespace with only lo).
  explicit CNetNsPair(bool withLink = true) : m_withLink(withLink) {
    const std::string id = std::to_string(getpid());
    m_rec = "vigil-srch-r" + id;
    m_peer = "vigil-srch-p" + id;
  }
  ~CNetNsPair() {
    if (!m_up) return;
    RunCommand("ip netns del " + m_rec + " 2>/dev/null");
    RunCommand("ip netns del " + m_peer + " 2>/dev/null");
  }
  CNetNsPair(const CNetNsPair&) = delete;
  CNetNsPair& operator=(const CNetNsPair&) = delete;

  bool Up() {
    RunCommand("ip netns del " + m_rec + " 2>/dev/null; ip netns del " + m_peer + " 2>/dev/null");
    if (RunCommand("ip netns add " + m_rec + " 2>/dev/null") != 0) return false;
    m_up = true;
    if (RunCommand("ip netns add " + m_peer) != 0) return false;
    std::string r = "ip -n " + m_rec + " ", p = "ip -n " + m_peer + " ";
    std::string script = r + "link set lo up && " + p + "link set lo up";
    if (m_withLink) {
      script += " && ip link add egiga0 netns " + m_rec + " type veth peer name peer0 netns " + m_peer + " && " + r +
                "addr add 10.77.0.1/24 broadcast 10.77.0.255 dev egiga0 && " + r + "link set egiga0 up && " + r +
                "route add 224.0.0.0/4 dev egiga0 && " + r + "route add 255.255.255.255/32 dev egiga0 && " + p +
                "addr add 10.77.0.2/24 broadcast 10.77.0.255 dev peer0 && " + p +
                "addr add 10.77.0.3/24 dev peer0 && " + p + "link set peer0 up && " + p +
                "route add 224.0.0.0/4 dev peer0 && " + p + "route add 255.255.255.255/32 dev peer0";
    }
    return RunCommand(script) == 0;
  }
  const std::string& Recorder() const { return m_rec; }
  const std::string& Peer() const { return m_peer; }

 private:
  bool m_withLink;
  bool m_up = false;
  std::string m_rec, m_peer;
};

}  // namespace vigiltest
