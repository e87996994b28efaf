// The board's network settings: its address as ifconfig reports it, a new
// address with the MAC derived from it, and the default route.
// Single-threaded program; every call logs its steps on standard output.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <string>

// Every address operation concerns this interface.
constexpr const char* MFG_IFNAME = "egiga0";

// ---- Address of the interface -------------------------------------------------

// Finds the address and netmask in ifconfig's output. Both forms are read:
// the board's ("inet addr:A  Bcast:B  Mask:M") and current net-tools'
// ("inet A  netmask M  broadcast B"). The first line holding either decides:
// 0, or -1 when there is none or it lacks a readable netmask. Both outputs
// are cleared first.
int ParseIfconfigInet(const std::string& output, in_addr* ip, in_addr* mask);
// Runs "ifconfig ifname" and parses its output as above.
int get_local_ip(const char* ifname, in_addr* ip, in_addr* mask);
// Prints the "local ip" and "netmask" lines.
void PrintLocalAddress(in_addr ip, in_addr mask);
// The dotted text of an address.
std::string DottedOf(in_addr addr);

// ---- New address --------------------------------------------------------------

// Reads text as four decimal numbers 0..255 (one to three digits each, no
// leading zero) joined by dots and nothing else; the text must end with a NUL within
// maxLen bytes. True with the numbers in parts.
bool ParseMfgAddress(const char* text, size_t maxLen, int parts[4]);
// The MAC the board takes with an address: "00" followed by the four numbers
// as %03d %03d %02d %02d, cut to 12 digits and written as six pairs
// (192.168.1.253 gives 00:19:21:68:01:25).
std::string MfgMacFor(const int parts[4]);
// Sets ifname to the address in text (bounded by maxLen as above) together
// with its MAC. 0, or -1 when the text is no address (nothing runs) or
// ifconfig fails.
int new_mac(const char* ifname, const char* text, size_t maxLen);

// ---- Default route --------------------------------------------------------------

// Finds the default route's gateway in the text of "/proc/net/route" (the
// heading line first): every line with destination 0 writes its gateway as
// dotted text into gw, so the last one wins. 0 when gw holds one, else -1.
int ParseDefaultGW(const std::string& routes, char* gw, size_t len);
// The same over "/proc/net/route" under the root prefix.
int getDefaultGW(char* gw, size_t len);
// When there is no default route, adds one through the board's own address.
void setDefaultGW();
