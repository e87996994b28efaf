// The dynamic-DNS process ("vigil ddns_worker"), beside the daemon and
// sharing no memory with it. Once a turn (a second) it reloads "ddns.ini"
// when the web command has dropped the flag file "/tmp/ddns_ini_updated"
// (and at start, until a load succeeds), lets its CDDNSUpdater take one
// step and rewrites its heartbeat "/var/zylo/ddns.alive" (the monotonic
// clock in milliseconds, "%lu") and its status "/var/zylo/ddns.status"
// (CDDNSUpdater::StatusText and a line feed: whether a provider's refusal
// stopped it). SIGINT ends it within the turn.
//
// Test builds take two settings from the environment: VIGIL_TEST_DDNS_TURN_MS
// (the turn in milliseconds) and VIGIL_TEST_DDNS_MINUTE_MS (how many
// milliseconds a minute of the update interval lasts: the process's wall
// clock runs that much faster).
//
// Threads: one; the functions below belong to the process's main thread.
#pragma once

#include "services/DDNSUpdater.h"

// The process body; the arguments are not used. Returns 0 after SIGINT.
int do_ddns_update_worker(int argc, char** argv);

// Reloads the settings when flagged (or none are loaded yet), then one
// updater step. -1 for a null updater, else 0.
int check_ddns(CDDNSUpdater* updater);
// Rewrites the heartbeat file, making "/var/zylo" when missing; 0.
int keep_alive();
// Rewrites the status file when its text changed (or was never written).
void write_status(const CDDNSUpdater& updater);
