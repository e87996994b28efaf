// DES cipher for configuration headers: buffers are enciphered and deciphered
// in place, 8-byte block by block (ECB), under the recorder's key.
//
// A key is 64 one-bit elements, one char each (0 or non-zero for 1), the most
// significant bit of the first key byte first; every eighth element is a
// parity bit, which DES ignores. Blocks are spread into bits the same way:
// byte 0 first, most significant bit first. That is the byte order of the
// published DES test vectors.
//
// The key in force is a setting: it starts as the built-in `encrypy_key`;
// our_load_key reads it from the settings file and our_set_key replaces it,
// for the whole process.
//
// Thread-safe: the cipher keeps no schedule between calls, so calls may
// overlap; the key in force is read and replaced under a lock.
//
// Every operation returns 1 on success and 0 when the arguments are refused;
// a refused call changes nothing.
#pragma once

// The built-in key, the default of the key setting.
extern const char encrypy_key[64];

// Every block of buf under the key in force.
// Refused: null buf, size below 1 or not a multiple of 8.
int our_encrypt(char* buf, int size);
int our_decrypt(char* buf, int size);

// Block i (from 0) under the key in force rotated left by i elements, so
// blocks 0 and 64 use the key itself. At most 65 blocks (520 bytes); a longer
// header has no key window and is refused.
int our_conf_header_encrypt(char* buf, int size);
int our_conf_header_decrypt(char* buf, int size);

// The cores: every block of buf under key (64 one-bit elements).
// Refused as above, and for a null key.
int _our_encrypt(char* buf, int size, const char* key);
int _our_decrypt(char* buf, int size, const char* key);

// Replaces the key in force with key (64 one-bit elements); null restores the
// built-in key. Returns 1.
int our_set_key(const char* key);

// Copies the key in force into key (64 elements). Returns 0 for a null key.
int our_get_key(char* key);

// Replaces the key in force with the 8 key bytes written as 16 hexadecimal
// digits (the form of the settings file). Returns 0, keeping the key in
// force, for a null text or one that is not exactly 16 hex digits.
int our_set_key_hex(const char* hex);

// The settings file of the key, in the settings folder.
constexpr const char* OUR_ENCRYPT_INI = "cipher.ini";

// Loads the key setting: section "Cipher", key "Key" of iniPath (null: the
// file OUR_ENCRYPT_INI in the settings folder), 16 hex digits. A missing
// file or key puts the built-in key in force and returns 1; a value that is
// not 16 hex digits writes an assertion line, keeps the key in force and
// returns 0.
int our_load_key(const char* iniPath);
