// Packet builders that hold a control header and its body in one
// contiguous buffer: the login request as one byte stream of 94 bytes (the
// 43-byte in-memory header followed by the 51-byte login record). The device
// session builds its packets field by field instead; these remain for
// callers that want the whole packet as one block.
//
// Not thread-safe: one owner.
#pragma once

#include "IPCamNAS/Samsung5/SVNPData.h"

class CSVNPProtocol {
 public:
  CSVNPProtocol() = default;
  virtual ~CSVNPProtocol() { Release(); }
  CSVNPProtocol(const CSVNPProtocol&) = delete;
  CSVNPProtocol& operator=(const CSVNPProtocol&) = delete;

  // Allocates the packet's buffer (zeroed); 1, or 0 with length 0 without memory.
  virtual int Create() = 0;
  BYTE* GetByteStream() const { return m_pBuff; }
  int GetStreamSize() const { return m_nLength; }
  // Zero-fills the buffer.
  void Clear();
  void Release();

 protected:
  int Allocate(int length);

  BYTE* m_pBuff = nullptr;
  int m_nLength = 0;
};

class CSVNPDviceProtocol : public CSVNPProtocol {
 public:
  // The in-memory header record's size (one byte more than the wire form).
  static constexpr int kHeaderRecordSize = 43;
  // The buffer's start; null without a buffer.
  BYTE* GetHeader() const { return m_pBuff; }
};

class CSVNPReqLogIn : public CSVNPDviceProtocol {
 public:
  int Create() override { return Allocate(kHeaderRecordSize + kSvnpLoginSize); }
  // The login record at offset 43; null without a buffer.
  BYTE* GetData() const { return m_pBuff != nullptr ? m_pBuff + kHeaderRecordSize : nullptr; }
};
