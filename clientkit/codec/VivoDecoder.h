// CVivoDecoder: the camera maker's stream kind ("VIVO"), decoded through
// the synchroniser library. Its packets carry 40-byte headers; the next
// packet begins offset + bitstream_size bytes after a packet's data. A
// failed audio decode ends the worker: nothing more is decoded until the
// decoder is closed and made again.
//
// Threads: as CAVDecoder; Open makes the channel on the owner's thread and
// tells the worker through m_hasChannel.
#pragma once

#include <memory>

#include "clientkit/codec/AVDecoder.h"
#include "clientkit/codec/syncora/Syncora.h"
// VivoPacketHeader, the packet header the record files share.
#include "formats/DataSource.h"

namespace clientkit {

class CVivoDecoder : public CAVDecoder {
 public:
  explicit CVivoDecoder(void* owner);
  ~CVivoDecoder() override;

  BOOL Open(const BYTE* header, int headerLength) override;
  BOOL Start() override;
  BOOL Stop() override;
  BOOL Close() override;
  BOOL SetOption(const char* name, int value) override;
  int GetHeaderSize() override { return 64; }
  // From now on pictures go to the caller's buffer, which is never freed here.
  virtual BOOL SetOutputBuffer(BYTE* buffer, int size);

 protected:
  bool HasCodec() override { return m_hasChannel.load(); }
  void DecodeFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times) override;
  bool DecodeVideoPacket(WORD, DWORD, BYTE*, int, int, DWORD) override { return true; }
  BYTE* OutputBuffer(int* size) override;

 private:
  SYNCORA_HANDLE m_instance = nullptr;
  SYNCORA_HANDLE m_channel = nullptr;
  std::atomic<bool> m_hasChannel{false};
  std::unique_ptr<BYTE[]> m_own;
  BYTE* m_out = nullptr;
  int m_outSize = 0;
};

}  // namespace clientkit
