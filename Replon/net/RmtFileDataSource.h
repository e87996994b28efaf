// CRmtFileDataSource: a channel's frames from the recorder's playback
// service. It has the file sources' interface so the engine drives local and
// remote playback alike, but every frame, seek, drop setting and end
// question is a request on its client's frame stream; nothing is read from
// disk and nothing reconnects (a lost stream ends the channel).
#pragma once

#include <string>

#include "Replon/net/DataSource.h"
#include "Replon/net/QVPPClient.h"

namespace replon {

class CRmtFileDataSource : public CFileDataSource {
 public:
  CRmtFileDataSource();

  CQVPPClient& Client() { return m_client; }
  void SetSessionNo(DWORD no) { m_dwSessionNo = no; }
  void SetServerMode(int mode) { m_nServerMode = mode; }
  void SetCameraID(DWORD id) { m_dwCameraID = id; }
  // The files of camera's range and the stream header, over a new frame
  // stream; false when the server gives none.
  bool Setup(const std::string& address, const CDateTime& start, const CDateTime& end, DWORD camera);

  bool IsIPCamera() override;
  // A request that fails counts as the end.
  bool EndOfData() override;
  // 0 a frame, 1 none this time, 2 the request failed.
  int ReadNextFrame(FrameDesc* desc, std::vector<int32_t>& times) override;
  void SetDropFrameMode(DS_DropMode mode) override;
  void SetDropAudio(bool drop) override;
  bool Seek(int32_t& time) override;
  void GetOSDInfo(std::string& name, DWORD& osdFlag) override;
  void GetCameraID(int& id) override { id = static_cast<int>(m_dwCameraID); }
  bool JumpToNextIFrame() override { return false; }
  // What the frame stream was told last, for a source that takes its place.
  bool DropsAudio() const { return m_bDropAudio; }
  DS_DropMode DropMode() const { return m_DropMode; }

 private:
  CQVPPClient m_client;
  std::string m_cameraName GUARDED_BY(m_lock);
  DWORD m_dwSessionNo = 0;
  DWORD m_dwCameraID = 0;
  int m_nServerMode = 0;
};

}  // namespace replon
