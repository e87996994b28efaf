// The POS transfers' own login: their control sends no credentials to the
// web server, so the guesses that the web server's login would slow reach
// the program directly.
//
// A refused attempt is logged on standard error (the web server's error
// log) with the address and costs a delay before its reply: 2 s, doubled
// for each further refusal counted with it within 15 minutes, up to 32 s.
// The refusal is counted and written in the state files first; the delay
// is slept with no state file held, so a late reply costs only the one who
// waits for it. A granted attempt clears its address's count.
//
// Refusals are counted by client address (REMOTE_ADDR; an IPv6 address by
// its /64), on a state file of that address in the lock folder: one of a
// fixed set of slots, the set shared by all once every slot the address may
// use counts another address.
//
// The account the attempt names is counted too, on a state file of its own
// (one shared by every name that is no appliance account), so that guesses
// spread over many addresses buy no more checks than those of one: an
// account's next check waits until its last refusal's delay has passed. A
// right password is answered as soon as its check runs. An attempt that
// does not get its check within a minute is refused without being checked.
//
// An address that logged in to an account with its password in the last 30
// days (the newest 32 such logins are kept), the whole address, has a state
// file of its own for that account, named by both, which counts and paces
// only its own attempts: guessers elsewhere, in its /64 too, cannot keep
// its owner out.
#pragma once

#include <functional>
#include <string>

// account is the name the attempt gives ("" for none); check decides; true
// when it granted access.
bool CgiPosLoginChecked(const std::string& account, const std::function<bool()>& check);
