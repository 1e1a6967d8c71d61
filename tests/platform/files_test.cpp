#include "platform/files.h"

#include "support/files.h"

#include <gtest/gtest.h>

using platform::PendingFile;
using testing_support::folder_listing;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(PendingFile, ReplacesTheFinalFileOnlyOnCommit) {
    TempDir dir;
    const auto final_path = dir / "out.pdf";
    write_file(final_path, "old");
    {
        PendingFile file(final_path.string());
        EXPECT_EQ(std::filesystem::path(file.temp_path()).parent_path(), dir.path());
        EXPECT_EQ(read_file(file.temp_path()), "");
        write_file(file.temp_path(), "new");
        EXPECT_EQ(read_file(final_path), "old");
        file.commit();
    }
    EXPECT_EQ(read_file(final_path), "new");
    EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST(PendingFile, WithoutCommitNothingChangesAndNothingIsLeft) {
    TempDir dir;
    write_file(dir / "out.pdf", "old");
    {
        PendingFile file((dir / "out.pdf").string());
        write_file(file.temp_path(), "half written");
    }
    EXPECT_EQ(read_file(dir / "out.pdf"), "old");
    EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST(PendingFile, AFailedCommitKeepsWhatIsThere) {
    TempDir dir;
    std::filesystem::create_directory(dir / "out.pdf");
    write_file(dir / "out.pdf" / "inside", "kept");
    {
        PendingFile file((dir / "out.pdf").string());
        EXPECT_ANY_THROW(file.commit());
    }
    EXPECT_EQ(read_file(dir / "out.pdf" / "inside"), "kept");
    EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST(PendingFile, FailsWhereNoFileCanBeMade) {
    TempDir dir;
    EXPECT_THROW(PendingFile((dir / "no-such-folder" / "out.pdf").string()), std::runtime_error);
}
