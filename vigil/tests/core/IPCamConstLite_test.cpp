#include "core/IPCamConstLite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace {

// Values stored in settings and record files: each enumeration pinned at its
// ends and at the places where neighbours are easy to shift.
TEST(IPCamConst, EnumerationValuesAreFixed) {
  struct Case {
    const char* name;
    long long got;
    long long want;
  };
  const Case cases[] = {
      {"LITE_BRAND_TOLMO", LITE_BRAND_TOLMO, 5},
      {"LITE_BRAND_QMIK", LITE_BRAND_QMIK, 7},
      {"LITE_BRAND_FORENIX", LITE_BRAND_FORENIX, 41},
      {"LITE_BRAND_LAST", LITE_BRAND_LAST, 42},
      {"VIVOTEK", LITE_MANUFACTORER_VIVOTEK, 4},
      {"ORVEL", LITE_MANUFACTORER_ORVEL, 6},
      {"ORVEL2", LITE_MANUFACTORER_ORVEL2, 12},
      {"HUNT", LITE_MANUFACTORER_HUNT, 15},
      {"ETROVISION2", LITE_MANUFACTORER_ETROVISION2, 21},
      {"DAHUA", LITE_MANUFACTORER_DAHUA, 39},
      {"MANUFACTORER_LAST", LITE_MANUFACTORER_LAST, 40},
      {"LITE_PROTOCOL_HTTP", LITE_PROTOCOL_HTTP, 3},
      {"LITE_PROTOCOL_LAST", LITE_PROTOCOL_LAST, 4},
      {"SUPPORTED_ERROR", IPCAM_SUPPORTED_PROTOCOL_ERROR, -1},
      {"SUPPORTED_HTTP", IPCAM_SUPPORTED_PROTOCOL_HTTP, 4},
      {"qvVideoCodecH264", qvVideoCodecH264, 8},
      {"qvVideoCodecMXPEG", qvVideoCodecMXPEG, 16},
      {"qvACodecG726_16", qvACodecG726_16, 0x1001},
      {"qvACodecG726_40", qvACodecG726_40, 0x4001},
      {"qvACodecADPCM", qvACodecADPCM, 0x8001},
      {"COMPRESS_NONE", COMPRESS_NONE, -1},
      {"COMPRESS_MXPEG", COMPRESS_MXPEG, 3},
      {"qvPTZPreset", qvPTZPreset, 64},
      {"qvPTZHome", qvPTZHome, 2048},
      {"JPEG_TRANS", kDUAL_STREAM_SUPPORT_JPEG_TRANS, 2},
      {"kDUAL_STREAM_NONE", kDUAL_STREAM_NONE, -1},
      {"kDUAL_STREAM_4CIF", kDUAL_STREAM_4CIF, 2},
      {"kDUAL_STREAM_D1", kDUAL_STREAM_D1, 2},
      {"qvCamConnected", qvCamConnected, 2},
      {"qvReconnectInit", qvReconnectInit, 3},
      {"qvReconnectFail", qvReconnectFail, 5},
      {"kRECORDING_STATUS_EVENT", kRECORDING_STATUS_EVENT, 3},
      {"UPDATE_DI_DO", UPDATE_DI_DO, 2},
      {"SingalTypeEnd", SingalTypeEnd, 2},
      {"kLiveSourceQCIF", kLiveSourceQCIF, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(IPCamConst, EnumerationsAre32BitsAndPacketType16) {
  static_assert(sizeof(LITE_BRAND) == 4 && sizeof(LITE_MANUFACTURER) == 4 && sizeof(LITE_PROTOCOL) == 4, "");
  static_assert(sizeof(eCompressType) == 4 && sizeof(IPCamStatus) == 4 && sizeof(RECORDING_STATUS) == 4, "");
  static_assert(sizeof(IPCamAudioCodec) == 4 && sizeof(DUAL_STREAM_TYPE) == 4 && sizeof(IOSignalType) == 4, "");
  static_assert(sizeof(PacketType) == 2, "");
  SUCCEED();
}

TEST(IPCamConst, PacketTypeValuesAndShares) {
  struct Case {
    const char* name;
    unsigned got;
    unsigned want;
  };
  const Case cases[] = {
      {"SUB_AUDIO", kPACKET_TYPE_SUB_AUDIO, 1025},
      {"SUB_HEADER", kPACKET_TYPE_SUB_HEADER, 8192},
      {"I_FLIPPED", kPACKET_TYPE_I_FLIPPED, 16385},
      {"SUB_I_FLIPPED", kPACKET_TYPE_SUB_I_FLIPPED, 16386},
      {"AG711", kPACKET_TYPE_AG711, 16384},
      {"AG711_MULAW", kPACKET_TYPE_AG711_MULAW, 16384},
      {"AG711_ALAW_LOUD", kPACKET_TYPE_AG711_ALAW_LOUD, 16391},
      {"AAAC", kPACKET_TYPE_AAAC, 4100},
      {"AAAC_16K_2CH", kPACKET_TYPE_AAAC_16K_2CH, 4100},
      {"8KPCM_16_1CH_B", kPACKET_TYPE_8KPCM_16_1CH_B, 4109},
      {"A8KPCM_REV", kPACKET_TYPE_A8KPCM_REV, 7937},
      {"AAAC_48K_2CH", kPACKET_TYPE_AAAC_48K_2CH, 8207},
      {"ADPCM_HUNT", kPACKET_TYPE_ADPCM_HUNT, 12291},
      {"8KPCM_08_1CH", kPACKET_TYPE_8KPCM_08_1CH, 12293},
      {"ADPCM8K8bit_SUB", kPACKET_TYPE_ADPCM8K8bit_SUB, 12545},
      {"GAMR_12200", kPACKET_TYPE_GAMR_12200, 20487},
      {"48KPCM_16_1CH_B", kPAKCET_TYPE_48KPCM_16_1CH_B, 40981},
      {"16KPCM_16_1CH", kPACKET_TYPE_16KPCM_16_1CH, 40985},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(IPCamConst, VideoAndIFrameClassification) {
  const unsigned video[] = {0, 1, 2, 4, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16385, 16386};
  for (unsigned t : video) EXPECT_TRUE(IsVideoPacketType(t)) << t;
  // Neighbours of video values that are audio, including the ones that only
  // look like flipped frames.
  const unsigned audio[] = {8, 1025, 4097, 4100, 16384, 16387, 16388, 16391, 12291, 20480, 40981, 3, 65535};
  for (unsigned t : audio) EXPECT_FALSE(IsVideoPacketType(t)) << t;
  EXPECT_TRUE(IsIFramePacketType(1));
  EXPECT_TRUE(IsIFramePacketType(16385));
  EXPECT_FALSE(IsIFramePacketType(16386));
  EXPECT_FALSE(IsIFramePacketType(1024));
  EXPECT_FALSE(IsIFramePacketType(2));
}

TEST(IPCamConst, BrandTableNamesAndEnabledRows) {
  EXPECT_STREQ(sm_brand_list[LITE_BRAND_NONE].BrandName, "None");
  EXPECT_STREQ(sm_brand_list[LITE_BRAND_TOLMO].BrandName, "Tolmo");
  EXPECT_STREQ(sm_brand_list[LITE_BRAND_QMIK].BrandName, "Zavio");
  EXPECT_STREQ(sm_brand_list[LITE_BRAND_NETWORKCAMERA].BrandName, "NetworkCamera");
  EXPECT_STREQ(sm_brand_list[LITE_BRAND_SANTEC].BrandName, "SANTEC");
  EXPECT_STREQ(sm_brand_list[LITE_BRAND_FORENIX].BrandName, "Forenix");
  int enabled = 0;
  for (int i = 0; i < LITE_BRAND_LAST; ++i) {
    EXPECT_LT(strlen(sm_brand_list[i].BrandName), sizeof(sm_brand_list[i].BrandName)) << i;
    EXPECT_GT(strlen(sm_brand_list[i].BrandName), 0u) << i;
    if (sm_brand_list[i].enabled) ++enabled;
  }
  EXPECT_EQ(enabled, 2);
  EXPECT_TRUE(sm_brand_list[LITE_BRAND_NONE].enabled);
  EXPECT_TRUE(sm_brand_list[LITE_BRAND_TOLMO].enabled);
}

TEST(IPCamConst, RecordLayouts) {
  // The layouts also stand as static_asserts in the header; these name the
  // fields whose places other files rely on.
  EXPECT_EQ(sizeof(LITE_CONNECT_PARAM), 320u);
  EXPECT_EQ(offsetof(LITE_CONNECT_PARAM, Channel), 260u);
  EXPECT_EQ(offsetof(LITE_CONNECT_PARAM, Manufacturer), 268u);
  EXPECT_EQ(offsetof(LITE_CONNECT_PARAM, Result), 308u);
  EXPECT_EQ(sizeof(LITE_MODEL_PARAM), 144u);
  EXPECT_EQ(offsetof(LITE_MODEL_PARAM, AudioCodecDesc), 84u);
  EXPECT_EQ(offsetof(LITE_MODEL_PARAM, SupportMotionDetect), 140u);
  EXPECT_EQ(sizeof(SUB_STREAM_PARAM), 384u);
  EXPECT_EQ(offsetof(SUB_STREAM_PARAM, sFormatMin), 192u);
  EXPECT_EQ(sizeof(BrandList), 20u);
  EXPECT_EQ(sizeof(CAMERA_PARAM_INI), 20u);
  EXPECT_TRUE(std::is_trivially_copyable<LITE_CONNECT_PARAM>::value);
  EXPECT_EQ(MAX_NUM_OF_IPCAM, 9);
  EXPECT_EQ(NUM_OF_IO_SLOTS, 25);
}

TEST(IPCamConst, VideoParamDefaults) {
  CAMERA_VIDEO_PARAM p;
  EXPECT_EQ(p.VideoFormatList, 0u);
  EXPECT_EQ(p.VideoFormatValue, -1);
  for (const QvString* s :
       {&p.ResolutionNameList, &p.ResolutionValueList, &p.ResolutionValue, &p.FramerateNameList, &p.FramerateValueList,
        &p.FramerateValue, &p.QualityNameList, &p.QualityValueList, &p.QualityValue})
    EXPECT_TRUE(s->empty());
  EXPECT_TRUE(p.FramerateNameListExt.empty() && p.FramerateValueListExt.empty());
  EXPECT_TRUE(p.FramerateNameListExtQuality.empty() && p.FramerateValueListExtQuality.empty());
  for (BOOL b : {p.bHasAudio, p.bEnableAudio, p.bFormatChanged, p.bResolutionChanged, p.bFramerateChanged,
                 p.bQualityChanged, p.bAudioChanged, p.bFramerateExt, p.bFramerateExtQuality})
    EXPECT_EQ(b, FALSE);
  EXPECT_EQ(p.dwSleepInSec, 0u);
}

}  // namespace
