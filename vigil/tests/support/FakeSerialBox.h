// A point-of-sale serial box for tests (tools/fake_serial_box.py of this
// folder): a data listener and a heartbeat listener on port 5300 of a
// 127.x.y.z address of its own, driven step by step from the test.
//
// Not thread-safe: one test thread drives it; the lines it reports may be
// read from any thread.
#pragma once

#include <string>
#include <vector>

#include "support/ScriptPeer.h"

namespace vigiltest {

inline std::string FakeSerialBoxScript() {
  std::string dir = VIGIL_TEST_DATA_DIR;  // .../vigil/tests/<folder>/data
  dir = dir.substr(0, dir.rfind('/'));
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/support/tools/fake_serial_box.py";
}

class CFakeSerialBox {
 public:
  // beatMs: the interval of its heartbeat bytes (0: silent).
  explicit CFakeSerialBox(int beatMs = 200) : m_peer(FakeSerialBoxScript(), {"--beat-ms", std::to_string(beatMs)}) {
    if (!m_peer.WaitReady()) return;
    const std::string ready = m_peer.Lines("READY ")[0];
    const size_t space = ready.find(' ', 6);
    m_addr = ready.substr(6, space - 6);
    m_port = std::stoi(ready.substr(space + 1));
  }

  bool Ok() const { return m_port > 0; }
  const std::string& Address() const { return m_addr; }
  int Port() const { return m_port; }

  // One step of the timeline; true once the box has done it.
  bool Step(const std::string& line, const std::string& ack, int timeoutMs = 10000) {
    const size_t before = m_peer.Count(ack);
    if (!m_peer.Send(line + "\n")) return false;
    for (int waited = 0; waited <= timeoutMs; waited += 5) {
      if (m_peer.Count(ack) > before) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool Say(const std::string& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string h;
    for (unsigned char c : bytes) {
      h += hex[c >> 4];
      h += hex[c & 15];
    }
    return Step("SAY " + h, "SAID " + std::to_string(bytes.size()));
  }
  bool Beat(int ms) { return Step("BEAT " + std::to_string(ms), "BEAT " + std::to_string(ms)); }
  bool Close(const std::string& kind) { return Step("CLOSE " + kind, "CLOSED " + kind); }
  bool Stop(const std::string& kind) { return Step("STOP " + kind, "STOPPED " + kind); }
  // Listens again on the address and port of a stopped listener.
  bool Start(const std::string& kind) { return Step("START " + kind, "STARTED " + kind); }
  bool Flood(int n, int size) {
    return Step("FLOOD " + std::to_string(n) + " " + std::to_string(size), "FLOODED ", 60000);
  }

  // Waits until the box has accepted n connections of kind ("DATA", "BEAT").
  bool WaitAccepted(const std::string& kind, size_t n, int timeoutMs = 10000) {
    for (int waited = 0; waited <= timeoutMs; waited += 5) {
      if (Accepted(kind) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  size_t Accepted(const std::string& kind) { return m_peer.Count("ACCEPT " + kind + " "); }
  // What the recorder sent to the box (it never should).
  std::vector<std::string> Received() { return m_peer.Lines("GOT "); }
  std::string Log() { return m_peer.All(); }

 private:
  ScriptPeer m_peer;
  std::string m_addr;
  int m_port = 0;
};

}  // namespace vigiltest
