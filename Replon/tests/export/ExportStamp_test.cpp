// The export stamps: where the block goes in pictures and clips the export
// writes, what it holds, that the files still read as before, and the
// checker (library and tool) against python's hashlib.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ExportMedia.h"
#include "Replon/export/ASFVideoEnc.h"
#include "Replon/export/AVIVideoEnc.h"
#include "Replon/export/ExportStamp.h"
#include "base/QvMD5.h"
#include "clientkit/res/ImageEnc.h"
#include "clientkit/res/ImageStamp.h"
#include "clientkit/res/JpegFile.h"
#include "support/TempFolder.h"

namespace replon {
namespace {

namespace ck = clientkit;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

constexpr int kW = 160, kH = 120;
const ck::CDateTime kAt(2026, 12, 18, 1, 2, 3);
const ck::CDateTime kTo(2026, 12, 18, 1, 3, 4);

void NoPause(DWORD) {}

// A clip of the encoder's kind: 10 pictures, with audio.
std::string WriteClip(const std::string& path, VideoEncKind kind) {
  std::unique_ptr<IVideoEnc> enc;
  if (kind == VideoEncKind::kAsf) enc.reset(new CASFVideoEnc);
  else enc.reset(new CAVIVideoEnc);
  WaveFormat audio;
  SetWaveFormat(audio, 1, 16, 8000);
  EXPECT_TRUE(enc->Open(0, path, kW, kH, 25.0f, "", TRUE, TRUE, audio, 0));
  for (int i = 0; i < 10; ++i) {
    const exporttest::Bytes pic = exporttest::Picture(kW, kH, i);
    const exporttest::Bytes pcm = exporttest::Tone(8000, 1, 40);
    int32_t written = 0;
    EXPECT_TRUE(enc->AddVideoFrame(pic.data(), kW, kH, static_cast<uint32_t>(i * 40), written, 0));
    EXPECT_TRUE(
        enc->AddAudioFrame(pcm.data(), static_cast<int>(pcm.size()), static_cast<uint32_t>(i * 40), written, FALSE));
  }
  enc->Close();
  return ReadFile(path);
}

std::string SaveImage(const std::string& path, const std::string& ext) {
  const exporttest::Bytes pic = exporttest::Picture(kW, kH, 3);
  ck::CImageEnc image;
  image.Allocate(kW, kH);
  image.CopyFrom(pic.data());
  EXPECT_TRUE(image.Save(path, ext));
  return ReadFile(path);
}

// The block's start as the file's own structure tells it: the AVI's JUNK
// chunk data, the ASF padding object's data.
size_t BlockStart(const std::string& file, VideoEncKind kind) {
  if (kind != VideoEncKind::kAsf) return file.find("JUNK") + 8;
  const std::string padding("\x74\xD4\x06\x18\xDF\xCA\x09\x45\xA4\xBA\x9A\xAB\xCB\x96\xAA\xE8", 16);
  return file.find(padding) + 24;
}

ck::StampCheck Check(const std::string& path) {
  ck::StampCheck c;
  EXPECT_TRUE(ck::CheckFileStamp(path, c)) << path;
  return c;
}

int Shell(const std::string& command, std::string* out = nullptr) { return vigiltest::RunCommand(command, out); }

class ExportStampTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return m_dir.Path() + "/" + name; }
  clienttest::CTempFolder m_dir{"exportstamp"};
};

// JPEG: the end marker gives way to an APP1 of length 78 and a new one, the
// picture decodes as before; BMP: the block appended; both check.
TEST_F(ExportStampTest, ImagesGrowByTheirBlockAndStillDecode) {
  const std::string jpgPath = Path("s.jpg"), bmpPath = Path("s.Bmp");
  const std::string jpgPlain = SaveImage(jpgPath, "jpg");
  UINT w = 0, h = 0;
  std::unique_ptr<BYTE[]> before(ck::JpegFile::ReadJpegFile(jpgPath, &w, &h));
  ASSERT_TRUE(before);
  ASSERT_TRUE(AppendImageDigest(jpgPath, "JPG", kAt, std::string("Gate 3"), NoPause));
  const std::string jpg = ReadFile(jpgPath);
  ASSERT_EQ(jpg.size(), jpgPlain.size() + 82);
  EXPECT_EQ(jpg.substr(0, jpgPlain.size() - 2), jpgPlain.substr(0, jpgPlain.size() - 2));
  EXPECT_EQ(jpg.substr(jpgPlain.size() - 2, 4), std::string("\xFF\xE1\x00\x4E", 4));
  EXPECT_EQ(jpg.substr(jpg.size() - 2), "\xFF\xD9");
  std::unique_ptr<BYTE[]> after(ck::JpegFile::ReadJpegFile(jpgPath, &w, &h));
  ASSERT_TRUE(after);
  EXPECT_EQ(w, static_cast<UINT>(kW));
  EXPECT_EQ(h, static_cast<UINT>(kH));
  EXPECT_EQ(memcmp(before.get(), after.get(), static_cast<size_t>(kW) * kH * 3), 0) << "the same picture";

  const std::string bmpPlain = SaveImage(bmpPath, "bmp");
  ASSERT_TRUE(AppendImageDigest(bmpPath, "bmp", kAt, std::nullopt, NoPause));
  const std::string bmp = ReadFile(bmpPath);
  ASSERT_EQ(bmp.size(), bmpPlain.size() + 78);
  EXPECT_EQ(bmp.substr(0, bmpPlain.size()), bmpPlain);

  const ck::StampCheck j = Check(jpgPath), b = Check(bmpPath);
  EXPECT_TRUE(j.valid) << j.stored << " " << j.computed;
  EXPECT_EQ(j.app1Length, 78);
  EXPECT_EQ(j.time, "20261218010203");
  EXPECT_EQ(j.label, "Gate 3");
  EXPECT_TRUE(b.valid);
  EXPECT_EQ(b.label, kDefaultStampLabel);
  EXPECT_EQ(strlen(kDefaultStampLabel), 48u);

  // Other formats are left as they are and pass.
  ASSERT_TRUE(WriteFile(Path("s.png"), "\x89PNG picture"));
  EXPECT_TRUE(AppendImageDigest(Path("s.png"), "png", kAt, std::nullopt, NoPause));
  EXPECT_EQ(ReadFile(Path("s.png")), "\x89PNG picture");
}

// A clip keeps its length; the 92 bytes sit at the reserved room's start
// (digest, both times, label) and the file reads back the same packets.
TEST_F(ExportStampTest, ClipsCarryTheBlockInTheirHeaderAndStillPlay) {
  const struct {
    const char* name;
    VideoEncKind kind;
    const char* codec;
  } cases[] = {{"c.avi", VideoEncKind::kAvi, "msvideo1"}, {"c.asf", VideoEncKind::kAsf, "wmv2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    const std::string plain = WriteClip(path, c.kind);
    const auto packets = exporttest::VideoPackets(path);
    ASSERT_EQ(packets.size(), 10u);
    ASSERT_TRUE(AppendVideoDigest(path, kAt, kTo, std::string("Lobby"), NoPause));
    const std::string file = ReadFile(path);
    ASSERT_EQ(file.size(), plain.size());
    const size_t at = BlockStart(file, c.kind);
    ASSERT_LE(at, 4003u);
    EXPECT_EQ(file.substr(at + 16, 28), "2026121801020320261218010304");
    EXPECT_EQ(file.substr(at + 44, 48), "Lobby" + std::string(43, '\0'));
    EXPECT_EQ(file.substr(0, at), plain.substr(0, at));
    EXPECT_EQ(file.substr(at + 92), plain.substr(at + 92));

    EXPECT_EQ(exporttest::ProbeStream(path, "v:0")["codec_name"], c.codec);
    EXPECT_EQ(exporttest::DecodedFrames(path), 10);
    EXPECT_EQ(exporttest::VideoPackets(path), packets);
    const ck::StampCheck check = Check(path);
    EXPECT_TRUE(check.found);
    EXPECT_TRUE(check.valid) << check.stored << " " << check.computed;
    EXPECT_EQ(check.kind, c.kind == VideoEncKind::kAsf ? ck::StampKind::kAsf : ck::StampKind::kAvi);
    EXPECT_EQ(check.time, "20261218010203");
    EXPECT_EQ(check.endTime, "20261218010304");
    EXPECT_EQ(check.label, "Lobby");

    // Any byte changed, in the header, the block or the frames, fails it.
    for (size_t changed : {size_t(0), at, at + 20, at + 50, size_t(4095), file.size() / 2, file.size() - 1}) {
      std::string altered = file;
      altered[changed] = static_cast<char>(altered[changed] ^ 0x10);
      ASSERT_TRUE(WriteFile(path, altered));
      EXPECT_FALSE(Check(path).valid) << changed;
    }
  }
}

// Labels: a short one zero-padded, a long one cut, none the default, one
// holding the marker still found by the checker; the
// end of a clip across midnight has the next day's date.
TEST_F(ExportStampTest, LabelsAndTimes) {
  const std::string path = Path("l.avi");
  const std::string plain = WriteClip(path, VideoEncKind::kAvi);
  const size_t at = BlockStart(plain, VideoEncKind::kAvi);
  const struct {
    std::optional<std::string> label;
    std::string block;
  } cases[] = {
      {std::string("Camera-ten"), "Camera-ten" + std::string(38, '\0')},
      {std::string(60, 'L'), std::string(48, 'L')},
      {std::string(), std::string(48, '\0')},
      {std::nullopt, kDefaultStampLabel},
      {std::string("JUNK yard"), "JUNK yard" + std::string(39, '\0')},  // the marker in the label
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFile(path, plain));
    ASSERT_TRUE(AppendVideoDigest(path, kAt, kTo, c.label, NoPause));
    EXPECT_EQ(ReadFile(path).substr(at + 44, 48), c.block);
    const ck::StampCheck check = Check(path);
    EXPECT_TRUE(check.valid) << check.stored << " " << check.computed;
    EXPECT_EQ(check.label, c.block.substr(0, c.block.find('\0')));
  }
  ASSERT_TRUE(WriteFile(path, plain));
  ASSERT_TRUE(AppendVideoDigest(path, ck::CDateTime(2026, 12, 31, 23, 59, 50),
                                ck::CDateTime(2026, 12, 31, 23, 59, 50) + ck::CDateTimeSpan(0, 0, 0, 20), std::nullopt,
                                NoPause));
  EXPECT_EQ(ReadFile(path).substr(at + 16, 28), "2026123123595020270101000010");
}

// The ending picks the marker, letter case counting; no marker, or one too
// far in, or a block past the end: false and the file as it was.
TEST_F(ExportStampTest, WrongNamesAndHeadersLeaveTheFileAlone) {
  const std::string avi = WriteClip(Path("w.avi"), VideoEncKind::kAvi);
  const std::string asf = WriteClip(Path("w.asf"), VideoEncKind::kAsf);
  const std::string padding("\x74\xD4\x06\x18\xDF\xCA\x09\x45\xA4\xBA\x9A\xAB\xCB\x96\xAA\xE8", 16);
  std::string junkTooFar = avi;  // the marker straddles byte 4096
  junkTooFar.replace(junkTooFar.find("JUNK"), 4, "KNUJ");
  junkTooFar.replace(4094, 4, "JUNK");
  std::string padTooFar = asf;  // block start 4004
  padTooFar.replace(BlockStart(asf, VideoEncKind::kAsf) - 24, 16, std::string(16, 'x'));
  padTooFar.replace(3980, 16, padding);
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"u.AVI", avi},
      {"u.Asf", asf},
      {"u.mp4", avi},
      {"a.asf", avi},  // an AVI named ".asf": no padding object
      {"n.avi", junkTooFar},
      {"p.asf", padTooFar},
      {"s.avi", std::string("RIFF\0\0\0\0AVI JUNK\x10\0\0\0", 20)},  // the block would run past the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    ASSERT_TRUE(WriteFile(path, c.content));
    EXPECT_FALSE(AppendVideoDigest(path, kAt, kTo, std::nullopt, NoPause));
    EXPECT_EQ(ReadFile(path), c.content);
  }
  // With its marker at block start 4003 the block just fits.
  std::string padLast = padTooFar;
  padLast.replace(3980, 16, std::string(16, 'y'));
  padLast.replace(3979, 16, padding);
  ASSERT_TRUE(WriteFile(Path("q.asf"), padLast));
  EXPECT_TRUE(AppendVideoDigest(Path("q.asf"), kAt, kTo, std::nullopt, NoPause));
  EXPECT_TRUE(Check(Path("q.asf")).valid);
}

// A file not there yet is tried 10 times, 100 ms apart on the pause given;
// one that shows up in between is stamped.
TEST_F(ExportStampTest, OpeningIsRetried) {
  const std::string avi = WriteClip(Path("r.avi"), VideoEncKind::kAvi);
  const std::string jpg = SaveImage(Path("r.jpg"), "jpg");
  std::vector<DWORD> pauses;
  const auto count = [&pauses](DWORD ms) { pauses.push_back(ms); };
  EXPECT_FALSE(AppendVideoDigest(Path("gone.avi"), kAt, kTo, std::nullopt, count));
  EXPECT_EQ(pauses, std::vector<DWORD>(9, 100));
  pauses.clear();
  EXPECT_FALSE(AppendImageDigest(Path("gone.jpg"), "jpg", kAt, std::nullopt, count));
  EXPECT_EQ(pauses, std::vector<DWORD>(9, 100));

  for (const auto& c : {std::make_pair(Path("late.avi"), avi), std::make_pair(Path("late.jpg"), jpg)}) {
    int n = 0;
    const auto appears = [&](DWORD) {
      if (++n == 3) WriteFile(c.first, c.second);
    };
    const bool ok = c.first.back() == 'i' ? AppendVideoDigest(c.first, kAt, kTo, std::nullopt, appears)
                                          : AppendImageDigest(c.first, "jpg", kAt, std::nullopt, appears);
    EXPECT_TRUE(ok) << c.first;
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(Check(c.first).valid) << c.first;
  }
}

// python's hashlib finds the digest the stamp holds (MD5 over the file with
// the digest zeroed, then the key block, XORed with the mask), and the
// checker tool says so by its exit status.
TEST_F(ExportStampTest, AnIndependentDigestAndTheCheckerToolAgree) {
  const std::string avi = Path("i.avi"), asf = Path("i.asf"), jpg = Path("i.jpg");
  WriteClip(avi, VideoEncKind::kAvi);
  WriteClip(asf, VideoEncKind::kAsf);
  SaveImage(jpg, "jpg");
  ASSERT_TRUE(AppendVideoDigest(avi, kAt, kTo, std::string("Yard"), NoPause));
  ASSERT_TRUE(AppendVideoDigest(asf, kAt, kTo, std::string("Yard"), NoPause));
  ASSERT_TRUE(AppendImageDigest(jpg, "jpg", kAt, std::string("Yard"), NoPause));

  if (Shell("command -v python3 >/dev/null") == 0) {
    std::string key, mask;
    for (int i = 0; i < 16; ++i) {
      key += std::to_string(qv::MD5::kDefaultKeyBlock[i]) + ",";
      mask += std::to_string(qv::MD5::kDefaultMask[i]) + ",";
    }
    const std::string script = Path("digest.py");
    std::ofstream(script) << "import hashlib,sys\n"
                             "b=bytearray(open(sys.argv[1],'rb').read()); at=int(sys.argv[2])\n"
                             "stored=bytes(b[at:at+16]); b[at:at+16]=bytes(16)\n"
                             "d=hashlib.md5(bytes(b)+bytes([" +
                                 key +
                                 "])).digest()\n"
                                 "d=bytes(x^y for x,y in zip(d,bytes([" +
                                 mask +
                                 "])))\n"
                                 "print('same' if d==stored else 'differs')\n";
    const std::string jpgFile = ReadFile(jpg);
    for (const auto& c : {std::make_pair(avi, BlockStart(ReadFile(avi), VideoEncKind::kAvi)),
                          std::make_pair(asf, BlockStart(ReadFile(asf), VideoEncKind::kAsf)),
                          std::make_pair(jpg, jpgFile.size() - 80)}) {
      std::string out;
      EXPECT_EQ(Shell("python3 '" + script + "' '" + c.first + "' " + std::to_string(c.second), &out), 0);
      EXPECT_EQ(out, "same\n") << c.first;
    }
  }

  std::string out;
  EXPECT_EQ(Shell(std::string(VISTEL_STAMPCHECK) + " '" + avi + "' '" + asf + "' '" + jpg + "'", &out), 0) << out;
  EXPECT_NE(out.find("i.avi: OK AVI time 20261218010203 to 20261218010304 label \"Yard\""), std::string::npos) << out;
  EXPECT_NE(out.find("i.asf: OK ASF"), std::string::npos) << out;
  EXPECT_NE(out.find("i.jpg: OK JPEG time 20261218010203 label \"Yard\""), std::string::npos) << out;
  std::string altered = ReadFile(asf);
  altered[altered.size() - 100] = static_cast<char>(altered[altered.size() - 100] ^ 1);
  ASSERT_TRUE(WriteFile(asf, altered));
  EXPECT_EQ(Shell(std::string(VISTEL_STAMPCHECK) + " '" + asf + "'", &out), 1);
  EXPECT_NE(out.find("ALTERED ASF"), std::string::npos) << out;
  WriteClip(avi, VideoEncKind::kAvi);
  EXPECT_EQ(Shell(std::string(VISTEL_STAMPCHECK) + " '" + avi + "'", &out), 1);
  EXPECT_NE(out.find("no stamp in this AVI"), std::string::npos) << out;
}

}  // namespace
}  // namespace replon
