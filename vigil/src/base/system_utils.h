// The appliance's own state for the system report: host name, IPv4 address
// of "eth0", running time, volume states and the network card's hardware
// address.
//
// Thread-safe: no state. "/proc" files are read under VIGIL_ROOT; the
// interface queries ask the running kernel.
#pragma once

typedef struct _DiskInfo {
  char volume_name[256];  // "VOLUME1"; empty for an unused entry
  char raid_level[256];
  bool volume_status;  // false for a named volume: abnormal
} DiskInfo;

// Lives in the caller's memory; never written to files or sent as it is.
typedef struct _SystemInfo {
  char computer_name[256];
  char ipaddr[256];
  char uptime[256];
  int restart_count;
  DiskInfo diskInfo[4];
} SystemInfo;

// The host name into buf (at most len bytes); 0, or -1.
int GetComputerName(char* buf, int len);

// The IPv4 address of "eth0" as dotted text, at most len - 1 characters; buf
// is cleared over len bytes first. 0, or -1 when there is no address.
int GetIPAddress(char* buf, int len);
extern "C" int GetIPAddr(char* myip, int myip_len);

// The hardware address of the first interface listed in "/proc/net/dev"
// other than the loopback, as 12 upper-case hexadecimal digits. mymac is
// cleared over mymac_len bytes first. -1 when mymac is null, mymac_len is 12
// or less, the list does not open or no interface answers.
int GetMACAddr(char* mymac, int mymac_len);

// The running time from "/proc/uptime" as text ("1 days, 1 hours and 0
// minutes"), at most 40 characters and len - 1; 0, or -1 when the file
// cannot be read or does not start with the seconds.
int GetUptime(char* buf, int len);
// The text for a running time of seconds.
void FormatUptime(long long seconds, char* buf, int len);

// Clears volume_count entries and fills them from the volume status text;
// -1 for a null info or a count of 0 or less, else 0.
int GetDiskInfo(DiskInfo* info, int volume_count);
// Fills entries from a volume status text, one "/VOLUMEn status use raid"
// line per volume; lines cut short leave their entry unused. Returns 0.
int ParseVolumeStatus(const char* text, DiskInfo* info, int volume_count);

// Clears the report and fills it; 0, or -1 for a null report or when the
// host name, the address or the running time cannot be read.
extern "C" int GetSystemInfoReport(SystemInfo* report);
