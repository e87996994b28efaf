// The packet header and the stream header shared by record files, the live
// stream, the playback stream and the viewing clients. All fields are
// little-endian; the structures are written and read as their byte images,
// so their layout is pinned below.
//
// Plain data: no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/Types.h"

// Tag of every packet header: the bytes FF 01.
constexpr WORD ZYLO_PACKET_TAG = 0x01FF;

// In front of every video and audio packet.
struct ZyloPacketHeader {
  WORD tag;          // ZYLO_PACKET_TAG
  WORD packet_type;  // a PacketType
  // Video: ms since the previous video packet of the same camera, measured
  // on arrival (0 for the first after a start). Audio: 0.
  DWORD time_stamp;
  // Bytes after these 12: any codec configuration put in front, then the
  // frame, plus the driver's packet offset.
  DWORD packet_size;
};
static_assert(sizeof(ZyloPacketHeader) == 12, "ZyloPacketHeader layout");
static_assert(offsetof(ZyloPacketHeader, packet_type) == 2, "ZyloPacketHeader layout");
static_assert(offsetof(ZyloPacketHeader, time_stamp) == 4, "ZyloPacketHeader layout");
static_assert(offsetof(ZyloPacketHeader, packet_size) == 8, "ZyloPacketHeader layout");

// The first 12 bytes of the stream header, for readers that need no more.
struct ZyloFileHeader {
  char tag[4];     // "QVMJ", "QVM4", "H264", "MXPG", "VIVO"; readers accept "M4NP"
  WORD file_type;  // 2
  WORD width;
  WORD height;
  WORD frame_rate;
};
static_assert(sizeof(ZyloFileHeader) == 12, "ZyloFileHeader layout");
static_assert(offsetof(ZyloFileHeader, file_type) == 4, "ZyloFileHeader layout");
static_assert(offsetof(ZyloFileHeader, width) == 6, "ZyloFileHeader layout");
static_assert(offsetof(ZyloFileHeader, height) == 8, "ZyloFileHeader layout");
static_assert(offsetof(ZyloFileHeader, frame_rate) == 10, "ZyloFileHeader layout");

// osd_flag bits.
constexpr DWORD ZYLO_OSD_INTERLACED = 0x800;
constexpr DWORD ZYLO_OSD_LENS_MASK = 0x3000;
constexpr DWORD ZYLO_OSD_LENS_WALL = 0x1000;
constexpr DWORD ZYLO_OSD_LENS_CEILING = 0x2000;
constexpr DWORD ZYLO_OSD_LENS_GROUND = 0x3000;

// Where the record store writes the channel's display name into a stream
// header it takes: at most 46 characters from offset 16, NUL at 62, 'N' at 63.
constexpr int ZYLO_HEADER_NAME_OFFSET = 16;
constexpr int ZYLO_HEADER_NAME_MAX = 46;
constexpr int ZYLO_HEADER_NAME_NUL = 62;
constexpr int ZYLO_HEADER_MARK = 63;

// The stream header: sent as a packet of type kPACKET_TYPE_HEADER whenever
// the stream's codec may have changed, and written at the start of record
// files.
struct ZyloFileHeaderExt {
  char tag[4];
  WORD file_type;
  WORD width;
  WORD height;
  WORD frame_rate;
  DWORD osd_flag;  // ZYLO_OSD_* bits, others 0
  char camera_name[48];
};
static_assert(sizeof(ZyloFileHeaderExt) == 64, "ZyloFileHeaderExt layout");
static_assert(offsetof(ZyloFileHeaderExt, osd_flag) == 12, "ZyloFileHeaderExt layout");
static_assert(offsetof(ZyloFileHeaderExt, camera_name) == ZYLO_HEADER_NAME_OFFSET, "ZyloFileHeaderExt layout");

// The default stream header: MJPEG, 320 x 240, 30 frames, no OSD bits and
// no name. Drivers start with it; the live server gives it for sub-streams.
inline ZyloFileHeaderExt ZyloDefaultFileHeader() {
  ZyloFileHeaderExt h;
  memset(&h, 0, sizeof(h));
  memcpy(h.tag, "QVMJ", 4);
  h.file_type = 2;
  h.width = 320;
  h.height = 240;
  h.frame_rate = 30;
  return h;
}

// The most bytes a packet header carries: 12, then the cached SPS and PPS
// (or MPEG-4 configuration) of at most 256 bytes each.
constexpr int ZYLO_CODEC_CONFIG_MAX = 256;
constexpr int ZYLO_MAX_PACKET_HEADER = 12 + 2 * ZYLO_CODEC_CONFIG_MAX;
