// The stored format a connect reads: a channel with nothing stored gets the
// family's fallback written down (with audio as the model has it, where the
// family keeps the audio too); a stored format is answered as it stands.
#include <gtest/gtest.h>

#include "IPCamNAS/CamKit/CamStoredFormat.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"

namespace {

TEST(CamStoredFormat, NothingStoredStoresTheFallbackAndAStoredFormatStands) {
  struct Case {
    eCompressType fallback;
    bool modelHasAudio;
    bool keepsAudio;  // the family stores the audio beside the format
  };
  const Case cases[] = {{COMPRESS_MPEG4, true, true}, {COMPRESS_MPEG4, false, true}, {COMPRESS_MJPEG, true, false}};
  for (const Case& c : cases) {
    const CAMERA_PARAM_INI formatOnly{TRUE, FALSE, FALSE, FALSE, c.keepsAudio ? TRUE : FALSE};
    const CAMERA_PARAM_INI all = formatOnly;
    vigiltest::CTestRoot root;
    LITE_CONNECT_PARAM record = camkittest::LoopbackCamera("X-1", 8080, LITE_MANUFACTORER_CNB, LITE_PROTOCOL_TCP);
    record.ID = 3;
    EXPECT_EQ(CamStoredFormat(record, formatOnly, c.fallback, c.modelHasAudio), c.fallback);

    CAMERA_VIDEO_PARAM stored;
    CAMERA_PARAM_INI read = all;
    ASSERT_TRUE(IPCamLoadVideoParamFromIni(&record, &stored, &read)) << c.fallback;
    EXPECT_EQ(stored.VideoFormatValue, c.fallback);
    if (c.keepsAudio) {
      EXPECT_EQ(stored.bEnableAudio != FALSE, c.modelHasAudio) << c.fallback;
    }

    // What the recorder was set to wins over the fallback, and is not rewritten.
    CAMERA_VIDEO_PARAM h264;
    h264.VideoFormatValue = COMPRESS_H264;
    CAMERA_PARAM_INI write = formatOnly;
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&record, &h264, &write));
    EXPECT_EQ(CamStoredFormat(record, formatOnly, c.fallback, c.modelHasAudio), COMPRESS_H264);
    CAMERA_VIDEO_PARAM again;
    read = all;
    ASSERT_TRUE(IPCamLoadVideoParamFromIni(&record, &again, &read));
    EXPECT_EQ(again.VideoFormatValue, COMPRESS_H264);
  }
}

}  // namespace
