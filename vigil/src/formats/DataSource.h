// Frame sources over record files, for the playback server and the playback
// client's file sources: one continuous sequence of frames over an ordered
// list of record files (the layout is in formats/RecordFormat.h). A call to
// ReadNextFrame hands out one video frame with the audio packets met before
// it, all contiguous at the start of m_SourceBuf with at least SpareBytes()
// free behind them (the playback stream puts the descriptor and time stamps
// there and sends everything in one write).
// Seeks and the I-frames-only mode use the I-frame index of each file's
// tail, read the first time a file needs it; a file without a tail plays
// from its start but cannot be sought into.
//
// One source belongs to one playback stream or player channel: only its
// sender or player thread uses it (GetOSDInfo copies under m_csOSD). The
// source owns its file handles and its buffer. The protected hooks are each
// side's own needs; their defaults are the playback server's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "formats/RecordPacketWalker.h"
#include "formats/TimeQueue.h"

enum _DS_DROPMODE { DS_Normal = 0, DS_DropB = 1, DS_DropBP = 2 };
typedef _DS_DROPMODE DS_DropMode;

// The 12-byte description of one call's result; it also follows every
// frame on the playback stream.
struct FrameDesc {
  int32_t lSize;        // frame bytes produced (headers and payloads); 0: none
  uint8_t nVideoFrame;  // video packets read in this call
  uint8_t nAudioFrame;  // audio packets read in this call
  uint16_t wFlag;       // 1: the stream header changed since the previous frame
  int32_t lTimeStamp;   // ms from the start of the requested range
};
static_assert(sizeof(FrameDesc) == 12, "FrameDesc layout");
static_assert(offsetof(FrameDesc, wFlag) == 6, "FrameDesc layout");
static_assert(offsetof(FrameDesc, lTimeStamp) == 8, "FrameDesc layout");

// The 40-byte packet header of "VIVO" record files.
struct VivoPacketHeader {
  WORD tag;
  WORD packet_type;
  DWORD time_stamp;
  DWORD bitstream_size;
  DWORD offset;
  DWORD stream_type;
  DWORD frame_number;
  DWORD first_unit_second;
  DWORD first_unit_milliSecond;
  DWORD dwAudioSamplingFreq;
  BYTE byAudioChannelNum;
  BYTE dummy[3];
};
static_assert(sizeof(VivoPacketHeader) == 40, "VivoPacketHeader layout");
static_assert(offsetof(VivoPacketHeader, offset) == 12, "VivoPacketHeader layout");

// One record file of a source's list. Copies share the handle; only the
// owning source closes it.
struct H264FileInfo {
  QvString H264FileName;
  FILE* pH264File = nullptr;
  float fFrameRate = 30.0f;
  DWORD dwTotalFrame = 1;
  int32_t lStartTimeOffset = 0;  // ms from the range start to the file's start
  CDateTime startDateTime;
  CDateTime endDateTime;
  std::vector<DWORD> IFilePointer;     // I-frame packet header positions
  std::vector<DWORD> IFrameTimeStamp;  // their times, ms from the file's start

  bool operator<(const H264FileInfo& o) const { return startDateTime < o.startDateTime; }
};

// What the frame sources of both sides (this one and the playback
// client's, Replon/net/DataSource.h) hold and do alike: the current stream
// header, the end and drop settings, and the transport calls a source takes
// no action on. Each side's C264DataSource adds its buffer and its own
// frame, seek and caption calls, whose forms differ.
class CFrameSourceBase {
 public:
  static constexpr DWORD kInitialBufSize = 0x40000;
  // A payload longer than this is treated as a cut packet: no buffer grows
  // to follow a damaged length.
  static constexpr DWORD kMaxPayload = 16u * 1024 * 1024;

  CFrameSourceBase();
  virtual ~CFrameSourceBase() = default;
  CFrameSourceBase(const CFrameSourceBase&) = delete;
  CFrameSourceBase& operator=(const CFrameSourceBase&) = delete;

  virtual bool IsIPCamera() { return false; }
  virtual bool EndOfData() { return m_bEndOfData; }
  virtual void SetDropFrameMode(DS_DropMode mode) { m_DropMode = mode; }
  virtual void SetDropAudio(bool drop) { m_bDropAudio = drop; }
  virtual void Play() {}
  virtual void Pause() {}
  virtual void Stop() {}
  virtual bool JumpToNextIFrame() { return false; }

 protected:
  BYTE m_HeaderBuf[128];
  DWORD m_HeaderSize = 0;
  WORD m_wFlag = 0;  // 1: the stream header changed since the last frame
  bool m_bEndOfData = false;
  bool m_bDropAudio = false;
  DS_DropMode m_DropMode = DS_Normal;
};

class C264DataSource : public CFrameSourceBase {
 public:
  // Kept free behind a frame for the descriptor and time stamps.
  static constexpr DWORD kSpareBytes = 128;

  C264DataSource();
  ~C264DataSource() override;

  // Produces one frame into m_SourceBuf and desc; the time of each video
  // frame goes to queue. Returns true when no frame came (desc->lSize 0).
  virtual bool ReadNextFrame(FrameDesc* desc, TimeQueue& queue) = 0;
  virtual float GetFrameRate() = 0;
  virtual bool CanSeek() { return false; }
  // time: ms from the range start, moved to where the stream now stands.
  // 0 success, -1 no index (nothing moved), -2 the file cannot be opened
  // (the data ends).
  virtual int32_t Seek(int32_t& time) {
    (void)time;
    return 0;
  }
  // The camera name of the current header into name (48 bytes, always
  // terminated) and its OSD flag.
  virtual void GetOSDInfo(char* name, DWORD& osdFlag);
  virtual void GetCameraID(DWORD& id) { id = 0xFFFFFFFF; }
  virtual bool DropBFrame(BYTE* buf, DWORD& len) {
    (void)buf;
    (void)len;
    return true;
  }

  // Doubles the buffer, keeping its contents at the start.
  void EnlargeSourceBuf();

  // The playback stream reads these straight.
  using CFrameSourceBase::m_bDropAudio;
  using CFrameSourceBase::m_bEndOfData;
  using CFrameSourceBase::m_DropMode;
  using CFrameSourceBase::m_HeaderBuf;
  using CFrameSourceBase::m_HeaderSize;
  using CFrameSourceBase::m_wFlag;
  BYTE* m_SourceBuf;
  DWORD m_BufSize;
  int m_frameIndex;
};

class CFileDataSource : public C264DataSource {
 public:
  CFileDataSource();
  ~CFileDataSource() override;

  bool ReadNextFrame(FrameDesc* desc, TimeQueue& queue) override;
  float GetFrameRate() override;
  bool CanSeek() override { return true; }
  int32_t Seek(int32_t& time) override;
  bool JumpToNextIFrame() override;
  void GetOSDInfo(char* name, DWORD& osdFlag) override;

  // Reads file index's I-frame index from its tail.
  virtual void ParseH264File(DWORD index);
  // Counts file index's video packets and its frame rate by walking them
  // (for players; the server never scans).
  virtual void ParseH264File2(DWORD index);
  // Reads the stream header of an open file into header (m_HeaderBuf) and
  // raises m_wFlag when its tag or OSD flag changed.
  virtual bool ReadFileHeader(FILE* file, BYTE* header);

  // The source class a list needs, chosen by the first file's first 4
  // bytes. Owned by the caller.
  static std::unique_ptr<CFileDataSource> CreateForTag(const BYTE tag[4]);
  // Opens file index and reads its stream header into m_HeaderBuf.
  bool ReadHeaderOf(DWORD index);

  std::vector<H264FileInfo> m_vH264File;
  DWORD m_iCurrentFile;
  DWORD m_dwTimeStamp;
  bool m_bEndOfFile;

 protected:
  // Packet header size of this source's packets; the packets are walked
  // by formats/RecordPacketWalker.h, with these rules: packets after the
  // stream header, at most kMaxPayload bytes, a cut last one handed out.
  virtual DWORD PacketHeaderSize() const = 0;
  virtual RecordWalkRules WalkRules() const;
  // Whether the loop skips a next file that cannot be opened (VIVO) or ends
  // the data there.
  virtual bool SkipUnopenableFile() const { return false; }
  virtual bool AssertOnOtherTag() const { return false; }
  // Which packets are audio (gathered in front of the next video frame).
  virtual bool IsAudioPacket(WORD type) const;
  // Whether a changed OSD flag raises m_wFlag as a changed tag does.
  virtual bool FlagsOsdChange() const { return true; }
  // After a stream header was read from file.
  virtual void HeaderRead(FILE* file) { (void)file; }
  // The I-frame index of an open file's tail (positions and times in file
  // order); false without one.
  virtual bool ReadIFrameIndex(FILE* file, std::vector<DWORD>& pointers, std::vector<DWORD>& times);
  // The index entry a seek lands on, given the one its time chose: every
  // key slice of an H.264 picture is indexed, and a seek lands on its
  // first (decoding can begin only there).
  virtual size_t SeekEntry(DWORD index, size_t entry);
  // Whether the packet at pos is an H.264 slice after its picture's first.
  bool IsLaterSliceAt(FILE* file, DWORD pos);
  // Whether a jump passes over a next file that cannot be opened or whose
  // header does not read, and stays on the last file at the end.
  virtual bool JumpOverBadFiles() const { return false; }
  // The most bytes one call may gather, and the bytes kept free behind them.
  virtual uint64_t MaxFrameBytes() const;
  virtual DWORD SpareBytes() const { return kSpareBytes; }
  // An internal check that failed, for the side's diagnostics (the
  // recorder's assertion log).
  virtual void Report(const char* file, int line, const char* text);

  bool OpenFile(DWORD index);
  void CloseFile(DWORD index);
  // Grows the buffer until room bytes fit behind used.
  bool EnsureRoom(DWORD used, DWORD room);
  // Report with a printf-style text.
  void ReportF(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
  // Steps over the current packet's trouble: the next I-frame or the end.
  bool LeavePacketArea();

  CQvCritSec m_csOSD;
};

class CVivoFileDataSource : public CFileDataSource {
 public:
  CVivoFileDataSource() { m_HeaderSize = 64; }
  bool IsIPCamera() override { return true; }
  bool ReadFileHeader(FILE* file, BYTE* header) override;

 protected:
  DWORD PacketHeaderSize() const override { return kVivoPacketHeaderSize; }
  bool SkipUnopenableFile() const override { return true; }
  bool AssertOnOtherTag() const override { return true; }
  // A 12-byte stream header, or 64 for file type 2.
  RecordWalkRules WalkRules() const override;
};

class CM4FileDataSource : public CFileDataSource {
 public:
  CM4FileDataSource() { m_HeaderSize = 12; }

 protected:
  DWORD PacketHeaderSize() const override { return 12; }
};

class CIPM4FileDataSource : public CM4FileDataSource {
 public:
  CIPM4FileDataSource() { m_HeaderSize = 64; }
  bool IsIPCamera() override { return true; }
};
