// The frame sources of the player's channels and the sources that read
// record files from the PC's disk (backups and exported recordings). A
// source hands out one video frame per ReadNextFrame, with the audio
// packets met before it, headers and payloads back to back at the start of
// m_SourceBuf, the way the decoders take them. Record files are read by the
// recorder's own file source (formats/DataSource.h); the tail with the
// recorder's CQvFileTail.
//
// The player thread drives a source; GetOSDInfo may come from the user
// interface thread, so the header area is written under m_lock and read
// under it by every other thread. The player thread, its one writer, reads
// it bare (HeaderArea, HeaderSize). The area is the recorder's common part
// (m_HeaderBuf, m_HeaderSize of CFrameSourceBase), which cannot name this
// class's lock: that rule stays in these words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/platform/CriticalSection.h"
#include "formats/QvFileTail.h"
// FrameDesc, VivoPacketHeader, H264FileInfo, the drop modes, the sources'
// common part (CFrameSourceBase) and the file sources: the record files'
// and the playback stream's own.
#include "formats/DataSource.h"

namespace replon {

using ::DS_DropMode;
using ::FrameDesc;
using ::H264FileInfo;

// ReadNextFrame's answers.
enum : int { kFrameRead = 0, kFrameNone = 1, kFrameEnd = 2 };

// Audio and the codec-specific audio types are "unknown" to the video path.
bool IsUnknownPacketType(WORD type);

// The recorder's common part (header area, end and drop settings, the
// transport calls) with the player's frame, seek and caption calls; the
// buffer never grows past kMaxPayload, so a damaged length allocates
// nothing. Audio is dropped until a source says otherwise.
class C264DataSource : public ::CFrameSourceBase {
 public:
  C264DataSource();
  ~C264DataSource() override;

  // 0 a frame is in m_SourceBuf (desc->lSize bytes), 1 none this time,
  // 2 no more data. Each video frame's time is appended to times.
  virtual int ReadNextFrame(FrameDesc* desc, std::vector<int32_t>& times) = 0;
  virtual float GetFrameRate() { return 0.0f; }
  virtual bool CanSeek() { return true; }
  // time: ms from the range start in, the time reached out.
  virtual bool Seek(int32_t& time) {
    (void)time;
    return false;
  }
  // The camera name (ANSI) and the OSD flag word of the current header.
  virtual void GetOSDInfo(std::string& name, DWORD& osdFlag);
  // The tail's camera id; -2 without a well-formed camera-id block.
  virtual void GetCameraID(int& id);

  bool IsInterlaced();
  // Fisheye mount: 0 wall, 1 ceiling, 2 ground; false without a fisheye lens.
  bool GetImmerVisionCameraPosition(int& position);
  // The four bytes that open the current stream header.
  std::string Tag();

  // Doubles the buffer (keeping its contents); false at the cap.
  bool EnlargeSourceBuf();
  const BYTE* SourceBuf() const { return m_SourceBuf.get(); }
  DWORD SourceBufSize() const { return m_BufSize; }
  const BYTE* HeaderArea() const { return m_HeaderBuf; }
  DWORD HeaderSize() const { return m_HeaderSize; }

 protected:
  // Grows the buffer until room bytes fit behind used; false past the cap.
  bool EnsureRoom(DWORD used, DWORD room);

  std::unique_ptr<BYTE[]> m_SourceBuf;
  DWORD m_BufSize = kInitialBufSize;
  clientkit::CCriticalSection m_lock;
  CQvFileTail m_tail GUARDED_BY(m_lock);
};

template <class Reader>
class CPlayerFileReader;

// A list of record files played as one sequence; the times continue from
// each file's lStartTimeOffset. The recorder's own file source reads them
// (formats/DataSource.h, the playback server's), with the player's hooks:
// no assertion log, the tail kept for the camera id, a seek onto a picture's
// first key slice, files that do not open or whose header does not read
// passed over, and at most 16 MiB a frame. Each frame is copied into this
// source's buffer.
class CFileDataSource : public C264DataSource {
 protected:
  // Declared first: m_vH264File refers into it.
  std::unique_ptr<::CFileDataSource> m_reader;

 public:
  CFileDataSource();
  ~CFileDataSource() override;

  int ReadNextFrame(FrameDesc* desc, std::vector<int32_t>& times) override;
  float GetFrameRate() override;
  bool EndOfData() override;
  void SetDropFrameMode(DS_DropMode mode) override;
  void SetDropAudio(bool drop) override;
  bool Seek(int32_t& time) override;
  bool JumpToNextIFrame() override;

  // The I-frame index of file i from its tail (the 0xFFFFFFFF mark before
  // it, entries in order); the frame rate from the file's times.
  virtual void ParseH264File(DWORD i);
  // Counts file i's video packets and its frame rate by walking them.
  virtual void ParseH264File2(DWORD i);

  // The file source for a recording's tag; null for tags without one.
  static std::unique_ptr<CFileDataSource> CreateForTag(const std::string& tag);
  // Appends a file; the source owns the handle (may be null: opened by name).
  void AddFile(const std::string& name, FILE* handle, int32_t startOffsetMs = 0);
  // The stream header of file i into the header area (the engine's open).
  bool ReadHeader(DWORD i);

  // The reader's list of files.
  std::vector<H264FileInfo>& m_vH264File;

 protected:
  explicit CFileDataSource(std::unique_ptr<::CFileDataSource> reader);
  // The reader's stream header into the header area, after any call that
  // may have read one.
  void TakeHeader();

 private:
  template <class Reader>
  friend class CPlayerFileReader;
  // The tail of a file whose header the reader is about to read.
  void TakeTail(FILE* file);
};

// Files of 12-byte packet headers after a 12-byte header ("ZYLO").
class CM4FileDataSource : public CFileDataSource {
 public:
  CM4FileDataSource();
};

// Files of 12-byte packet headers after the 64-byte header of the IP
// camera tags.
class CIPM4FileDataSource : public CFileDataSource {
 public:
  CIPM4FileDataSource();
  bool IsIPCamera() override { return true; }
};

// "VIVO" files: 40-byte packet headers; a payload is offset +
// bitstream_size bytes; type 8 is audio.
class CVivoFileDataSource : public CFileDataSource {
 public:
  CVivoFileDataSource();
  bool IsIPCamera() override { return true; }
};

}  // namespace replon
