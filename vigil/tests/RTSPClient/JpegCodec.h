// libjpeg helpers of the tests: encode a test picture, decode a JPEG file.
#pragma once

#include <string>
#include <vector>

namespace rtsptest {

// A gradient picture of width x height as a baseline JPEG with the standard
// Huffman tables. type 0: 4:2:2, type 1: 4:2:0.
std::vector<unsigned char> EncodeTestJpeg(unsigned width, unsigned height, int quality, unsigned type,
                                          unsigned restartInterval);

// Decodes to RGB; false (with the reason in error) when libjpeg refuses it.
bool DecodeJpeg(const std::vector<unsigned char>& jpeg, std::vector<unsigned char>& rgb, unsigned& width,
                unsigned& height, std::string* error = nullptr);

}  // namespace rtsptest
