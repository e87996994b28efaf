// STAND-IN reply of the web commands not built yet.
#pragma once

// The header lines (text/plain) and "STAND-IN <handler>: not built yet".
int CgiStandIn(const char* handler);
