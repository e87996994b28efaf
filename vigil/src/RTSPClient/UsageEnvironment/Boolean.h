// The truth type of the streaming classes: an unsigned value, 0 is false.
#pragma once

typedef unsigned char Boolean;
constexpr Boolean False = 0;
constexpr Boolean True = 1;
