// UDPSocketHelper: the one UDP socket of a brand searcher, for broadcast,
// multicast or unicast, whose sends and receives never wait more than 5 ms.
//
// Objects are made only by the static Create functions and freed by
// ReleaseUDPSocketHelper; the searcher that made one owns it and uses it
// from one thread.
#pragma once

#include <cstdint>

#include "base/QvString_linux.h"
#include "base/Types.h"

class UDPSocketHelper {
 public:
  // Bound to any local address at port.
  static UDPSocketHelper* CreateUDPSockServer(int port);
  // Sends to address:port (a dotted address or a host name).
  static UDPSocketHelper* CreateUnicastUPDSock(const char* address, int port);
  // The same for a group, joined, with loop-back off.
  static UDPSocketHelper* CreateMulticastUDPSock(const char* group, int port);
  // Bound to 255.255.255.255:port, sending there: receives what is
  // broadcast to the port, its own probes included.
  static UDPSocketHelper* CreateBroadcastUDPSock(int port);
  // Null is ignored.
  static void ReleaseUDPSocketHelper(UDPSocketHelper* sock);

  virtual ~UDPSocketHelper();
  UDPSocketHelper(const UDPSocketHelper&) = delete;
  UDPSocketHelper& operator=(const UDPSocketHelper&) = delete;

  BOOL IsOk() const { return m_sock != -1 ? TRUE : FALSE; }
  // One datagram to the destination: the count sent, or -1 (also when the
  // socket cannot be written within 5 ms).
  int SendMsg(const void* data, int len);
  // One datagram (a longer one is cut to size): its length, or -1 when none
  // came within 5 ms or it was empty. sender, when given, gets the sender's
  // dotted address.
  int RecvMsg(void* buf, int size, QvString* sender = nullptr);
  void CloseSocket();
  BOOL SetBroadcast(BOOL on);
  // Joins the group m_dst_addr on the system's choice of interface.
  BOOL SetMulticast();

 private:
  UDPSocketHelper(const char* address, int port);

  int m_sock = -1;
  QvString m_dst_addr;  // empty until made
  int m_dst_port = -1;
  uint32_t m_dest_addr = 0;  // network order; with m_dst_port the destination
  uint32_t m_recv_from = 0;  // sender of the last datagram, network order
};
