/*
 * Writes an AVI file front to back, then returns to its start to fill in what was unknown at
 * first. Open puts down a header with zero counts, WriteVideo and WriteAudio append chunks through
 * WriteChunk, which also records an index entry for each, and Close appends the index and writes
 * the header again. This works because Header yields the same length every time, whatever the
 * counts. The two patch functions rely on the same fixed layout to change single fields by offset,
 * and need the file closed first.
 */
#include "Replon/export/AviWriter.h"

#include <cstring>

namespace replon {

namespace {

constexpr uint32_t kKeyFrame = 0x10;  // AVIIF_KEYFRAME
constexpr uint32_t kHasIndex = 0x10;  // AVIF_HASINDEX

// Appends little-endian values to a vector it does not own. At and SetU32 let a size be left as
// zero and filled in once the data after it is known.
class Bytes {
 public:
  explicit Bytes(std::vector<BYTE>& out) : m_out(out) {}
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<BYTE>(v >> (8 * i)));
  }
  void U16(uint32_t v) {
    m_out.push_back(static_cast<BYTE>(v));
    m_out.push_back(static_cast<BYTE>(v >> 8));
  }
  void Tag(const char* t) { m_out.insert(m_out.end(), t, t + 4); }
  void Raw(const BYTE* p, size_t n) { m_out.insert(m_out.end(), p, p + n); }
  size_t At() const { return m_out.size(); }
  void SetU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) m_out[at + i] = static_cast<BYTE>(v >> (8 * i));
  }

 private:
  std::vector<BYTE>& m_out;
};

void PutLE32(FILE* f, uint32_t v) {
  BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
  fwrite(b, 1, 4, f);
}

}  // namespace

CAviWriter::~CAviWriter() { Close(); }

bool CAviWriter::Open(const std::string& path, const AviVideoFormat& video, const WaveFormat* audio) {
  Close();
  m_video = video;
  m_hasAudio = audio != nullptr;
  if (audio) m_audio = *audio;
  // Counts are reset here and not in Close, so the encoders can still ask for VideoCount after
  // closing.
  m_videoCount = m_audioSamples = m_maxChunk = 0;
  m_moviBytes = 0;
  m_index.clear();
  m_failed = false;
  m_file = fopen(path.c_str(), "wb");
  if (!m_file) return false;
  const std::vector<BYTE> header = Header();
  if (fwrite(header.data(), 1, header.size(), m_file) != header.size()) {
    fclose(m_file);
    m_file = nullptr;
    return false;
  }
  return true;
}

std::vector<BYTE> CAviWriter::Header() const {
  std::vector<BYTE> out;
  out.reserve(4096);
  Bytes b(out);
  const uint32_t idxBytes = static_cast<uint32_t>(m_index.size() * 16);
  b.Tag("RIFF");
  // Everything after the first 8 bytes: the "AVI " tag, the headers and JUNK up to kMoviAt, the
  // 12-byte "movi" list head, the chunks, then the index with its 8-byte head. Two chunks make 32
  // index bytes.
  b.U32(static_cast<uint32_t>(4 + (kMoviAt - 12) + 12 + m_moviBytes + 8 + idxBytes));
  b.Tag("AVI ");
  b.Tag("LIST");
  const size_t hdrlSize = b.At();
  b.U32(0);
  b.Tag("hdrl");
  b.Tag("avih");
  b.U32(56);
  // Avoids a division by zero in the next line, where a rate of 2500 gives 40000.
  const uint32_t rate = m_video.rate ? m_video.rate : 1;
  b.U32(static_cast<uint32_t>(100000000ull / rate));  // microseconds per frame
  b.U32(0);
  b.U32(0);
  b.U32(kHasIndex);
  b.U32(m_videoCount);
  b.U32(0);
  b.U32(m_hasAudio ? 2 : 1);
  b.U32(m_maxChunk);
  b.U32(static_cast<uint32_t>(m_video.width));
  b.U32(static_cast<uint32_t>(m_video.height));
  for (int i = 0; i < 4; ++i) b.U32(0);
  // video strl
  b.Tag("LIST");
  // The list's own tag, then two chunks with 8-byte heads: 116 bytes in all. It must be changed
  // along with the fields below.
  b.U32(4 + 8 + 56 + 8 + 40);
  b.Tag("strl");
  b.Tag("strh");
  b.U32(56);
  b.Tag("vids");
  b.U32(m_video.handler);
  b.U32(0);
  b.U32(0);  // priority, language
  b.U32(0);
  b.U32(100);
  b.U32(rate);
  b.U32(0);
  b.U32(m_videoCount);
  b.U32(m_video.suggestedBuffer);
  b.U32(0xFFFFFFFFu);
  b.U32(0);
  b.U16(0);
  b.U16(0);
  b.U16(static_cast<uint32_t>(m_video.width));
  b.U16(static_cast<uint32_t>(m_video.height));
  b.Tag("strf");
  b.U32(40);
  b.U32(40);
  b.U32(static_cast<uint32_t>(m_video.width));
  b.U32(static_cast<uint32_t>(m_video.height));
  b.U16(1);
  b.U16(static_cast<uint32_t>(m_video.bitCount));
  b.U32(m_video.compression);
  b.U32(m_video.sizeImage);
  for (int i = 0; i < 4; ++i) b.U32(0);
  if (m_hasAudio) {
    const uint32_t align = m_audio.nBlockAlign ? m_audio.nBlockAlign : 1;
    b.Tag("LIST");
    b.U32(4 + 8 + 56 + 8 + 18);
    b.Tag("strl");
    b.Tag("strh");
    b.U32(56);
    b.Tag("auds");
    b.U32(0);
    b.U32(0);
    b.U32(0);
    b.U32(0);
    // Scale and rate both carry the block size, so their quotient is the sample rate: 44100 Hz
    // 16-bit stereo gives 176400 / 4.
    b.U32(align);
    b.U32(m_audio.nSamplesPerSec * align);
    b.U32(0);
    b.U32(m_audioSamples);
    b.U32(m_audio.nAvgBytesPerSec);
    b.U32(0xFFFFFFFFu);
    b.U32(align);
    for (int i = 0; i < 4; ++i) b.U16(0);
    b.Tag("strf");
    b.U32(18);
    BYTE wf[18];
    m_audio.Write(wf);
    b.Raw(wf, 18);
  }
  b.SetU32(hdrlSize, static_cast<uint32_t>(b.At() - hdrlSize - 4));
  // The stamp's room: the JUNK data fills the rest up to "movi".
  b.Tag("JUNK");
  // At this point b.At() is the position of the size field itself, so its 4 bytes come off too.
  // Without audio it sits at 216, leaving kMoviAt - 220 bytes of data.
  b.U32(static_cast<uint32_t>(kMoviAt - b.At() - 4));
  out.resize(kMoviAt, 0);
  b.Tag("LIST");
  b.U32(static_cast<uint32_t>(4 + m_moviBytes));
  b.Tag("movi");
  return out;
}

bool CAviWriter::WriteChunk(uint32_t id, const void* data, size_t length, uint32_t flags) {
  if (!m_file || length > 0x7FFFFFFF) return false;
  // Taken before m_moviBytes grows. The first chunk is at 4; if it holds 101 bytes it takes 8 +
  // 101 + 1 = 110, and the next is at 114.
  const uint32_t offset = static_cast<uint32_t>(4 + m_moviBytes);  // from the "movi" tag
  PutLE32(m_file, id);
  PutLE32(m_file, static_cast<uint32_t>(length));
  bool ok = length == 0 || fwrite(data, 1, length, m_file) == length;
  // Chunks start on even offsets. The pad byte counts towards the list size but not in the chunk's
  // own length or its index entry.
  if (length & 1) ok = ok && fputc(0, m_file) != EOF;
  if (!ok || ferror(m_file)) {
    // Stays set until the next Open and makes Close skip the header rewrite and return false.
    m_failed = true;
    return false;
  }
  m_moviBytes += 8 + length + (length & 1);
  m_index.push_back({id, flags, offset, static_cast<uint32_t>(length)});
  if (length > m_maxChunk) m_maxChunk = static_cast<uint32_t>(length);
  return true;
}

bool CAviWriter::WriteVideo(const void* data, size_t length) {
  // Every sample is a key frame to the index, also predicted ones, so any
  // frame is a place to start.
  if (!WriteChunk(FourCC("00dc"), data, length, kKeyFrame)) return false;
  ++m_videoCount;
  return true;
}

bool CAviWriter::WriteAudio(const void* data, size_t length, uint32_t samples) {
  // The "01" names the second stream, which the header describes only when Open was given a
  // format.
  if (!m_hasAudio || !WriteChunk(FourCC("01wb"), data, length, 0)) return false;
  m_audioSamples += samples;
  return true;
}

bool CAviWriter::Close() {
  if (!m_file) return true;
  bool ok = !m_failed;
  // The index goes at the current end of the file, so it must be written before the seek back to
  // the start.
  fwrite("idx1", 1, 4, m_file);
  PutLE32(m_file, static_cast<uint32_t>(m_index.size() * 16));
  for (const IndexEntry& e : m_index) {
    PutLE32(m_file, e.id);
    PutLE32(m_file, e.flags);
    PutLE32(m_file, e.offset);
    PutLE32(m_file, e.size);
  }
  const std::vector<BYTE> header = Header();
  ok = ok && fseek(m_file, 0, SEEK_SET) == 0 && fwrite(header.data(), 1, header.size(), m_file) == header.size();
  // fclose stands first so that the file is closed even when an earlier step failed.
  ok = fclose(m_file) == 0 && ok;
  m_file = nullptr;
  return ok;
}

void PatchAviFrameRate(const std::string& path, uint32_t videoCount, uint32_t lastTimeMs) {
  // The mean interval between the frames, so that the count at this rate
  // lasts as long as the clip: its last frame's time and one interval more.
  // Whole seconds alone would make a clip of 5.9 s play in 5.
  uint32_t rate = 1;
  if (videoCount > 1 && lastTimeMs > 0) {
    // 151 frames ending at 5000 ms give 150 * 100000 / 5000 = 3000, or 30 fps at scale 100. The
    // product is taken in double because it would pass 32 bits from 42951 frames on.
    rate = static_cast<uint32_t>(static_cast<double>(videoCount - 1) * 100000.0 / lastTimeMs + 0.5);
    if (rate == 0) rate = 1;
  }
  // Opened for update, which keeps the contents; a write mode would empty the finished file.
  FILE* f = fopen(path.c_str(), "r+b");
  if (!f) return;
  if (fseek(f, CAviWriter::kVideoRateAt, SEEK_SET) == 0) PutLE32(f, rate);
  fclose(f);
}

// Overwrites the stream's scale, rate and sample size and the 18-byte format block together, so
// that they agree on one format. The sample count stays as the writer left it.
void PatchAviAudioHeader(const std::string& path, const WaveFormat& format) {
  FILE* f = fopen(path.c_str(), "r+b");
  if (!f) return;
  const struct {
    long at;
    uint32_t value;
  } fields[] = {{CAviWriter::kAudioScaleAt, format.nBlockAlign},
                {CAviWriter::kAudioRateAt, format.nSamplesPerSec * format.nBlockAlign},
                {CAviWriter::kAudioSampleSizeAt, format.nBlockAlign}};
  for (const auto& field : fields) {
    if (fseek(f, field.at, SEEK_SET) == 0) PutLE32(f, field.value);
  }
  BYTE wf[18];
  format.Write(wf);
  if (fseek(f, CAviWriter::kAudioFormatAt, SEEK_SET) == 0) fwrite(wf, 1, sizeof wf, f);
  fclose(f);
}

}  // namespace replon
