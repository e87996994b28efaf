/*
 * Reads length-prefixed frames from the media socket on a worker thread, hands each to the
 * callback and then acknowledges it. ThreadProc alternates between looking for a stop request and
 * waiting a short step for data. A failure thrown in ReceiveOne marks the connection broken, after
 * which the thread only idles until it is stopped.
 */
#include "clientkit/net/QVSPReceiver.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace clientkit {

CQVSPReceiver::~CQVSPReceiver() { Disconnect(); }

void CQVSPReceiver::Disconnect() {
  // A read blocked on the socket wakes with a failure; the thread then
  // idles until the stop request.
  if (_socket != 0) ShutdownSocket(_socket);
  Stop();
  // Comes after Stop, because the thread uses the socket until then.
  CSocketHelper::Close();
}

DWORD CQVSPReceiver::ThreadProc() {
  if (m_bVersion2) m_payload.assign(20480, 0);
  for (;;) {
    DWORD request = 0;
    if (CheckRequest(&request)) {
      GetRequest();
      if (request == 0) break;
    }
    if (m_bError) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    try {
      if (!ReadSelect(m_settings.selectMs)) continue;
      ReceiveOne();
    } catch (int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      MarkBroken();
    }
  }
  // Answers the stop request only after the loop has ended, so its caller blocks until no more
  // frames are read.
  Reply(0);
  std::vector<uint8_t>().swap(m_payload);
  return 0;
}

void CQVSPReceiver::ReceiveOne() {
  uint8_t lb[4];
  Recv(lb, 4, m_settings.frameWaitMs);
  // The length is little-endian: the bytes 00 01 00 00 mean 256.
  const uint32_t length = static_cast<uint32_t>(lb[0]) | static_cast<uint32_t>(lb[1]) << 8 |
                          static_cast<uint32_t>(lb[2]) << 16 | static_cast<uint32_t>(lb[3]) << 24;
  if (length >= kMaxQvspFrame) throw 0;
  // The buffer only grows, so its size says nothing about the current frame.
  if (length > m_frame.size()) m_frame.assign(length, 0);
  if (length > 0) Recv(m_frame.data(), static_cast<int>(length), m_settings.frameWaitMs);
  if (!m_bVersion2) {
    if (m_callback) m_callback(m_frame.data(), static_cast<int>(length), m_user);
    m_dwReceived += length;
    m_bDataArrived = true;
  } else {
    if (length < kQvspRecordSize) throw 0;
    SQvspPacketRecord rec{};
    const uint8_t* f = m_frame.data();
    // Copied field by field, since the wire's pointer slot has four bytes and a pointer in memory
    // may have eight.
    std::memcpy(&rec.nLength, f + 4, 4);
    std::memcpy(&rec.timestamp, f + 8, 8);
    rec.sync = f[16];
    rec.autoDelete = f[17];
    std::memcpy(&rec.type, f + 18, 2);
    std::memcpy(&rec.seq, f + 20, 4);
    std::memcpy(&rec.recordingStatus, f + 24, 4);
    // The payload has the frame's limit, so a lying record cannot make us
    // allocate gigabytes.
    if (rec.nLength >= kMaxQvspFrame) throw 0;
    if (rec.nLength > m_payload.size()) m_payload.assign(rec.nLength, 0);
    if (rec.nLength > 0) Recv(m_payload.data(), static_cast<int>(rec.nLength), m_settings.frameWaitMs);
    rec.pData = m_payload.data();
    if (!m_bDataArrived && rec.type != kQvspHeaderPacket) m_bDataArrived = true;
    if (m_callback) m_callback(&rec, -1, m_user);
    m_dwReceived += rec.nLength;
  }
  // Sent after the callback returns, so a callback that waits holds back the sender.
  const uint8_t ack[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  _Send(reinterpret_cast<const char*>(ack), 4);
}

}  // namespace clientkit
