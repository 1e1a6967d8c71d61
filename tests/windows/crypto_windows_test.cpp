// Digests through CNG: the cases that differ most between providers (empty inputs and keys,
// keys longer than a block, data in the high byte range).
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace crypto = platform::crypto;

TEST(CngDigests, AgreeWithTheStandardVectors) {
    EXPECT_EQ(crypto::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(crypto::md5_hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(crypto::md5_hex(std::string("\x00\xff", 2)), "d07d34efac6328007ad67c7e0a985e00");
    // RFC 4231, test case 6: a key longer than the block is hashed first.
    EXPECT_EQ(crypto::to_hex(crypto::hmac_sha256(std::string(131, '\xaa'),
                                                 "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    // An empty key, as an unset secret would give.
    EXPECT_EQ(crypto::to_hex(crypto::hmac_sha256("", "")),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}
