// The recorder's list of reaped threads, under the kit's name.
#pragma once

#include "base/ReapedThreads.h"

namespace clientkit {

using ::CReapedThreads;

}  // namespace clientkit
