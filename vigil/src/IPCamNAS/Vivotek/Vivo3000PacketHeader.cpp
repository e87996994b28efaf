#include "IPCamNAS/Vivotek/Vivo3000PacketHeader.h"

#include <cstring>

namespace {

void PutLE(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

void PutBE(BYTE* p, DWORD v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<BYTE>(v >> (8 * (n - 1 - i)));
}

}  // namespace

void VIVO_PACKET_HEADER_PLUS_OFFSET::BuildVideo(DWORD sec, DWORD millisec, BYTE tr, BYTE frameType) {
  memset(this, 0, sizeof(*this));
  PutLE(m_offset_b, 24);
  PutLE(m_stream_type_b, 2);
  PutLE(m_frame_number_b, 1);
  PutLE(m_first_unit_second_b, sec);
  PutLE(m_first_unit_millisec_b, millisec);
  memcpy(m_codec_name, "h263", 4);
  m_frame_type = frameType;
  m_TR = tr;
  m_unknown1[0] = 0x20;
  PutBE(m_first_unit_second_2_b, sec, 4);
  PutBE(m_first_unit_millisec_2_b, millisec & 0xFFFF, 2);
  static const BYTE kTail[5] = {0x01, 0x00, 0x00, 0x00, 0x00};
  memcpy(m_unknown2, kTail, sizeof(kTail));
}

void VIVO_PACKET_HEADER_PLUS_OFFSET::BuildIFrame(DWORD sec, DWORD millisec, BYTE tr) {
  BuildVideo(sec, millisec, tr, 0);
}

void VIVO_PACKET_HEADER_PLUS_OFFSET::BuildPFrame(DWORD sec, DWORD millisec, BYTE tr) {
  BuildVideo(sec, millisec, tr, 0x10);
}

void VIVO_PACKET_HEADER_PLUS_OFFSET::BuildAFrame(DWORD sec, DWORD millisec, BYTE tr, int audio_frame_count) {
  memset(this, 0, sizeof(*this));
  PutLE(m_offset_b, 24);
  PutLE(m_stream_type_b, 256);
  PutLE(m_frame_number_b, static_cast<DWORD>(audio_frame_count));
  PutLE(m_first_unit_second_b, sec);
  PutLE(m_first_unit_millisec_b, millisec);
  PutLE(m_audio_sampling_freq_b, 16000);
  m_audio_channel_number = 1;
  memcpy(m_codec_name, "7221", 4);
  m_TR = tr;
  m_unknown1[0] = 0x20;
  PutBE(m_first_unit_second_2_b, sec, 4);
  PutBE(m_first_unit_millisec_2_b, millisec & 0xFFFF, 2);
  static const BYTE kTail[5] = {0x01, 0x80, 0x04, 0x00, 0x3C};
  memcpy(m_unknown2, kTail, sizeof(kTail));
}

void VIVO_PACKET_HEADER_PLUS_OFFSET::Final(int total_size) {
  PutBE(m_chunk_size_b, static_cast<DWORD>(total_size + 20), 4);
}
