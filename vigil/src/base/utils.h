// The recorder's free utility functions: text checks, conversions, clocks and
// the account check (utils_text.h); settings locations, small files and
// folders (utils_files.h).
#pragma once

#include "base/utils_text.h"
#include "base/utils_files.h"
