#include "need/ruanjian/corpus_file.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using need::ruanjian::CorpusFileError;
using need::ruanjian::load_variavle;
using need::ruanjian::write_corpus_file;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// The bytes of a cache file for a key id, spelled out independently of the writer.
std::string layout(const std::string& key_id) {
    const auto n = key_id.size();
    std::string bytes = "\x80\x03\x58";
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return bytes + key_id + std::string("\x71\x00\x2e", 3);
}

}  // namespace

TEST(CorpusFile, RoundTrips) {
    TempDir dir;
    for (const std::string key_id : {"", "abc", "\u4e2d\u6587\u94a5\u5319", "a b&c#d"}) {
        SCOPED_TRACE(key_id);
        write_corpus_file(dir / "corpus", key_id);
        EXPECT_EQ(read_file(dir / "corpus"), layout(key_id));
        EXPECT_EQ(load_variavle(dir / "corpus"), key_id);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "corpus.tmp"));
}

TEST(CorpusFile, ExactBytes) {
    TempDir dir;
    write_corpus_file(dir / "corpus", "");
    EXPECT_EQ(read_file(dir / "corpus"), std::string("\x80\x03\x58\x00\x00\x00\x00\x71\x00\x2e", 10));
    write_corpus_file(dir / "corpus", "\u4e2d\u6587\u94a5\u5319");
    EXPECT_EQ(read_file(dir / "corpus"),
              std::string("\x80\x03\x58\x0c\x00\x00\x00\xe4\xb8\xad\xe6\x96\x87\xe9\x92\xa5\xe5\x8c\x99\x71\x00\x2e", 22));
}

TEST(CorpusFile, BytesAfterTheEndMarkerAreIgnored) {
    TempDir dir;
    write_file(dir / "corpus", layout("abcd") + "\xff\xfe trailing");
    EXPECT_EQ(load_variavle(dir / "corpus"), "abcd");
}

TEST(CorpusFile, DeviationsFail) {
    TempDir dir;
    const std::string good = layout("abcd");  // 14 bytes; fixed bytes at 0..2 and 11..13
    std::vector<std::pair<std::string, std::string>> bad;
    for (std::size_t at : {0u, 1u, 2u, 11u, 12u, 13u}) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ 0x01);
        bad.emplace_back("fixed byte " + std::to_string(at) + " altered", b);
    }
    for (std::size_t len = 0; len < good.size(); ++len) bad.emplace_back("cut to " + std::to_string(len), good.substr(0, len));
    {
        std::string b = good;
        b[3] = 5;  // one byte more than the file holds before the end marker
        bad.emplace_back("length past the end", b);
    }
    bad.emplace_back("length of 4 GiB", std::string("\x80\x03\x58\xff\xff\xff\xff", 7) + "abcd" + std::string("\x71\x00\x2e", 3));
    bad.emplace_back("invalid UTF-8", layout("ab\xff"));
    bad.emplace_back("overlong UTF-8", layout("\xc0\xaf"));
    bad.emplace_back("surrogate", layout("\xed\xa0\x80"));
    for (const auto& [what, bytes] : bad) {
        SCOPED_TRACE(what);
        write_file(dir / "corpus", bytes);
        EXPECT_THROW(load_variavle(dir / "corpus"), CorpusFileError);
    }
    EXPECT_THROW(load_variavle(dir / "missing"), CorpusFileError);
    EXPECT_THROW(load_variavle(dir.path()), CorpusFileError);  // a folder
}

TEST(CorpusFile, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    write_corpus_file(dir / "corpus", "abcd");
    EXPECT_THROW(write_corpus_file(dir / "corpus", "bad\xff"), CorpusFileError);
    EXPECT_EQ(load_variavle(dir / "corpus"), "abcd");
    EXPECT_THROW(write_corpus_file(dir / "no-such-folder" / "corpus", "x"), CorpusFileError);
}
