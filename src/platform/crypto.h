// Digests and message authentication: OpenSSL on Linux, Windows' own CNG on Windows.
#pragma once

#include <string>
#include <string_view>

namespace platform::crypto {

// Lower-case hex of the MD5 digest of the bytes.
std::string md5_hex(std::string_view data);
// Lower-case hex of the SHA-256 digest of the bytes.
std::string sha256_hex(std::string_view data);
// Raw 32-byte HMAC-SHA256 of data under key.
std::string hmac_sha256(std::string_view key, std::string_view data);
// Lower-case hex of any bytes.
std::string to_hex(std::string_view bytes);

}  // namespace platform::crypto
