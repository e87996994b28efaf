// The entry of frames and signals from camera drivers into the recorder.
//
// DataCallback takes each main-stream video or audio frame on the receiver
// thread that read it: it classifies the frame, keeps each camera's codec
// configuration, updates the frame and bit-rate statistics (g_statInfo),
// builds the packet header (formats/ZyloHeader.h) and hands the packet to the
// live server's packet pool and then to the record store, the receivers the
// daemon registered (core/FrameSinks.h). Nothing is queued or copied here:
// the pool copies the packet once into a shared block, which the record
// store's hand-over then holds too.
//
// What a driver's quirk flags do (CIPCamBaseLite):
// - m_bIFrameNoHeaderB6 / _B2: MPEG-4 I-planes starting with 00 00 01 B6,
//   respectively B2, get the cached configuration in front.
// - m_bIFrameNoHeaderB0: a frame starting 00 00 01 00-1F carries the
//   configuration (as one starting 00 00 01 B0 always does).
// - m_bIFrameHeaderInFirstFrame: the configuration is cached from the video
//   object layer start code on.
// - m_bH264IFrameNoHeader: SPS and PPS frames fill the cache and every
//   I-frame gets them in front; unclassified frames still fill the cache.
// - m_bMpeg4IFrameNoHeader: unclassified frames are still looked at.
// - m_bH264_FullD1_OverCount: only every second picture is counted in the
//   frame rate.
//
// The frame rate counts pictures: an H.264 slice that continues the picture
// of the one before (first_mb_in_slice above 0) is not counted again, so a
// camera that sends each picture as three slices shows its true rate.
// - m_bH264_SANTEC_FirstFrame_Header: SPS and PPS are searched from the
//   position SantecH264HeaderShift finds.
//
// Threads: DataCallback runs on any receiver thread and holds the camera's
// data lock (CIPCamBaseLite::GetCsData) for the whole frame, so one camera's
// cache, audio gathering and statistics have one writer at a time. Lock
// order: the camera's data lock, then the camera's audio-gathering lock, then
// the main-stream pool's lock, released before the record store's hand-over
// queue lock is taken (the store's writes run on its own threads).
// Sub-stream frames, motion and I/O callbacks take no data lock.
//
// Lifetime: DataCallbackInitial before the first frame; DataCallbackClose
// at shut-down releases the audio buffers under their locks and from then on
// drops audio, so a receiver still running cannot reach a released buffer.
#pragma once

#include "base/Types.h"
#include "core/IPCamConstLite.h"
#include "formats/ZyloHeader.h"

typedef void (*fnDataCallback)(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID camera);
typedef void (*fnMotionCallback)(long cameraID, BOOL on);
typedef void (*fnIOStatusCallBackProc)(DWORD inputs, DWORD outputs, LPVOID camera, UPDATE_IO_STATUS which);

// RTP details a driver may ask of its stream source, on the stream's thread.
// An RTP header extension, copied into the driver's own buffer: the 4-byte
// extension header in network byte order, then the extension words.
typedef void (*fnRTPExtCallback)(BYTE* extension, int length, LPVOID userData);
// The first padding byte inside the received packet and the padding count
// minus one (the padding without its final count byte).
typedef void (*fnRTPPaddingCallback)(BYTE* padding, int length, LPVOID userData);

// A frame's time may lie this far before its arrival and still count as
// the camera's (a backlog read late after a stall of the recorder).
constexpr DWORD kMaxPictureLagMs = 120000;

// One frame of a driver's main stream; camera is the driver
// (CIPCamBaseLite*). msTime is the frame's time on the GetMsCount clock:
// its arrival, or the camera's own time where the receiver knows it (the
// RTSP stream source). A video packet's header time follows msTime while it
// lies within kMaxPictureLagMs before arrival and does not go back, and
// arrival otherwise (CIPCamBaseLite::EvaluatePictureTimeDiff).
// The frame is not kept after the call returns.
void DataCallback(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID camera);
// One frame of the QCIF, respectively CIF, sub-stream (not recorded).
void QCIFDataCallback(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID camera);
void CIFDataCallback(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID camera);
void DSDataCallback(DUAL_STREAM_TYPE kind, BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID camera);

// Motion on or off, passed to the camera monitor when one is registered
// (core/CameraControl.h).
void MotionCallback(long cameraID, BOOL on);
// A camera's digital I/O bits (camera ID 0-8; others ignored).
void IOStatusCallback(DWORD inputs, DWORD outputs, LPVOID camera, UPDATE_IO_STATUS which);
// A network I/O box's bits; context must be non-null.
void IOBOXIOStatusCallback(DWORD inputs, DWORD outputs, DWORD ioBoxID, void* context);

// Routes one finished packet: a kPACKET_TYPE_HEADER packet to the main pool's
// PutHeader and the record store's SetFileHeader, any other to PutPacket and
// HandlePacket. Nothing while the live server or the record store is not
// registered. msTime is the packet's time on the GetMsCount clock: its
// arrival, or for a video packet the time its header times place it at
// (CIPCamBaseLite::StoredPictureTime).
void PacketReadyCallback(long cameraID, BYTE* header, int headerLength, BYTE* payload, int payloadLength,
                         PacketType type, BOOL isAudio, DWORD msTime);

// Fill the camera's codec configuration cache; TRUE when one was stored.
// REQUIRES: called under the camera's data lock (DataCallback does).
BOOL ParseMpeg4VOSHeader(long cameraID, BYTE* frame, int length, void* camera);
BOOL ParseH264SPSHeader(long cameraID, BYTE* frame, int length);
BOOL ParseH264PPSHeader(long cameraID, BYTE* frame, int length, void* camera);
// Where SPS and PPS start in a frame of a Santec camera; 0 when not found.
// REQUIRES: frame holds at least 516 bytes.
int SantecH264HeaderShift(BYTE* frame);

// Clears the statistics and audio gathering of all channels (daemon start).
void DataCallbackInitial();
// Releases the audio gathering buffers (shut-down); later audio is dropped.
void DataCallbackClose();
// Releases data (new BYTE[]): the default RTP header-extension callback.
void DefaultRTPExtCallback(BYTE* data);
