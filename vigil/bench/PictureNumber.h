// A picture's number drawn into the picture itself, so a photograph of the
// screen tells which picture shows: a white band of kPictureNumberBoxes
// boxes, box k black when bit k of the number is set, the last box the
// even parity of the others. The boxes are 96 pixels and on macroblock
// edges of a 1920x1080 picture, so they come through H.264 and a scaling
// to a quarter clean enough to read by their middles.
//
// Plain functions, no state.
#pragma once

#include <functional>
#include <string>

constexpr int kPictureNumberBits = 14;  // numbers 0..16383: nine minutes at 30 a second
constexpr int kPictureNumberBoxes = kPictureNumberBits + 1;

// The ffmpeg filters (a chain, joined by commas, for after the others in
// -vf) that draw the number of each frame (0 first) into a 1920x1080 video.
// Its expressions are quoted with ' for ffmpeg: the whole goes in "...".
std::string PictureNumberFilters();

// Reads the number from a picture shown at any size: grayAt(fx, fy) gives
// the gray level (0-255) near a point given as fractions of the picture's
// width and height. -1 when a box is neither plainly black nor plainly
// white, or the parity does not hold.
int ReadPictureNumber(const std::function<int(double fx, double fy)>& grayAt);
