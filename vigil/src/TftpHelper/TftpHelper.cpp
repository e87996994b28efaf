#include "TftpHelper/TftpHelper.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/NetResolve_linux.h"
#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"
#include "base/utils_text.h"

namespace {

constexpr WORD kOpRead = 1;
constexpr WORD kOpData = 3;
constexpr WORD kOpAck = 4;
constexpr WORD kOpError = 5;
constexpr WORD kOpOack = 6;
constexpr int kInitialBuffer = 204800;
constexpr int kMaxNameLength = 512;

}  // namespace

void CTFTPPacket::Clear() {
  memset(m_data, 0, sizeof(m_data));
  m_size = 0;
}

BOOL CTFTPPacket::SetSize(int n) {
  if (n < 0 || n > TFTP_PACKET_SIZE) {
    m_size = -1;
    return FALSE;
  }
  m_size = n;
  return TRUE;
}

BOOL CTFTPPacket::AddByte(BYTE b) { return AddMem(&b, 1); }

BOOL CTFTPPacket::AddWord(WORD w) {
  const BYTE bytes[2] = {static_cast<BYTE>(w >> 8), static_cast<BYTE>(w & 0xFF)};
  return AddMem(bytes, 2);
}

BOOL CTFTPPacket::AddMem(const void* p, int n) {
  if (!IsValid()) return FALSE;
  if (n < 0 || n > TFTP_PACKET_SIZE - m_size || (n > 0 && p == nullptr)) {
    m_size = -1;
    return FALSE;
  }
  if (n > 0) memcpy(m_data + m_size, p, static_cast<size_t>(n));
  m_size += n;
  return TRUE;
}

BOOL CTFTPPacket::AddString(const char* s) {
  if (s == nullptr || *s == '\0') return IsValid();
  return AddMem(s, static_cast<int>(strlen(s)));
}

BYTE CTFTPPacket::GetByte(int pos) const {
  if (pos < 0 || pos >= TFTP_PACKET_SIZE) return 0;
  return m_data[pos];
}

WORD CTFTPPacket::GetWord(int pos) const { return static_cast<WORD>((GetByte(pos) << 8) | GetByte(pos + 1)); }

BOOL CTFTPPacket::GetMem(int pos, void* dst, int capacity) const {
  if (!IsValid() || pos < 0 || pos > m_size || m_size - pos > capacity) return FALSE;
  if (m_size > pos) memcpy(dst, m_data + pos, static_cast<size_t>(m_size - pos));
  return TRUE;
}

BOOL CTFTPPacket::MakeACK(WORD block) {
  Clear();
  return AddWord(kOpAck) && AddWord(block);
}

BOOL CTFTPPacket::MakeDATA(WORD block, const void* data, int length) {
  if (data == nullptr) {
    QV_ASSERT_FAIL();
    return FALSE;
  }
  if (length > 512) QV_ASSERT_FAILF("DATA of %d bytes", length);
  Clear();
  return AddWord(kOpData) && AddWord(block) && AddMem(data, length);
}

BOOL CTFTPPacket::MakeWRQ(int opcode, const char* name) {
  if (name == nullptr) {
    QV_ASSERT_FAIL();
    return FALSE;
  }
  Clear();
  if (strlen(name) > static_cast<size_t>(kMaxNameLength)) return FALSE;
  BOOL ok = AddWord(static_cast<WORD>(opcode)) && AddString(name) && AddByte(0) && AddString("netascii") && AddByte(0);
  if (ok && opcode == kOpRead) ok = AddString("blksize") && AddByte(0) && AddString("1450") && AddByte(0);
  return ok;
}

BOOL CTFTPPacket::IsACK(WORD block) const { return m_size == 4 && GetWord(0) == kOpAck && GetWord(2) == block; }

BOOL CTFTPPacket::IsDATA() const { return m_size >= 4 && GetWord(0) == kOpData; }

BOOL CTFTPPacket::IsDATA(WORD block) const { return IsDATA() && GetWord(2) == block; }

BOOL CTFTPPacket::IsError() const { return m_size >= 4 && GetWord(0) == kOpError; }

BOOL CTFTPPacket::GetError(char* buffer, int capacity) const {
  if (!IsError() || buffer == nullptr) return FALSE;
  // The message may lack its terminator: read only what the packet holds.
  const char* msg = reinterpret_cast<const char*>(m_data + 4);
  const int msgLen = static_cast<int>(strnlen(msg, static_cast<size_t>(m_size - 4)));
  if (capacity < msgLen + 10) return FALSE;
  snprintf(buffer, static_cast<size_t>(capacity), "#%i:%.*s", GetWord(2), msgLen, msg);
  return TRUE;
}

BOOL CTFTPPacket::IsOACK(const char* name, char* value, int capacity) const {
  if (m_size <= 4 || GetWord(0) != kOpOack || name == nullptr || value == nullptr || capacity <= 0) return FALSE;
  const char* opt = reinterpret_cast<const char*>(m_data + 2);
  const size_t room = static_cast<size_t>(m_size - 2);
  const size_t nameLen = strnlen(opt, room);
  if (nameLen == room || strcmp(opt, name) != 0) return FALSE;
  const char* val = opt + nameLen + 1;
  const size_t valLen = strnlen(val, room - nameLen - 1);
  if (valLen >= static_cast<size_t>(capacity)) return FALSE;
  memcpy(value, val, valLen);
  value[valLen] = '\0';
  return TRUE;
}

CTFTPHelper::CTFTPHelper() : CSocketHelper(false) {
  m_pBuffer = new unsigned char[kInitialBuffer];
  m_iBufferSize = kInitialBuffer;
  ResetTFTPHelperStatus();
}

CTFTPHelper::CTFTPHelper(LPCTSTR addr, DWORD port) : CTFTPHelper() { SetAddressPort(addr, port); }

CTFTPHelper::~CTFTPHelper() { delete[] m_pBuffer; }

void CTFTPHelper::SetAddressPort(LPCTSTR addr, DWORD port) {
  m_sAddr[0] = '\0';
  m_Port = port;
  if (addr == nullptr || strlen(addr) >= sizeof(m_sAddr)) {
    QV_ASSERT_FAILF("TFTP server address too long");
    return;
  }
  strcpy(m_sAddr, addr);
}

void CTFTPHelper::ResetTFTPHelperStatus() {
  m_iBlockSize = 512;
  m_iPacketNumber = 0;
  m_iBufferIndex = 0;
  m_setReceivedPacketsNumber.clear();
  m_lastRecvPacket.Clear();
  m_lastSendPacket.Clear();
}

BOOL CTFTPHelper::TFTPOpen(LPCTSTR addr, DWORD port, DWORD timeoutMs, LPCTSTR command) {
  uint32_t server = 0;
  if (addr == nullptr || *addr == '\0' || port == 0 || port > 65535 || !NetResolveIPv4(addr, &server)) return FALSE;
  if (!m_lastSendPacket.MakeWRQ(kOpRead, command)) return FALSE;
  const int sock = NetUdpSocket();
  if (sock < 0) return FALSE;
  if (NetSendTo(sock, m_lastSendPacket.GetData(0), static_cast<unsigned>(m_lastSendPacket.GetSize()), server,
                static_cast<uint16_t>(port)) < 0) {
    NetClose(sock);
    return FALSE;
  }
  // Only the server's own address may answer; the transfer port is its choice.
  const DWORD start = GetMsCount();
  for (;;) {
    const int left = static_cast<int>(timeoutMs) - static_cast<int>(GetMsCount() - start);
    if (left <= 0 || NetWaitReadable(sock, left) != 1) break;
    uint32_t from = 0;
    uint16_t fromPort = 0;
    const int got = NetRecvFrom(sock, m_lastRecvPacket.GetData(0), TFTP_PACKET_SIZE, &from, &fromPort);
    if (got < 0 || from != server) continue;
    m_lastRecvPacket.SetSize(got);
    if (NetConnect(sock, from, fromPort) != 0) break;
    Assign(static_cast<SOCKET>(sock));
    return TRUE;
  }
  NetClose(sock);
  return FALSE;
}

BOOL CTFTPHelper::RecvPacket() {
  int got = 0;
  try {
    Recv(m_lastRecvPacket.GetData(0), TFTP_PACKET_SIZE, &got, true);
  } catch (int) {
    return FALSE;
  }
  m_lastRecvPacket.SetSize(got);
  return TRUE;
}

BOOL CTFTPHelper::SendPacket(const CTFTPPacket& packet) {
  try {
    _Send(reinterpret_cast<const char*>(packet.GetData(0)), packet.GetSize());
  } catch (int) {
    return FALSE;
  }
  return TRUE;
}

BOOL CTFTPHelper::StoreData(BOOL& last) {
  const WORD block = m_lastRecvPacket.GetWord(2);
  m_lastSendPacket.MakeACK(block);
  SendPacket(m_lastSendPacket);
  if (block == 0) return FALSE;
  if (m_setReceivedPacketsNumber.count(block)) return TRUE;
  const int length = m_lastRecvPacket.GetSize() - 4;
  if (length > static_cast<int>(m_iBlockSize)) {
    QV_ASSERT_FAILF("TFTP block %u of %d bytes over the block size %u", block, length, m_iBlockSize);
    return FALSE;
  }
  const long long end = static_cast<long long>(m_iBlockSize) * block;
  if (end > kMaxReadSize) {
    QV_ASSERT_FAILF("TFTP read over %d bytes", kMaxReadSize);
    return FALSE;
  }
  if (m_iBufferSize < end) {
    int k = 2;
    while (static_cast<long long>(m_iBufferSize) * k < end) ++k;
    long long grown = static_cast<long long>(m_iBufferSize) * k;
    if (grown > kMaxReadSize) grown = kMaxReadSize;
    unsigned char* bigger = new unsigned char[grown];
    memcpy(bigger, m_pBuffer, static_cast<size_t>(m_iBufferSize));
    delete[] m_pBuffer;
    m_pBuffer = bigger;
    m_iBufferSize = static_cast<int>(grown);
  }
  m_setReceivedPacketsNumber.insert(block);
  m_lastRecvPacket.GetMem(4, m_pBuffer + (block - 1) * m_iBlockSize, static_cast<int>(m_iBlockSize));
  m_iBufferIndex += length;
  last = length < static_cast<int>(m_iBlockSize);
  return TRUE;
}

BOOL CTFTPHelper::TFTPOperationRead(LPCTSTR command, DWORD timeoutMs) {
  ResetTFTPHelperStatus();
  const DWORD start = GetMsCount();
  if (!TFTPOpen(m_sAddr, m_Port, timeoutMs, command) || !IsOk()) return FALSE;
  SetRecvTimeout(timeoutMs);
  // A camera trickling blocks fails like a silent one.
  const DWORD spent = GetMsCount() - start;
  SetReadDeadline(2 * timeoutMs > spent ? 2 * timeoutMs - spent : 1);
  BOOL result = FALSE;
  bool first = true;
  for (;;) {
    if (!first && !RecvPacket()) break;
    first = false;
    char value[32];
    if (m_lastRecvPacket.IsDATA()) {
      BOOL last = FALSE;
      if (!StoreData(last)) break;
      if (last) {
        result = CheckAllExistPackets();
        if (m_bArecontWorkAround) {
          ClearReadDeadline();
          if (RecvPacket()) {
            SendPacket(m_lastSendPacket);
          } else {
            m_bArecontWorkAround = FALSE;
          }
        }
        break;
      }
    } else if (m_lastRecvPacket.IsOACK("blksize", value, sizeof(value))) {
      if (m_iPacketNumber == 0) {
        char* end = nullptr;
        const unsigned long size = strtoul(value, &end, 10);
        if (end == value || *end != '\0' || size < kMinBlockSize || size > kMaxBlockSize) {
          QV_ASSERT_FAILF("TFTP block size \"%s\" refused", value);
          break;
        }
        m_iBlockSize = static_cast<unsigned>(size);
        m_iPacketNumber = 1;
      }
      m_lastSendPacket.MakeACK(0);
      SendPacket(m_lastSendPacket);
    } else {
      break;
    }
  }
  ClearReadDeadline();
  Close();
  return result;
}

BOOL CTFTPHelper::TFTPOperationWrite(LPCTSTR, const void*, int, DWORD) { return TRUE; }

BOOL CTFTPHelper::CheckAllExistPackets() const {
  if (m_setReceivedPacketsNumber.empty()) return FALSE;
  unsigned want = 1;
  for (unsigned n : m_setReceivedPacketsNumber) {
    if (n != want) return FALSE;
    ++want;
  }
  return TRUE;
}

int CTFTPHelper::GetLastPacketSize() const {
  const int size = m_lastRecvPacket.GetSize();
  return size >= 4 ? size - 4 : 0;
}

BOOL CTFTPHelper::GetLastPacket(const unsigned char*& payload, int& length) const {
  payload = m_lastRecvPacket.GetData(4);
  length = GetLastPacketSize();
  return TRUE;
}

BOOL CTFTPHelper::GetData(int pos, void* dst, int length) const {
  if (pos < 0 || length < 0 || pos > m_iBufferIndex || m_iBufferIndex - pos < length) return FALSE;
  if (length > 0) memcpy(dst, m_pBuffer + pos, static_cast<size_t>(length));
  return TRUE;
}

BOOL CTFTPHelper::GetWord(int pos, WORD& value) const {
  if (pos < 0 || pos > m_iBufferIndex - 2) return FALSE;
  value = static_cast<WORD>((m_pBuffer[pos] << 8) | m_pBuffer[pos + 1]);
  return TRUE;
}
