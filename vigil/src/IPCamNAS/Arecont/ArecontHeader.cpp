#include "IPCamNAS/Arecont/ArecontHeader.h"

#include "base/QvAssert.h"

namespace {

constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 25;

Quality::Conformity MakeConformity() {
  Quality::Conformity c;
  c[0] = {{1, 1.5f}, {2, 1.25f}, {3, 1.0f}, {4, 0.75f}, {5, 0.5f}};
  std::map<int, float>& v = c[41229];
  for (int level = 1; level <= 19; ++level) v[level] = 3.25f - 0.125f * static_cast<float>(level - 1);
  v[20] = 0.825f;
  v[21] = 0.75f;
  v[22] = 0.625f;
  v[23] = 0.5f;
  v[24] = 0.375f;
  v[25] = 0.25f;
  return c;
}

constexpr unsigned long kFirmware = 41229;

const uint8_t kLuma[64] = {8,  4,  4,  8,  12, 20, 24, 30, 6,  6,  6,  8,  12, 28, 30, 26, 6,  6,  8,  12, 20, 28,
                           34, 28, 6,  8,  10, 14, 24, 42, 40, 30, 8,  10, 18, 28, 34, 54, 50, 38, 12, 16, 26, 32,
                           40, 52, 56, 46, 24, 32, 38, 42, 50, 60, 60, 50, 36, 46, 46, 48, 56, 50, 50, 52};
const uint8_t kChroma[64] = {8,  8,  12, 22, 48, 48, 48, 48, 8,  10, 12, 32, 48, 48, 48, 48, 12, 12, 28, 48, 48, 48,
                             48, 48, 22, 32, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48,
                             48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 52};
// Natural position of each zigzag index.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                             41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                             30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const uint8_t kDcLumaBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcChromaBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLumaBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kAcLumaValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t kAcChromaBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChromaValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

void Put(std::vector<uint8_t>& d, std::initializer_list<uint8_t> bytes) { d.insert(d.end(), bytes); }
void Put16(std::vector<uint8_t>& d, int v) {
  d.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  d.push_back(static_cast<uint8_t>(v & 0xFF));
}
void PutTable(std::vector<uint8_t>& d, const uint8_t* base, float scale) {
  for (int i = 0; i < 64; ++i)
    d.push_back(static_cast<uint8_t>(static_cast<int>(static_cast<float>(base[kZigzag[i]]) * scale + 0.5f)));
}
void PutHuffman(std::vector<uint8_t>& d, uint8_t id, const uint8_t* bits, const uint8_t* values, int count) {
  d.push_back(id);
  d.insert(d.end(), bits, bits + 16);
  d.insert(d.end(), values, values + count);
}

}  // namespace

const Quality::Conformity Quality::conformity_quantization = MakeConformity();

const uint8_t unit_del[5] = {0x00, 0x00, 0x01, 0x09, 0x10};

Quality::Quality()
    : value{{imFULL, 1}, {imHALF, 1}, {imZOOM, 1}}, pheaders(new std::map<HeaderInfo, std::vector<uint8_t>>) {}

Quality::~Quality() { delete pheaders; }

const std::vector<uint8_t>* Quality::LoadHeaderByQuality(int ImageColumns, int ImageRows, int coef) {
  if (coef < kMinQuality || coef > kMaxQuality) {
    QV_ASSERT_FAILF("quality level %d", coef);
    coef = coef < kMinQuality ? kMinQuality : kMaxQuality;
  }
  pheaders->clear();
  quantization_table = conformity_quantization.lower_bound(kFirmware)->second;
  const float scale = quantization_table[coef];
  const HeaderInfo key{ImageColumns, ImageRows, coef};
  auto it = pheaders->find(key);
  if (it == pheaders->end()) {
    it = pheaders->emplace(key, std::vector<uint8_t>()).first;
    CalculateHeader(it->second, ImageColumns, ImageRows, restart_interval, scale, scale);
  }
  header = &it->second;
  return header;
}

const std::vector<uint8_t>* Quality::LoadHeader(int ImageColumns, int ImageRows, IMAGE_RESOLUTION regime) {
  auto it = value.find(regime);
  return LoadHeaderByQuality(ImageColumns, ImageRows, it == value.end() ? 0 : it->second);
}

void Quality::CalculateHeader(std::vector<uint8_t>& dest, int ImageColumns, int ImageRows, int RestartInterval,
                              float QuantizationLuma, float QuantizationChroma) {
  Put(dest, {0xFF, 0xD8});
  Put(dest, {0xFF, 0xDB, 0x00, 0x84, 0x00});
  PutTable(dest, kLuma, QuantizationLuma);
  dest.push_back(0x01);
  PutTable(dest, kChroma, QuantizationChroma);
  Put(dest, {0xFF, 0xDD, 0x00, 0x04, 0x00, static_cast<uint8_t>(RestartInterval)});
  Put(dest, {0xFF, 0xC0, 0x00, 0x11, 0x08});
  Put16(dest, ImageRows);
  Put16(dest, ImageColumns);
  Put(dest, {0x03, 0x01, 0x21, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
  Put(dest, {0xFF, 0xC4, 0x01, 0xA2});
  PutHuffman(dest, 0x00, kDcLumaBits, kDcValues, 12);
  PutHuffman(dest, 0x10, kAcLumaBits, kAcLumaValues, 162);
  PutHuffman(dest, 0x01, kDcChromaBits, kDcValues, 12);
  PutHuffman(dest, 0x11, kAcChromaBits, kAcChromaValues, 162);
  Put(dest, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});
}

void bs_init(bs_t* s, uint8_t* p_data, int i_data) {
  s->p_start = p_data;
  s->p = p_data;
  s->p_end = p_data + (i_data > 0 ? i_data : 0);
  s->i_left = 8;
}

void bs_write(bs_t* s, int i_count, uint32_t i_bits) {
  if (s->p >= s->p_end - 4) return;
  while (i_count > 0) {
    if (i_count < 32) i_bits &= (1u << i_count) - 1;
    if (i_count < s->i_left) {
      *s->p = static_cast<uint8_t>((*s->p << i_count) | i_bits);
      s->i_left -= i_count;
      break;
    }
    *s->p = static_cast<uint8_t>((*s->p << s->i_left) | (i_bits >> (i_count - s->i_left)));
    i_count -= s->i_left;
    s->p++;
    s->i_left = 8;
  }
}

void bs_write1(bs_t* s, uint32_t i_bit) {
  if (s->p >= s->p_end) return;
  *s->p = static_cast<uint8_t>((*s->p << 1) | (i_bit & 1));
  if (--s->i_left == 0) {
    s->p++;
    s->i_left = 8;
  }
}

void bs_align(bs_t* s) {
  if (s->i_left != 8 && s->p < s->p_end) {
    *s->p = static_cast<uint8_t>(*s->p << s->i_left);
    s->i_left = 8;
    s->p++;
  }
}

void bs_write_ue(bs_t* s, unsigned val) {
  if (val == 0) {
    bs_write1(s, 1);
    return;
  }
  const uint64_t code = static_cast<uint64_t>(val) + 1;
  int n = 0;
  while ((code >> n) > 1) ++n;  // n + 1 significant bits
  bs_write(s, n, 0);
  bs_write(s, n + 1, static_cast<uint32_t>(code));
}

void bs_write_se(bs_t* s, int val) {
  bs_write_ue(s, val <= 0 ? static_cast<unsigned>(-static_cast<long long>(val) * 2)
                          : static_cast<unsigned>(static_cast<long long>(val) * 2 - 1));
}

void bs_rbsp_trailing(bs_t* s) {
  bs_write1(s, 1);
  if (s->i_left != 8) bs_write(s, s->i_left, 0);
}

void bs_write_startcode(bs_t* s) {
  bs_align(s);
  bs_write(s, 24, 0x000001);
}

int create_sps_pps(int frameWidth, int frameHeight, int deblock_filter, uint8_t* data, int max_datalen) {
  bs_t s;
  bs_init(&s, data, max_datalen);
  for (int i = 0; i < max_datalen; ++i) data[i] = 0;
  bs_write_startcode(&s);
  bs_write(&s, 8, 0x67);
  bs_write(&s, 8, 66);
  bs_write(&s, 8, 0);
  bs_write(&s, 8, 32);
  bs_write_ue(&s, 0);
  bs_write_ue(&s, 0);
  bs_write_ue(&s, 0);
  bs_write_ue(&s, 1);
  bs_write_ue(&s, 1);
  bs_write1(&s, 0);
  bs_write_ue(&s, static_cast<unsigned>(frameWidth / 16 - 1));
  bs_write_ue(&s, static_cast<unsigned>(frameHeight / 16 - 1));
  bs_write1(&s, 1);
  bs_write1(&s, 1);
  bs_write1(&s, 0);
  bs_write1(&s, 0);
  bs_rbsp_trailing(&s);

  bs_write_startcode(&s);
  bs_write(&s, 8, 0x68);
  bs_write_ue(&s, 0);
  bs_write_ue(&s, 0);
  bs_write1(&s, 0);
  bs_write1(&s, 0);
  bs_write_ue(&s, 0);
  bs_write_ue(&s, 0);
  bs_write_ue(&s, 0);
  bs_write1(&s, 0);
  bs_write(&s, 2, 0);
  bs_write_se(&s, 0);
  bs_write_se(&s, 0);
  bs_write_se(&s, 0);
  bs_write1(&s, deblock_filter == 0 ? 1 : 0);
  bs_write1(&s, 0);
  bs_write1(&s, 0);
  bs_rbsp_trailing(&s);
  return static_cast<int>(s.p - s.p_start);
}

int create_unit_delimiter(int P, uint8_t* data, int max_datalen) {
  bs_t s;
  bs_init(&s, data, max_datalen);
  for (int i = 0; i < max_datalen; ++i) data[i] = 0;
  bs_write_startcode(&s);
  bs_write(&s, 8, 0x09);
  bs_write(&s, 3, static_cast<uint32_t>(P));
  bs_rbsp_trailing(&s);
  return static_cast<int>(s.p - s.p_start);
}
