// The factory-test server's tests run it for real, as root, on a board of
// their own: a network namespace whose interface "egiga0" is one end of a
// veth pair, a PID and mount namespace so that pidof and /proc see only the
// test's processes, and a sandbox root (VIGIL_ROOT) with "/proc" linked to
// the real one. The other end of the pair lies in a station namespace where
// CMfgStation plays the factory test station.
//
// Addresses: the board 192.168.1.10/24 with a default route through the
// station; the station 192.168.1.20/24 (the sender), 192.168.1.21/24 (another
// host of the segment) and 10.9.9.9/24 (a host off the board's subnet).
// Not thread-safe; one board per test.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/NetNamespace.h"
#include "support/TestRoot.h"

namespace mfgtest {

constexpr const char* kBoardIp = "192.168.1.10";
constexpr const char* kStationIp = "192.168.1.20";
constexpr const char* kNeighbourIp = "192.168.1.21";
constexpr const char* kOffSubnetIp = "10.9.9.9";

using vigiltest::CNetnsScope;

class CMfgBoard {
 public:
  CMfgBoard();
  ~CMfgBoard();
  CMfgBoard(const CMfgBoard&) = delete;
  CMfgBoard& operator=(const CMfgBoard&) = delete;

  // False (with the reason) when the board could not be built.
  bool Ok() const { return m_ok; }
  const std::string& Problem() const { return m_problem; }

  const std::string& BoardNs() const { return m_boardNs; }
  const std::string& StationNs() const { return m_stationNs; }
  vigiltest::CTestRoot& Root() { return m_root; }
  // The server's working folder.
  const std::string& WorkDir() const { return m_work; }

  // Starts the server with the time divisor, the image marker ("" leaves it
  // unset) and programs started before it in the board (each given as a
  // path whose file name is the process name). Waits for its start-up line.
  bool Start(int timeDivisor, const std::string& marker, const std::vector<std::string>& before = {});
  // The same without waiting for the start-up line.
  bool Launch(int timeDivisor, const std::string& marker, const std::vector<std::string>& before = {});
  // Kills the whole board's process tree.
  void Stop();

  // The server's log (its standard output and error) so far.
  std::string Log() const;
  // Waits until the log holds text, up to ms.
  bool WaitLog(const std::string& text, int ms) const;
  // The board's process-end lines so far, and a wait for one of them.
  std::string Status() const;
  bool WaitStatus(const std::string& line, int ms) const;

  // Output of "ip -n <board> args".
  std::string Ip(const std::string& args) const;

 private:
  vigiltest::CTestRoot m_root;
  std::string m_boardNs;
  std::string m_stationNs;
  std::string m_work;
  std::string m_logFile;
  std::string m_statusFile;
  int m_outer = -1;  // pid of the namespace's launcher
  bool m_ok = false;
  std::string m_problem;
};

// A reply as the station received it, read byte by byte from the wire.
struct Reply {
  std::string raw;    // the datagram
  std::string magic;  // the text of bytes 0..15
  int32_t command = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t reserved = 0;
  std::string data;  // the text of bytes 32..63
  std::string from;  // the sender's address
  std::string to;    // the datagram's destination address
};

// The test station: sends commands to 224.0.0.1:5901 from 192.168.1.20 and
// receives replies on its own port, unicast or on the group.
class CMfgStation {
 public:
  explicit CMfgStation(const CMfgBoard& board);
  ~CMfgStation();
  bool Ok() const { return m_sock >= 0; }

  // Sends raw datagram bytes to the group.
  bool SendRaw(const std::string& bytes);
  // Sends a command packet with the magic, command, value1 and data.
  bool Send(int32_t command, int32_t value1 = 0, const std::string& data = "");
  // The next reply within ms; false when none came.
  bool Receive(Reply* reply, int ms);
  // True when no datagram arrives within ms.
  bool Quiet(int ms);

  // Connects from the address to the board's TCP port 5901 (retrying while
  // the server is not yet listening, up to ms), sends bytes and closes.
  // False when no connection was made.
  bool SendFile(const std::string& from, const std::string& bytes, int ms = 10000);

 private:
  std::string m_ns;
  int m_sock = -1;
};

// The packet bytes of a command, as the station builds them.
std::string CommandBytes(int32_t command, int32_t value1, const std::string& data);

}  // namespace mfgtest
