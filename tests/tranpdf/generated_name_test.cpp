#include "need/tranpdf/generated_name.h"
#include "need/tranpdf/paths.h"

#include "support/fake_time.h"
#include "support/files.h"

#include <gtest/gtest.h>

using need::tranpdf::generated_name;
using need::tranpdf::join_path;
using need::tranpdf::split_path;
using testing_support::FakeTime;
using testing_support::TempDir;
using testing_support::write_file;

TEST(GeneratedName, SecondsThenARandomNumberThenPdf) {
    TempDir dir;
    FakeTime time;
    time.seconds = 1700000000.99;  // the fraction is dropped, not rounded
    time.randoms = {100, 100000};
    EXPECT_EQ(generated_name(dir.path().string()), "1700000000100.pdf");
    EXPECT_EQ(generated_name(dir.path().string()), "1700000000100000.pdf");
    EXPECT_EQ(time.random_ranges.front(), (std::pair<long long, long long>{100, 100000}));
}

TEST(GeneratedName, DrawsAgainWhileANameIsTakenWithAnyPrefix) {
    TempDir dir;
    FakeTime time;
    time.seconds = 1700000000;
    write_file(dir / "1700000000500.pdf", "x");
    write_file(dir / "merged_1700000000600.pdf", "x");
    time.randoms = {500, 600, 700};
    EXPECT_EQ(generated_name(dir.path().string(), {"", "merged_"}), "1700000000700.pdf");
    time.randoms = {500};
    EXPECT_EQ(generated_name(dir.path().string(), {"backup_"}), "1700000000500.pdf");
}

TEST(Paths, SplitAndJoin) {
    struct Case {
        std::string path, folder, name;
    };
    for (const auto& c : std::vector<Case>{{"paper.pdf", "", "paper.pdf"},
                                           {"a/b/paper.pdf", "a/b", "paper.pdf"},
                                           {"C:\\papers\\paper.pdf", "C:\\papers", "paper.pdf"},
                                           {"C:/papers\\x/paper.pdf", "C:/papers\\x", "paper.pdf"},
                                           {"/paper.pdf", "/", "paper.pdf"}}) {
        const auto s = split_path(c.path);
        EXPECT_EQ(s.folder, c.folder) << c.path;
        EXPECT_EQ(s.name, c.name) << c.path;
    }
    EXPECT_EQ(join_path("", "backup_paper.pdf"), "backup_paper.pdf");
#ifdef _WIN32
    EXPECT_EQ(join_path("C:\\papers", "x.pdf"), "C:\\papers\\x.pdf");
#else
    EXPECT_EQ(join_path("a/b", "backup_paper.pdf"), "a/b/backup_paper.pdf");
#endif
    EXPECT_EQ(join_path("/", "backup_paper.pdf"), "/backup_paper.pdf");
    EXPECT_EQ(join_path("C:\\papers\\", "x.pdf"), "C:\\papers\\x.pdf");
}
