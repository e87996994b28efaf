// The frame sources of channels played from a live streaming service: each
// owns its stream client and hands out, from the first I-frame on, one
// video packet per ReadNextFrame with the audio met before it (audio is
// dropped unless asked for). Stream frames carry the time 0; a stream
// cannot be sought into.
#pragma once

#include <memory>

#include "Replon/net/DataSource.h"
#include "Replon/net/RTSPClient.h"

namespace replon {

class CRTPDataSource : public C264DataSource {
 public:
  explicit CRTPDataSource(std::unique_ptr<CRTSPClient> client);
  ~CRTPDataSource() override;

  CRTSPClient* Client() { return m_client.get(); }
  // The stream header the client described (copied into the header area).
  void SetStreamHeader(const BYTE* header, DWORD length);

  int ReadNextFrame(FrameDesc* desc, std::vector<int32_t>& times) override;
  bool CanSeek() override { return false; }
  float GetFrameRate() override { return 0.0f; }
  bool JumpToNextIFrame() override { return false; }
  // Asks the server; the answer does not matter, the queue is emptied.
  bool Seek(int32_t& time) override;
  // Opens the stream again (DESCRIBE, SETUP) when it was stopped, then PLAY.
  void Play() override;
  void Pause() override;
  void Stop() override;
  bool Started() const { return m_bStarted; }

 protected:
  virtual DWORD PacketHeaderSize() const { return 12; }
  virtual bool IsAudioPacket(const BYTE* header) const;

 private:
  std::unique_ptr<CRTSPClient> m_client;
  bool m_bStarted = false;
};

// "ZYLO" streams: 12-byte stream header.
class CM4RTPDataSource : public CRTPDataSource {
 public:
  explicit CM4RTPDataSource(std::unique_ptr<CRTSPClient> client) : CRTPDataSource(std::move(client)) {}
};

// The IP camera tags: 64-byte stream header.
class CIPM4RTPDataSource : public CRTPDataSource {
 public:
  explicit CIPM4RTPDataSource(std::unique_ptr<CRTSPClient> client) : CRTPDataSource(std::move(client)) {}
  bool IsIPCamera() override { return true; }
};

// "VIVO" streams: 40-byte packet headers, type 8 is audio.
class CVivoRTPDataSource : public CRTPDataSource {
 public:
  explicit CVivoRTPDataSource(std::unique_ptr<CRTSPClient> client) : CRTPDataSource(std::move(client)) {}
  bool IsIPCamera() override { return true; }

 protected:
  DWORD PacketHeaderSize() const override { return 40; }
  bool IsAudioPacket(const BYTE* header) const override;
};

// The stream source for a tag; null (the client deleted) for other tags.
std::unique_ptr<CRTPDataSource> CreateStreamSource(const std::string& tag, std::unique_ptr<CRTSPClient> client);

}  // namespace replon
