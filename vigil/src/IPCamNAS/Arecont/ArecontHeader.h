// What Arecont cameras leave out of their TFTP pictures: the JPEG header
// (the camera's own quantization tables, scaled by its quality level) and
// the H.264 parameter sets and access unit delimiter.
//
// Not thread-safe: a Quality belongs to one receiver; the bit writer works
// on its caller's state only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

enum IMAGE_RESOLUTION { imFULL = 0, imHALF = 1, imQUARTER = 2, imZOOM = 3 };

template <typename T>
struct CompareInvert {
  bool operator()(const T& a, const T& b) const { return a > b; }
};

class Quality {
 public:
  struct HeaderInfo {
    int columns, rows, quality;
    bool operator<(const HeaderInfo& o) const {
      if (columns != o.columns) return columns < o.columns;
      if (rows != o.rows) return rows < o.rows;
      return quality < o.quality;
    }
  };
  using Conformity = std::map<unsigned long, std::map<int, float>, CompareInvert<unsigned long>>;
  static const Conformity conformity_quantization;

  Quality();
  ~Quality();
  Quality(const Quality&) = delete;
  Quality& operator=(const Quality&) = delete;

  const std::vector<uint8_t>* Header() const { return header; }
  // The header for that image size and quality level (1..25; a level
  // outside is clamped with an assertion line).
  const std::vector<uint8_t>* LoadHeaderByQuality(int ImageColumns, int ImageRows, int coef);
  const std::vector<uint8_t>* LoadHeader(int ImageColumns, int ImageRows, IMAGE_RESOLUTION regime);
  void Set(IMAGE_RESOLUTION regime, int val) { value[regime] = val; }
  static void CalculateHeader(std::vector<uint8_t>& dest, int ImageColumns, int ImageRows, int RestartInterval,
                              float QuantizationLuma, float QuantizationChroma);

 private:
  const int restart_interval = 16;
  std::map<IMAGE_RESOLUTION, int> value;
  std::map<HeaderInfo, std::vector<uint8_t>>* pheaders;
  const std::vector<uint8_t>* header = nullptr;
  std::map<int, float> quantization_table;
};

struct bs_s {
  uint8_t* p_start;
  uint8_t* p;
  uint8_t* p_end;
  int i_left;
};
using bs_t = bs_s;

void bs_init(bs_t* s, uint8_t* p_data, int i_data);
void bs_write(bs_t* s, int i_count, uint32_t i_bits);
void bs_write1(bs_t* s, uint32_t i_bit);
void bs_align(bs_t* s);
void bs_write_ue(bs_t* s, unsigned val);
void bs_write_se(bs_t* s, int val);
void bs_rbsp_trailing(bs_t* s);
void bs_write_startcode(bs_t* s);

int create_sps_pps(int frameWidth, int frameHeight, int deblock_filter, uint8_t* data, int max_datalen);
int create_unit_delimiter(int P, uint8_t* data, int max_datalen);

extern const uint8_t unit_del[5];
