// CAVDecoder: the base of the stream decoders. Received frames are queued
// (their bytes in pool blocks); a worker thread takes them apart into
// packets, decodes video into YV12 pictures and audio into PCM, and hands
// each result to the owner's callback, on the worker thread.
//
// Worker requests: 2 ends the worker; 3 is answered only once the queue is
// empty (a drain query).
//
// Threads: Open, Start, Stop, Close, SetOption and SetCallBack on the
// owner's thread; InputData, Flush, ClearQueue and the queue counts on the
// thread that feeds the frames (a receiver's, the playback engine's),
// under the queue lock; DecodeFrame and the callback on the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "base/Types.h"
#include "formats/ZyloHeader.h"
#include "clientkit/codec/QvBufferPool.h"
#include "clientkit/codec/qvaudio/QvAudioCodec.h"
#include "clientkit/net/DecodedPicture.h"
#include "clientkit/net/QvThread.h"
#include "clientkit/platform/CriticalSection.h"

namespace clientkit {

constexpr DWORD kDecoderRequestStop = 2;
constexpr DWORD kDecoderRequestDrain = 3;

// Sixteen words, zero but for: 0 kind (1 video, 0 audio); 2 width; 3 height
// (video) or bits per sample (audio); 4 frame rate in thousandths; 6 the
// presentation time.
struct AVFrameInfo {
  DWORD word[16];
};

// owner, bytes, byte count, frame record, channels, sample rate, context.
// The bytes are valid only until the callback returns.
typedef void (*AVDecodeCallBack)(void* owner, BYTE* data, int size, AVFrameInfo* info, int channels, int sampleRate,
                                 void* context);

// owner, a video picture handed over (the callee may keep copies), its
// frame record, context. For a caller that keeps pictures as they come,
// in place of the bytes of the video callback.
typedef void (*AVPictureCallBack)(void* owner, const CDecodedPicture& picture, AVFrameInfo* info, void* context);

// TRUE for every packet type but the video and stream-control ones.
BOOL IsAudioPacketType(WORD type);
// 1 000 000 / ms, at most 30 000; 30 000 for 0.
DWORD FrameRateOf(DWORD msSincePrevious);

// One queued frame: its bytes in a pool block, followed by 64 zero bytes.
class SInputDataInfo {
 public:
  SInputDataInfo() = default;
  virtual ~SInputDataInfo();
  SInputDataInfo(const SInputDataInfo& other);
  SInputDataInfo& operator=(const SInputDataInfo& other);
  SInputDataInfo(SInputDataInfo&& other) noexcept;

  // FALSE (nothing stored) when length is not positive or the pool has no block.
  BOOL SetData(const BYTE* data, int length, int key, const std::vector<DWORD>& times, QvBufferPool* pool);
  BYTE* GetData(int* length) const;
  std::vector<DWORD> GetTimeStamps() const { return m_times; }
  int Key() const { return m_key; }
  void Release();

 private:
  BYTE* m_data = nullptr;
  int m_length = 0;
  int m_key = 0;
  int m_owns = 0;
  QvBufferPool* m_pool = nullptr;
  std::vector<DWORD> m_times;
};

class CAVDecoder : public CQvThread {
 public:
  CAVDecoder();
  ~CAVDecoder() override;

  virtual BOOL Open(const BYTE* header, int headerLength) = 0;
  virtual BOOL Start() = 0;
  // Queues one frame; TRUE in every case (a frame without a block is dropped).
  virtual BOOL InputData(const BYTE* data, int length, int key, const std::vector<DWORD>& times);
  virtual BOOL Flush();
  virtual BOOL Stop() = 0;
  virtual BOOL Close() = 0;
  virtual BOOL SetOption(const char* name, int value) = 0;
  virtual BOOL SetCallBack(AVDecodeCallBack callback, void* context);
  // Video pictures go to callback instead of the video part of the other
  // one wherever the decoder can hand them over uncopied (null: never).
  // Set before Start.
  BOOL SetPictureCallBack(AVPictureCallBack callback, void* context);
  virtual BOOL GetVideoSize(int* width, int* height);
  // ms since the previous frame, 1 for type 8 else 0, packet count 1.
  virtual void ParseFrameHeader(const BYTE* packet, DWORD result[3]);
  virtual int GetHeaderSize() = 0;
  // Queued audio frames, and video pictures: a frame whose first slice
  // continues the picture before it, or that holds parameter sets alone, is
  // no picture of its own (flow control that counted slices would stall a
  // sliced stream 2-3 pictures in). The playback engine's pull limit reads
  // it too.
  virtual void GetQueueCount(int* audio, int* video);
  virtual void ClearQueue();
  virtual WORD GetPacketTag() { return ZYLO_PACKET_TAG; }
  virtual void SetUserData(uintptr_t value) { m_user = value; }
  virtual int GetQueueSize();

  // Frames the worker dropped the rest of (damaged or refused packets).
  int DroppedFrames() const { return m_dropped.load(); }

 protected:
  DWORD ThreadProc() override;
  // The codec objects exist (the worker waits otherwise; one made while
  // the worker runs is followed by Wake).
  virtual bool HasCodec() = 0;
  // Decodes one frame taken from the queue; data is the decoder's own copy.
  virtual void DecodeFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times) = 0;
  // Ends the worker (request 2, then a 10000 ms wait); derived destructors
  // call it before their codec objects go.
  void EndWorker();
  // One audio packet through the audio codec library; the PCM goes to the
  // callback through out.
  void DecodeAudioPacket(WORD type, const BYTE* payload, int size, DWORD time, BYTE* out, int outSize);
  void ReleaseAudioDecoder();
  void Deliver(BYTE* data, int size, AVFrameInfo* info, int channels, int rate);
  bool WantsPictures();
  void DeliverPicture(const CDecodedPicture& picture, AVFrameInfo* info);
  void NoteDropped() { ++m_dropped; }
  // H.264 streams may code a picture as several slices, one frame each.
  void SetSlicedVideo(bool sliced) { m_slicedVideo = sliced; }
  // Called from DecodeFrame: the worker ends once this frame is done.
  void EndWorkerSoon() { m_endSoon = true; }
  // Walks a frame of 12-byte packet headers: video packets go to
  // DecodeVideoPacket (false drops the rest of the frame), audio packets to
  // DecodeAudioPacket. A packet running past the frame, or a rest too short
  // for a header, drops the rest (kDecoderFrameWalk, formats/FramePacketWalker.h).
  void WalkZyloFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times);
  virtual bool DecodeVideoPacket(WORD type, DWORD ms, BYTE* payload, int size, int key, DWORD time) = 0;
  // The output buffer pictures and PCM are written to.
  virtual BYTE* OutputBuffer(int* size) = 0;

  void* m_owner = nullptr;
  std::atomic<int> m_width{0};
  std::atomic<int> m_height{0};

 private:
  CAudioDecoderBase* m_audio = nullptr;
  uintptr_t m_user = 0;
  std::list<SInputDataInfo> m_queue GUARDED_BY(m_queueLock);
  std::atomic<bool> m_slicedVideo{false};
  CCriticalSection m_queueLock;
  int m_audioType = 0;
  QvBufferPool m_pool{256, 8192, 8 * 1024 * 1024};
  CCriticalSection m_cbLock;
  AVDecodeCallBack m_callback GUARDED_BY(m_cbLock) = nullptr;
  void* m_context GUARDED_BY(m_cbLock) = nullptr;
  AVPictureCallBack m_pictureCallback GUARDED_BY(m_cbLock) = nullptr;
  void* m_pictureContext GUARDED_BY(m_cbLock) = nullptr;
  std::atomic<int> m_dropped{0};
  bool m_endSoon = false;  // worker only
  // The later slices of a picture queued behind its frame (each one video
  // packet) go to the decoder with it in one packet, so that they decode
  // side by side; false when none is queued.
  bool JoinLaterSlices(const BYTE* data, int length, std::vector<BYTE>* joined) REQUIRES(m_queueLock);
  // Zero bytes after a joined frame, as after a queued one.
  static constexpr int kJoinPadding = 64;
  std::vector<BYTE> m_joined;  // worker only
};

}  // namespace clientkit
