// Host names to IPv4 addresses for the clients that connect to cameras by
// the name or dotted quad of a URL.
//
// Thread-safe (the system resolver is).
#pragma once

#include <cstdint>
#include <string>

// host as a dotted quad, or a name the system resolves to an IPv4 address;
// *addr receives it in network byte order. False when host is empty or
// unknown.
bool NetResolveIPv4(const char* host, uint32_t* addr);

// The dotted form ("a.b.c.d") of an IPv4 address in network byte order.
std::string NetIPv4Text(uint32_t addr);
