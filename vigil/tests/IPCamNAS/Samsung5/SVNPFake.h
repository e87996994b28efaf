// CFakeSvnpDevice: an SVNP camera on 127.0.0.1 for the Samsung5 tests. Two
// TCP connections come to its one port: the device connection opens with a
// login, the media connection with the pairing packet, which the device
// answers on the device connection. The device answers the object list
// with "Video0", "Video1" and "Video2" streams, a media request with its
// reply, keep-alives with an empty reply, and notes the logout. Once a
// stream is opened it sends the scripted media packets on the media
// connection, gapMs apart, over and over while repeat is set; device events
// queued by the test go out on the device connection.
//
// Login results, a silent device and a device that drops its media
// connection imitate broken cameras.
//
// Thread-safe: the test configures and reads while connection threads serve.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "support/camkit/FakeNet.h"

namespace samsung5test {

// A control header (42 bytes) with the fields the fake and the tests set.
std::string SvnpControl(uint8_t command, uint8_t sub, uint32_t length, uint16_t rescode = 0, uint16_t session = 0,
                        uint16_t sequence = 0);
// A media header (23 bytes).
std::string SvnpMediaHeader(uint32_t payloadLength, int mediaType, bool extension, bool marker, bool metadata,
                            uint16_t packetSequence);
// The packets of one video frame cut into pieces of at most piece bytes:
// the first carries the 60-byte video header, the last the marker.
std::vector<std::string> SvnpVideoPackets(const std::string& frame, size_t piece, bool metadata = false);
// One audio packet with its 10-byte header.
std::string SvnpAudioPacket(const std::string& block);
// A device event whose body byte 2 is kind.
std::string SvnpEvent(uint8_t kind);
// The login keys as a settings file's text, with test values.
std::string SvnpTestKeysIni();

struct FakeSvnpLogin {
  std::string id, password;  // the 21 scrambled bytes each
  int mode = 0;
};

class CFakeSvnpDevice {
 public:
  CFakeSvnpDevice();
  ~CFakeSvnpDevice();

  int Port() const { return m_server.Port(); }
  // Results of the next logins, in order (then 0).
  void LoginResults(std::vector<uint16_t> results);
  // Media packets sent once a stream is open.
  void SetMedia(std::vector<std::string> packets, int gapMs, bool repeat);
  // Sends raw bytes on every live device connection (an event); false without one.
  bool SendOnDevice(const std::string& bytes);
  // No answer to anything (the device hangs).
  void SetSilent(bool silent);

  std::vector<FakeSvnpLogin> Logins() const;
  // Commands received on the device connection, in order.
  std::vector<int> Commands() const;
  // Media request bodies received (128 bytes each).
  std::vector<std::string> MediaRequests() const;
  int Count(int command) const;
  int MediaConnections() const;
  // Pairing packets that came on a media connection.
  int PairingsOnMedia() const;
  bool WaitCount(int command, int count, int ms) const;
  bool WaitMediaRequests(size_t count, int ms) const;

 private:
  void Serve(camkittest::CFakeConn& conn);
  void ServeDevice(camkittest::CFakeConn& conn, const std::string& head);
  void ServeMedia(camkittest::CFakeConn& conn, int session);
  bool Reply(camkittest::CFakeConn& conn, const std::string& bytes);

  mutable CMutex m_mutex;
  mutable std::condition_variable_any m_changed;
  std::vector<uint16_t> m_loginResults GUARDED_BY(m_mutex);
  std::vector<std::string> m_media GUARDED_BY(m_mutex);
  int m_gapMs GUARDED_BY(m_mutex) = 20;
  bool m_repeat GUARDED_BY(m_mutex) = true;
  bool m_silent GUARDED_BY(m_mutex) = false;
  struct Session {
    camkittest::CFakeConn* device = nullptr;
    bool open = false;
  };
  std::map<int, Session> m_sessions GUARDED_BY(m_mutex);  // by the session number the login gave
  int m_nextSession GUARDED_BY(m_mutex) = 7;
  std::vector<FakeSvnpLogin> m_logins GUARDED_BY(m_mutex);
  std::vector<int> m_commands GUARDED_BY(m_mutex);
  std::vector<std::string> m_mediaRequests GUARDED_BY(m_mutex);
  int m_mediaConnections GUARDED_BY(m_mutex) = 0;
  int m_pairingsOnMedia GUARDED_BY(m_mutex) = 0;
  // One writer at a time on the device connection; SendOnDevice takes it
  // with m_mutex held.
  CMutex m_sendMutex ACQUIRED_AFTER(m_mutex);
  camkittest::CFakeTcpServer m_server;  // last: its threads use the members above
};

}  // namespace samsung5test
