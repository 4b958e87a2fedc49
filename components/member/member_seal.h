// The member SDK's cryptography, all over OpenSSL: URL-safe base64, the service's signed
// tokens (Ed25519: the program holds only the public key), the signed member parameter
// (HMAC-SHA256) and sealed texts (AES-256-GCM).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace member {

// RFC 4648 base64url without padding.
std::string Base64UrlEncode(std::string_view bytes);
// Empty optional for a character outside the alphabet or an impossible length.
std::optional<std::string> Base64UrlDecode(std::string_view text);

// Bytes of an even-length hexadecimal text; empty optional otherwise.
std::optional<std::string> HexDecode(std::string_view hex);

// "<payload>.<signature>", both base64url: the payload (a JSON text) when the signature
// verifies with the 32-byte Ed25519 public key given in hex, else empty.
std::optional<std::string> VerifySignedToken(std::string_view token,
                                             std::string_view public_key_hex);

// "u=<user id, base64url>&t=<seconds>&s=<HMAC-SHA256 of "u.t", base64url>": the member's
// id, vouched for by the key shared with the pay pages; empty without a key.
std::string MakeSignedParameter(std::string_view user_id, std::string_view key, int64_t now);

// AES-256-GCM of `plain` under the 32-byte key given in hex, as base64url of
// nonce | cipher text | tag; empty on any failure (a missing or malformed key).
std::string SealText(std::string_view plain, std::string_view key_hex);
// The inverse of SealText; empty optional when the text was changed or the key differs.
std::optional<std::string> OpenSealedText(std::string_view sealed, std::string_view key_hex);

}  // namespace member
