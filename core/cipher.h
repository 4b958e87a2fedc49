// DES-ECB with PKCS #5 padding over short texts and whole files, the MD5 digest as lowercase
// hex, and base64, all over OpenSSL 3. Keys are byte strings: the first 8 bytes are the DES
// key, a shorter key is padded with zero bytes. Nothing keeps state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The core cipher. Without `output` it measures: `length` receives the number of bytes the
// call would produce. With `output`, at most `length` bytes are written and false is
// returned when they would not fit. On any failure `length` holds the bytes produced
// before it (never more than fit).
bool DesCrypt(std::string_view key, const unsigned char* input, size_t input_length,
              unsigned char* output, size_t* length, bool decipher);
// Enciphered text (1 to 8 bytes longer than the plain text); empty on failure.
std::string DesEncrypt(std::string_view key, std::string_view plain);
// Plain text; empty when the text is not a whole number of blocks or its padding is wrong
// (a wrong key), so a failure never passes for data.
std::string DesDecrypt(std::string_view key, std::string_view enciphered);

// The deciphered content of a file; empty when it is missing, unreadable or does not
// decipher. A missing file is not created.
std::string ReadDecryptedFile(std::string_view key, const std::wstring& path);
// Deciphers one file into another (replaced as a whole); false when nothing deciphered or
// the target cannot be written.
bool DesDecryptFile(std::string_view key, const std::wstring& enciphered_path,
                    const std::wstring& plain_path);
// Enciphers one file into another (replaced as a whole); false when the source is missing
// or empty or the target cannot be written.
bool DesEncryptFile(std::string_view key, const std::wstring& plain_path,
                    const std::wstring& enciphered_path);

// 32 lowercase hexadecimal digits; empty when the digest cannot be computed.
std::string Md5Hex(const void* data, uint64_t length);
std::string Md5Hex(std::string_view bytes);

// Standard base64 (RFC 4648) with "=" padding. Decoding takes whole groups of 4 only:
// anything else (a length that is not a multiple of 4, a character outside the alphabet,
// padding anywhere but at the end) gives an empty result.
std::string Base64Decode(const char* text, size_t length);
std::string Base64Decode(std::string_view text);
// The decoding step: writes the bytes of `length` characters (a multiple of 4) to `output`
// (room for length / 4 * 3 bytes) and returns their count; 0 for invalid text.
size_t Base64DecodeBlock(unsigned char* output, const char* text, size_t length);
std::string Base64Encode(std::string_view bytes);

// The DES key of the window command channel (setting [crypto] command_key).
std::string GetCommandKey();
// The DES key of the cached user record (setting [crypto] cache_key).
std::string GetCacheKey();
