// A small TFTP client: read requests with the block-size option, the whole
// answer gathered into one buffer. Arecont cameras answer reads whose file
// name is a command, so every read is a camera exchange.
//
// Not thread-safe: one thread uses a client at a time; a client serves any
// number of reads one after the other, each with its own socket.
#pragma once

#include <set>

#include "base/SocketHelper_linux.h"
#include "base/Types.h"

constexpr int TFTP_PACKET_SIZE = 65464;

// One TFTP packet as bytes from the opcode on. size -1 marks a packet that
// an append or a size did not fit.
class CTFTPPacket {
 public:
  CTFTPPacket() { Clear(); }

  void Clear();
  BOOL SetSize(int n);
  int GetSize() const { return m_size; }
  BOOL IsValid() const { return m_size != -1; }
  BOOL IsNull() const { return m_size == 0; }

  BOOL AddByte(BYTE b);
  BOOL AddWord(WORD w);
  BOOL AddMem(const void* p, int n);
  BOOL AddString(const char* s);

  BYTE GetByte(int pos) const;
  WORD GetWord(int pos) const;
  unsigned char* GetData(int pos) { return m_data + pos; }
  const unsigned char* GetData(int pos) const { return m_data + pos; }
  // Every byte from pos to the end into dst, when they fit in capacity.
  BOOL GetMem(int pos, void* dst, int capacity) const;

  BOOL MakeACK(WORD block);
  BOOL MakeDATA(WORD block, const void* data, int length);
  // A request (1 read, 2 write) in mode "netascii"; reads ask for 1450-byte blocks.
  BOOL MakeWRQ(int opcode, const char* name);

  BOOL IsACK(WORD block) const;
  BOOL IsDATA() const;
  BOOL IsDATA(WORD block) const;
  BOOL IsError() const;
  // "#code:message" of an ERROR packet.
  BOOL GetError(char* buffer, int capacity) const;
  // The value (NUL-terminated, at most capacity - 1 characters) of the first
  // option when its name is name.
  BOOL IsOACK(const char* name, char* value, int capacity) const;

 private:
  unsigned char m_data[TFTP_PACKET_SIZE];
  int m_size;
};

class CTFTPHelper : public CSocketHelper {
 public:
  // Block sizes a read accepts from the server, and the most a read gathers.
  static constexpr unsigned kMinBlockSize = 8;
  static constexpr unsigned kMaxBlockSize = 1450;
  static constexpr int kMaxReadSize = 16 * 1024 * 1024;

  CTFTPHelper();
  CTFTPHelper(LPCTSTR addr, DWORD port);
  ~CTFTPHelper() override;
  CTFTPHelper(const CTFTPHelper&) = delete;
  CTFTPHelper& operator=(const CTFTPHelper&) = delete;

  // An address longer than 31 characters is refused (the next read fails).
  void SetAddressPort(LPCTSTR addr, DWORD port);
  // After the last block, wait once for the datagram some cameras send after
  // it; a camera that sends none switches the wait off for this client.
  void SetArecontWorkAround(BOOL on) { m_bArecontWorkAround = on; }
  BOOL GetArecontWorkAround() const { return m_bArecontWorkAround; }

  // Reads the file the command names; TRUE only when every block from 1 to
  // the last arrived. Each receive waits at most timeoutMs; the whole read
  // ends within twice that.
  BOOL TFTPOperationRead(LPCTSTR command, DWORD timeoutMs);
  BOOL TFTPOperationWrite(LPCTSTR command, const void* data, int size, DWORD timeoutMs);

  int GetTotalReadSize() const { return m_iBufferIndex; }
  int GetLastPacketSize() const;
  BOOL GetLastPacket(const unsigned char*& payload, int& length) const;
  BOOL GetData(int pos, void* dst, int length) const;
  BOOL GetWord(int pos, WORD& value) const;
  int GetBufferSize() const { return m_iBufferSize; }

 private:
  void ResetTFTPHelperStatus();
  BOOL TFTPOpen(LPCTSTR addr, DWORD port, DWORD timeoutMs, LPCTSTR command);
  BOOL CheckAllExistPackets() const;
  // Receives one datagram into m_lastRecvPacket; FALSE on time-out or failure.
  BOOL RecvPacket();
  BOOL SendPacket(const CTFTPPacket& packet);
  // Stores a DATA packet; sets last when it ended the file. FALSE when the
  // read must fail.
  BOOL StoreData(BOOL& last);

  CTFTPPacket m_lastRecvPacket;
  CTFTPPacket m_lastSendPacket;
  unsigned m_iBlockSize = 512;
  unsigned m_iPacketNumber = 0;
  unsigned char* m_pBuffer = nullptr;
  int m_iBufferSize = 0;
  int m_iBufferIndex = 0;
  std::set<unsigned> m_setReceivedPacketsNumber;
  char m_sAddr[32] = {};
  DWORD m_Port = 80;
  BOOL m_bArecontWorkAround = FALSE;
};
