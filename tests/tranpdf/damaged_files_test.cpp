// Damaged documents through the whole page block analysis, in a build with AddressSanitizer:
// no crash, no memory error, no leak, no hang, and an error message for a file that cannot be
// opened at all.
#include "support/files.h"

#include <gtest/gtest.h>

#ifndef _WIN32  // the sanitizer build and the shell's time limit are POSIX only

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string output;
};

// Runs page_blocks_dump_asan on a file with a time limit; stdout and stderr together.
Outcome dump(const std::string& file) {
    std::string cmd = "ASAN_OPTIONS=detect_leaks=1:exitcode=86 timeout 120 '" +
                      std::string(VELMO_BINARY_DIR) + "/tests/page_blocks_dump_asan' '" + file + "' 2>&1";
    Outcome r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int st = pclose(p);
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

std::size_t lines(const std::string& s) {
    std::size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

TEST(DamagedFiles, AreAnalysedWithoutMemoryErrors) {
    const char* files[] = {"broken-zen-of-python.pdf", "broken-recursive-xobjects.pdf", "no-xref-simple1.pdf"};
    for (const char* f : files) {
        SCOPED_TRACE(f);
        Outcome r = dump(testing_support::fixture(f).string());
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
        EXPECT_EQ(lines(r.output), 1u) << r.output;  // one page each
        EXPECT_EQ(r.output.rfind("{\"page\":0,", 0), 0u) << r.output;
    }
}

TEST(DamagedFiles, AFileThatCannotBeOpenedIsReported) {
    Outcome r = dump(testing_support::fixture("encrypted-aes-256.pdf").string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("page_blocks_dump:"), std::string::npos) << r.output;
}

}  // namespace

#endif
