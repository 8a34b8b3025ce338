// Configuration file reader: looks up the two-line entries of the product's
// configuration file and deciphers their Blowfish-enciphered hex values.
#ifndef LUG_CONFIG_INI_FILE_H_
#define LUG_CONFIG_INI_FILE_H_

#include <string>

// Environment variable that holds the configuration key, and its length.
extern const char kIniKeyEnvName[];
constexpr size_t kIniKeyLength = 7;

// Returns the configuration key from the environment, or nullptr when the
// variable is unset or empty. The key must never be logged or printed.
const char* IniKeyFromEnv();

// True when `key` is a usable configuration key: exactly kIniKeyLength
// printable ASCII characters (blank to tilde).
bool IniKeyIsValid(const char* key);

// Deciphers a configuration value: 16 hex digits per 8-byte block, each block
// two little-endian words (left, right). Returns the plaintext up to its first
// zero byte; empty for an empty text or an empty key. An incomplete trailing
// group (fewer than 16 digits) is ignored.
std::string DecryptIniValue(const std::string& hex, const std::string& key);

// True when a deciphered value reads as text: every character printable,
// each byte a Windows-1252 character or part of a well-formed UTF-8
// sequence. A value deciphered with a key other than the one it was
// written with almost never is (its bytes are noise).
bool IniValueIsText(const std::string& plain);

// Inverse of DecryptIniValue: `plain` plus a zero byte, zero-padded to a
// multiple of 8, enciphered and written as capital hex. Empty for an empty key.
std::string EncryptIniValue(const std::string& plain, const std::string& key);

// Returns the deciphered value of the first entry of the file at `path` whose
// section label equals `section`, or whose key equals `key`, or whose number
// equals `number`. Empty when the file cannot be opened, no entry matches,
// or `iniKey` is empty; never reports anything.
std::string ReadIniValue(const std::string& section, const std::string& key,
                         long number, const std::string& path,
                         const std::string& iniKey);

#endif  // LUG_CONFIG_INI_FILE_H_
