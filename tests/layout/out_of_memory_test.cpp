// A page whose analysis runs out of memory fails alone: the other pages of the document are
// analysed. Memory runs out here through this binary's operator new, which refuses large
// requests while a limit is set.
#include "layout/layout.h"
#include "support/files.h"
#include "support/pdf_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<std::size_t> g_largest_allocation{0};  // 0: no limit

// Sets the limit for the lifetime of the guard.
struct AllocationLimit {
    explicit AllocationLimit(std::size_t bytes) { g_largest_allocation = bytes; }
    ~AllocationLimit() { g_largest_allocation = 0; }
};

}  // namespace

void* operator new(std::size_t size) {
    const std::size_t limit = g_largest_allocation.load(std::memory_order_relaxed);
    if (limit != 0 && size > limit) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The replacement pair is malloc and free, which GCC takes for a mismatch with new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

TEST(OutOfMemory, APageThatRunsOutFailsAlone) {
    // Page 1: 500 words far apart, 500 boxes, whose ordering asks for megabytes at once.
    std::string crowded;
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 25; ++col) crowded += testing_support::text_at(20 + col * 23, 760 - row * 38, "ab");
    const std::string plain = testing_support::text_at(72, 700, "A short line");
    testing_support::TempDir dir;
    testing_support::write_file(dir / "two.pdf", testing_support::make_pdf({{crowded}, {plain}}));

    std::vector<layout::LayoutPage> pages;
    {
        const AllocationLimit limit(2 << 20);
        pages = layout::analyse((dir / "two.pdf").string());
    }
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].failed());
    EXPECT_EQ(pages[0].error, "out of memory");
    EXPECT_TRUE(pages[0].containers.empty());
    ASSERT_FALSE(pages[1].failed()) << pages[1].error;
    ASSERT_EQ(pages[1].containers.size(), 1u);
    EXPECT_EQ(pages[1].containers[0].text, "A short line\n");

    // Without the limit the same page is analysed.
    EXPECT_EQ(layout::analyse((dir / "two.pdf").string())[0].containers.size(), 500u);
}

}  // namespace
