// MD5, SHA-256 and HMAC-SHA256 with Windows' own CNG (bcrypt), so the Windows program needs no
// OpenSSL.
#ifdef _WIN32
#include "platform/crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace platform::crypto {
namespace {

struct AlgorithmClose {
    void operator()(void* h) const { BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(h), 0); }
};
struct HashDestroy {
    void operator()(void* h) const { BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(h)); }
};

void check(NTSTATUS status) {
    if (status < 0) throw std::runtime_error("digest failed");
}

// The digest of data under `algorithm`; with a key, its HMAC.
std::string digest(const wchar_t* algorithm, std::string_view data, const std::string_view* key = nullptr) {
    BCRYPT_ALG_HANDLE raw_alg = nullptr;
    check(BCryptOpenAlgorithmProvider(&raw_alg, algorithm, nullptr, key ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0));
    std::unique_ptr<void, AlgorithmClose> alg(raw_alg);

    DWORD length = 0;
    ULONG got = 0;
    check(BCryptGetProperty(raw_alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length, &got, 0));

    auto bytes = [](std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); };
    BCRYPT_HASH_HANDLE raw_hash = nullptr;
    check(BCryptCreateHash(raw_alg, &raw_hash, nullptr, 0, key ? bytes(*key) : nullptr,
                           key ? static_cast<ULONG>(key->size()) : 0, 0));
    std::unique_ptr<void, HashDestroy> hash(raw_hash);
    // BCryptHashData takes at most 4 GiB a call.
    for (std::size_t done = 0; done < data.size();) {
        const auto n = static_cast<ULONG>(std::min<std::size_t>(data.size() - done, 1u << 30));
        check(BCryptHashData(raw_hash, bytes(data.substr(done, n)), n, 0));
        done += n;
    }
    std::string out(length, '\0');
    check(BCryptFinishHash(raw_hash, reinterpret_cast<PUCHAR>(out.data()), length, 0));
    return out;
}

}  // namespace

std::string md5_hex(std::string_view data) { return to_hex(digest(BCRYPT_MD5_ALGORITHM, data)); }

std::string sha256_hex(std::string_view data) { return to_hex(digest(BCRYPT_SHA256_ALGORITHM, data)); }

std::string hmac_sha256(std::string_view key, std::string_view data) {
    return digest(BCRYPT_SHA256_ALGORITHM, data, &key);
}

}  // namespace platform::crypto
#endif
