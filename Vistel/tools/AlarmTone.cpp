// vistel-alarmtone FILE: writes the default alarm sound, a short two-tone
// chime as a 16-bit mono PCM wave file, so the alarm sounds before a user
// picks a file of their own. Run by the build.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr uint32_t kRate = 22050;

void Put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  // Two 180 ms notes and a pause, so the loop the viewer plays reads as a
  // repeated alarm; each note fades in and out to keep clicks away.
  const double notes[] = {880.0, 660.0};
  const uint32_t noteLength = kRate * 18 / 100, pause = kRate / 5;
  std::string samples;
  for (double hz : notes) {
    for (uint32_t i = 0; i < noteLength; ++i) {
      const double edge = std::fmin(1.0, std::fmin(i, noteLength - 1 - i) / (kRate * 0.01));
      const double v = 0.5 * edge * std::sin(2.0 * M_PI * hz * i / kRate);
      Put(samples, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))), 2);
    }
  }
  samples.append(static_cast<size_t>(pause) * 2, '\0');

  std::string file = "RIFF";
  Put(file, static_cast<uint32_t>(36 + samples.size()), 4);
  file += "WAVEfmt ";
  Put(file, 16, 4);
  Put(file, 1, 2);  // PCM
  Put(file, 1, 2);  // mono
  Put(file, kRate, 4);
  Put(file, kRate * 2, 4);  // bytes a second
  Put(file, 2, 2);          // block
  Put(file, 16, 2);         // bits
  file += "data";
  Put(file, static_cast<uint32_t>(samples.size()), 4);
  file += samples;

  FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
