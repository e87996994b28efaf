// The bytes of a record file, written once here for every writer and reader.
//
//   offset 0        64-byte stream header (ZyloFileHeaderExt)
//   offset 64       packets back to back: 12-byte ZyloPacketHeader, then
//                   packet_size bytes; the first packet is an I-frame
//   after them      the tail (80 + 8 x N bytes, 76 when N is 0):
//     +0   FF FF FF FF            end of packets (a packet tag 0xFFFF)
//     +4   digest block    32     QvFileTail_Encryption
//     +36  status block    20     QvFileTail_Status
//     +56  camera-id block 20     QvFileTail_CameraID
//     +76  N x IFrameInfo         offsets and times of the I-frames
//     +76+8N  N                   (absent when N is 0)
//
// All integers little-endian. Every block starts with its type and ends with
// 0xFFFFFFFF; the sized blocks repeat their data size just before the end
// mark so that readers can walk them from the end. The digest is the keyed
// MD5 (base/QvMD5.h) of every byte before the tail and then the whole tail
// with the 16 digest bytes zeroed.
//
// Plain data: no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Types.h"
#include "formats/ZyloHeader.h"

constexpr int kRecordHeaderSize = 64;
constexpr int kPacketHeaderSize = 12;
constexpr DWORD kTailEndMark = 0xFFFFFFFF;
constexpr DWORD kTailTypeEncryption = 0xFFEE0001;
constexpr DWORD kTailTypeStatus = 0xFFEE0002;
constexpr DWORD kTailTypeCameraID = 0xFFEE0003;
constexpr DWORD kTailTypeHikExtension = 0xFFEEFFEE;
// A camera-id block built without a camera, and what readers assume when a
// tail has none.
constexpr DWORD kNoCameraID = 0xFFFFFFFE;
// The fixed part of a writer's tail: marker and the three blocks.
constexpr int kTailFixedSize = 76;
// Every tail block lies within the last 8 x N + this many bytes of a file.
constexpr int kTailBlocksReach = 140;

// How a record file was made (the status block).
enum RecordFileStatus : DWORD {
  kRecordStatusLive = 0,       // recorded from the live stream
  kRecordStatusPreAlarm = 1,   // copied from the current pre-alarm file alone
  kRecordStatusPreAlarm2 = 3,  // copied from both pre-alarm files, older first
};

// One I-frame index entry.
struct IFrameInfo {
  DWORD pos;         // offset of the I-frame's packet header in the file
  DWORD time_stamp;  // ms from the file's first I-frame
};
static_assert(sizeof(IFrameInfo) == 8, "IFrameInfo layout");

struct QvFileTail_Encryption {
  DWORD dwType = kTailTypeEncryption;
  DWORD dwSize = 16;
  BYTE encrypt[16] = {0};
  DWORD dwSize2 = 16;
  DWORD dwEndMark = kTailEndMark;
};
static_assert(sizeof(QvFileTail_Encryption) == 32, "QvFileTail_Encryption layout");
static_assert(offsetof(QvFileTail_Encryption, encrypt) == 8, "QvFileTail_Encryption layout");

struct QvFileTail_Status {
  DWORD dwType = kTailTypeStatus;
  DWORD dwSize = 4;
  DWORD dwStatus = kRecordStatusLive;
  DWORD dwSize2 = 4;
  DWORD dwEndMark = kTailEndMark;
};
static_assert(sizeof(QvFileTail_Status) == 20, "QvFileTail_Status layout");

struct QvFileTail_CameraID {
  DWORD dwType = kTailTypeCameraID;
  DWORD dwSize = 4;
  DWORD dwCamID = kNoCameraID;
  DWORD dwSize2 = 4;
  DWORD dwEndMark = kTailEndMark;
};
static_assert(sizeof(QvFileTail_CameraID) == 20, "QvFileTail_CameraID layout");

// Written by no writer of this system; readers accept it just before the index.
struct QvFileTail_HikExtension {
  DWORD dwType;
  DWORD osd_flag;
  char camera_name[48];
  DWORD dwEndMark;
};
static_assert(sizeof(QvFileTail_HikExtension) == 60, "QvFileTail_HikExtension layout");

// Little-endian DWORD and WORD at p (this code runs on little-endian hosts
// only, but reads through these so that unaligned places are safe).
DWORD RecordReadDword(const BYTE* p);
WORD RecordReadWord(const BYTE* p);
void RecordPutDword(BYTE* p, DWORD v);

// The camera id of an identifier text: a decimal integer with an optional
// sign, read up to the first other character; 0 when it does not begin with
// one. "12" -> 12, "-5" -> 0xFFFFFFFB, "abc" -> 0. Null reads as 0.
DWORD RecordCameraID(const char* identifier);

// The stream tags whose files begin with the 64-byte header.
bool IsRecordFileTag(const BYTE* tag);
