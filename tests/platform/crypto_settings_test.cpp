#include "platform/crypto.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace crypto = platform::crypto;

TEST(Crypto, KnownVectors) {
    EXPECT_EQ(crypto::md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(crypto::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(crypto::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231, test case 2.
    EXPECT_EQ(crypto::to_hex(crypto::hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(crypto::to_hex(std::string("\x00\xff\x10", 3)), "00ff10");
}

TEST(Settings, EnvironmentOverridesTheDefaults) {
    ::setenv("VELMO_BING_HOST", "127.0.0.1:8443", 1);
    ::setenv("VELMO_CA_BUNDLE", "/tmp/ca.pem", 1);
    ::setenv("VELMO_WATERMARK", "水印", 1);
    ::unsetenv("VELMO_DEEPL_HOST");
    const auto s = platform::Settings::from_environment();
    ::unsetenv("VELMO_BING_HOST");
    ::unsetenv("VELMO_CA_BUNDLE");
    ::unsetenv("VELMO_WATERMARK");
    EXPECT_EQ(s.bing_host, "127.0.0.1:8443");
    EXPECT_EQ(s.ca_bundle, "/tmp/ca.pem");
    EXPECT_EQ(s.watermark, "水印");
    EXPECT_EQ(s.deepl_host, "api-free.deepl.com");
}

TEST(Settings, ScopedSettingsAreInForceAndRestored) {
    const std::string before = platform::settings().google_host;
    {
        platform::Settings mine;
        mine.google_host = "127.0.0.1:1";
        platform::ScopedSettings guard(mine);
        EXPECT_EQ(platform::settings().google_host, "127.0.0.1:1");
    }
    EXPECT_EQ(platform::settings().google_host, before);
}
