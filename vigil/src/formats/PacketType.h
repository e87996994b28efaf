// The packet types of the record files, the live stream and the playback
// stream, which the recorder and the viewing clients both read. Every value
// is stored in record files or crosses the protocols, so none may change.
//
// Plain data: no locks.
#pragma once

#include <cstdint>

// The 16-bit type of every packet header and record-file packet. Several
// names share a value; 16384 and 16387-16391 are audio although they sit
// next to the flipped-frame types 16385 and 16386.
enum PacketType : uint16_t {
  kPACKET_TYPE_NONE = 0,
  kPACKET_TYPE_I = 1,
  kPACKET_TYPE_P = 2,
  kPACKET_TYPE_BBP = 4,
  kPACKET_TYPE_AUDIO = 8,
  kPACKET_TYPE_MOTION_DETECTION = 16,
  kPACKET_TYPE_DSP_STATUS = 32,
  kPACKET_TYPE_ORIGIN_IMAGE = 64,
  kPACKET_TYPE_HEADER = 128,
  kPACKET_TYPE_BP = 256,
  kPACKET_TYPE_S = 512,
  kPACKET_TYPE_SUB_I = 1024,
  kPACKET_TYPE_SUB_P = 2048,
  kPACKET_TYPE_SUB_BBP = 4096,
  kPACKET_TYPE_SUB_HEADER = 8192,
  kPACKET_TYPE_SUB_AUDIO = 1025,
  kPACKET_TYPE_I_FLIPPED = 16385,
  kPACKET_TYPE_SUB_I_FLIPPED = 16386,

  kPACKET_TYPE_AG711 = 16384,
  kPACKET_TYPE_AG711_MULAW = 16384,
  kPACKET_TYPE_AG711_ALAW = 16387,
  kPACKET_TYPE_G7221_24K = 16388,
  kPACKET_TYPE_G7221_32K = 16389,
  kPACKET_TYPE_AG711_MULAW_LOUD = 16390,
  kPACKET_TYPE_AG711_ALAW_LOUD = 16391,

  kPACKET_TYPE_A8KPCM = 4097,
  kPACKET_TYPE_AG726_24 = 4098,
  kPACKET_TYPE_AG726_32 = 4099,
  kPACKET_TYPE_AAAC = 4100,
  kPACKET_TYPE_AAAC_16K_2CH = 4100,
  kPACKET_TYPE_AMSADPCM = 4101,
  kPACKET_TYPE_AG726_16 = 4102,
  kPACKET_TYPE_AG726_32_L = 4105,
  kPACKET_TYPE_8KPCM_16_1CH_B = 4109,
  kPACKET_TYPE_G726_16_B_RS2 = 4112,
  kPACKET_TYPE_G726_24_B_RS3 = 4113,
  kPACKET_TYPE_G726_32_B_RS2 = 4114,
  kPACKET_TYPE_G726_40_B_RS2 = 4115,
  kPACKET_TYPE_A8KPCM_REV = 7937,

  kPACKET_TYPE_AAAC_44100_2CH = 8199,
  kPACKET_TYPE_AAAC_8K_2CH = 8200,
  kPACKET_TYPE_AAAC_6K = 8201,
  kPACKET_TYPE_AAAC_4K = 8202,
  kPACKET_TYPE_AAAC_3K = 8203,
  kPACKET_TYPE_AAAC_2K = 8204,
  kPACKET_TYPE_AAAC_1K = 8205,
  kPACKET_TYPE_AAAC_32K_2CH = 8206,
  kPACKET_TYPE_AAAC_48K_2CH = 8207,

  kPACKET_TYPE_ADPCM_2205 = 12288,
  kPACKET_TYPE_ADPCM_2205_SUB = 12289,
  kPACKET_TYPE_ADPCM_PROBE = 12290,
  kPACKET_TYPE_ADPCM_HUNT = 12291,
  kPACKET_TYPE_8KPCM_08_1CH = 12293,
  kPACKET_TYPE_ADPCM8K8bit = 12544,
  kPACKET_TYPE_ADPCM8K8bit_SUB = 12545,

  kPACKET_TYPE_GAMR_4750 = 20480,
  kPACKET_TYPE_GAMR_5150 = 20481,
  kPACKET_TYPE_GAMR_5900 = 20482,
  kPACKET_TYPE_GAMR_6700 = 20483,
  kPACKET_TYPE_GAMR_7400 = 20484,
  kPACKET_TYPE_GAMR_7950 = 20485,
  kPACKET_TYPE_GAMR_10200 = 20486,
  kPACKET_TYPE_GAMR_12200 = 20487,

  kPACKET_TYPE_12KPCM_08_1CH = 40976,
  kPACKET_TYPE_12KPCM_16_1CH_B = 40977,
  kPACKET_TYPE_24KPCM_08_1CH = 40978,
  kPACKET_TYPE_24KPCM_16_1CH_B = 40979,
  kPACKET_TYPE_48KPCM_08_1CH = 40980,
  kPAKCET_TYPE_48KPCM_16_1CH_B = 40981,
  kPACKET_TYPE_16KPCM_16_1CH_B = 40982,
  kPACKET_TYPE_16KPCM_16_1CH = 40985
};

// Video or stream-control types; every other packet type is audio.
inline bool IsVideoPacketType(unsigned type) {
  switch (type) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 16:
    case 32:
    case 64:
    case 128:
    case 256:
    case 512:
    case 1024:
    case 2048:
    case 4096:
    case 8192:
    case kPACKET_TYPE_I_FLIPPED:
    case kPACKET_TYPE_SUB_I_FLIPPED: return true;
    default: return false;
  }
}

// A record file or a live queue may start at these packets.
inline bool IsIFramePacketType(unsigned type) { return type == kPACKET_TYPE_I || type == kPACKET_TYPE_I_FLIPPED; }
