// The clients' socket wrapper is part of the platform layer now
// (clientkit/platform/SocketHelper.h); this name stays for the files still
// on their way to their new folders, which include it by its old path.
#pragma once

#include "clientkit/platform/SocketHelper.h"
