// CQvFileTail holds a record file's tail in memory (layout in RecordFormat.h):
// the buffer begins with the end-of-packets marker, then the blocks in the
// order pushed, then the I-frame index and its count.
//
// Writers: construct, Push the digest, status and camera-id blocks in that
// order, PushIFrameInfo, Encrypt with the file's digest context, then write
// GetLen() bytes from GetBuf() after the last packet.
// Readers: Push(stream) after walking the packets through the digest (file
// order, so Decrypt checks), or PushFromFileEnd (nearest blocks first, so
// Decrypt does not apply).
//
// One thread per object; no lock. Failures answer FALSE; most also write an
// assertion line.
#pragma once

#include <cstdio>
#include <vector>

#include "base/QvBuffer.h"
#include "base/QvMD5.h"
#include "formats/RecordFormat.h"

class CQvFileStream;

class CQvFileTail : public CQvBuffer {
 public:
  CQvFileTail();
  ~CQvFileTail() override;

  // Only the marker; no blocks, no index.
  void Clear();

  // Appends one block, recognised by its first DWORD, which must come with
  // its exact size. A second block of a kind moves that kind's offset to it.
  BOOL Push(const void* pData, int sizeData);
  // Appends the entries and their count. An empty list appends nothing.
  BOOL PushIFrameInfo(const std::vector<IFrameInfo>& list);
  // Forward load from a stream standing just after the end-of-packets
  // marker: blocks by their type and size, then the index (checked:
  // positions increase, times never decrease), pushed when asked.
  BOOL Push(CQvFileStream* pStream, BOOL bPushIFrameInfo);
  // Backward load from the end of an open file. Refuses a count of 0 or one
  // whose index would not fit in the file before reading it.
  BOOL PushFromFileEnd(FILE* file, BOOL bPushIFrameInfo);

  BOOL GetHikExtension(QvFileTail_HikExtension* p);
  BOOL GetEncryption(QvFileTail_Encryption* p);
  BOOL GetStatus(QvFileTail_Status* p);
  BOOL GetCameraID(QvFileTail_CameraID* p);
  BOOL GetIFrameInfo(std::vector<IFrameInfo>& list);

  // Zeroes the digest bytes, feeds the whole tail to ctx, finishes it and
  // stores the result. ctx must hold every byte of the file before the tail.
  BOOL Encrypt(qv::MD5_CTX* ctx);
  // The same over the tail as loaded; TRUE when the result equals the
  // stored bytes (which stay zero in the buffer afterwards).
  BOOL Decrypt(qv::MD5_CTX* ctx);

  BOOL HikExtensionExisted() const { return m_iHikExtension >= 0; }
  BOOL EncryptionExisted() const { return m_iEncryption >= 0; }
  BOOL StatusExisted() const { return m_iStatus >= 0; }
  BOOL CameraIDExisted() const { return m_iCameraID >= 0; }
  int GetHikExtensionPos() const { return m_iHikExtension; }
  int GetEncryptionPos() const { return m_iEncryption; }
  int GetStatusPos() const { return m_iStatus; }
  int GetCameraIDPos() const { return m_iCameraID; }
  int GetIFrameCount() const { return m_nIFrameCount; }

  // The entries of an index as read (positions increase, times never
  // decrease).
  static bool IndexInOrder(const std::vector<IFrameInfo>& list);

 private:
  // Copies one block out and checks type, end mark and size fields.
  BOOL GetBlock(int offset, void* p, int size, DWORD type, DWORD dataSize);
  BOOL FinishDigest(qv::MD5_CTX* ctx, BYTE digest[16], BYTE stored[16]);

  int m_iHikExtension;
  int m_iEncryption;
  int m_iStatus;
  int m_iCameraID;
  int m_iIFrame;
  int m_nIFrameCount;
};
