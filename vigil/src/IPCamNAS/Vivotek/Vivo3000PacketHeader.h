// VIVO_PACKET_HEADER_PLUS_OFFSET: the 52-byte header that stands in front of
// every frame of a 3000-series camera, in live streams, record files and
// playback alike. A file and wire format: the leading 28 bytes hold
// little-endian fields, the 24-byte chunk part big-endian ones, all kept as
// byte arrays so the layout never depends on the compiler.
//
// No state beyond the bytes; any thread.
#pragma once

#include <cstddef>

#include "base/Types.h"

struct VIVO_PACKET_HEADER_PLUS_OFFSET {
  // Leading part (little-endian).
  BYTE m_offset_b[4];               // 24: the size of the chunk part
  BYTE m_stream_type_b[4];          // 2 video, 256 audio
  BYTE m_frame_number_b[4];         // 1, or the audio frames of a block
  BYTE m_first_unit_second_b[4];    // camera time, seconds from 1970
  BYTE m_first_unit_millisec_b[4];  // and milliseconds
  BYTE m_audio_sampling_freq_b[4];  // 0 video, 16000 audio
  BYTE m_audio_channel_number;      // 0 video, 1 audio
  BYTE m_dummy[3];
  // Chunk part (big-endian).
  BYTE m_chunk_size_b[4];             // payload length + 20
  BYTE m_codec_name[4];               // "h263" or "7221"
  BYTE m_frame_type;                  // 0 I-picture, 0x10 P-picture
  BYTE m_TR;                          // temporal reference
  BYTE m_unknown1[3];                 // 20 00 00
  BYTE m_first_unit_second_2_b[4];    // the seconds again
  BYTE m_first_unit_millisec_2_b[2];  // low 16 bits of the milliseconds
  BYTE m_unknown2[5];

  void BuildIFrame(DWORD sec, DWORD millisec, BYTE tr);
  void BuildPFrame(DWORD sec, DWORD millisec, BYTE tr);
  void BuildAFrame(DWORD sec, DWORD millisec, BYTE tr, int audio_frame_count);
  // The chunk size for a payload of total_size bytes.
  void Final(int total_size);
  BOOL IsIFrame() const { return m_audio_channel_number == 0 && m_frame_type == 0; }
  BOOL IsPFrame() const { return m_audio_channel_number == 0 && m_frame_type == 0x10; }

 private:
  void BuildVideo(DWORD sec, DWORD millisec, BYTE tr, BYTE frameType);
};

static_assert(sizeof(VIVO_PACKET_HEADER_PLUS_OFFSET) == 52, "3000-series packet header layout");
static_assert(offsetof(VIVO_PACKET_HEADER_PLUS_OFFSET, m_audio_channel_number) == 24, "header layout");
static_assert(offsetof(VIVO_PACKET_HEADER_PLUS_OFFSET, m_chunk_size_b) == 28, "header layout");
static_assert(offsetof(VIVO_PACKET_HEADER_PLUS_OFFSET, m_frame_type) == 36, "header layout");
static_assert(offsetof(VIVO_PACKET_HEADER_PLUS_OFFSET, m_first_unit_second_2_b) == 41, "header layout");
static_assert(offsetof(VIVO_PACKET_HEADER_PLUS_OFFSET, m_unknown2) == 47, "header layout");

constexpr int kVivo3000HeaderSize = 52;
