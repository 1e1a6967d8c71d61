#include "pdf/document.h"
#include "support/files.h"

#include <gtest/gtest.h>

using testing_support::fixture;
using testing_support::hostile;

TEST(Document, OpensAPaperAndCountsItsPages) {
    auto doc = pdf::Document::open(fixture("tracemonkey-pldi-09.pdf").string());
    EXPECT_EQ(doc.page_count(), 14);
    auto page = doc.load_page(0);
    fz_rect r = page.bounds();
    EXPECT_NEAR(r.x1 - r.x0, 612, 0.01);
    EXPECT_NEAR(r.y1 - r.y0, 792, 0.01);
}

TEST(Document, FailuresBecomeErrors) {
    EXPECT_THROW(pdf::Document::open(fixture("encrypted-aes-256.pdf").string()), pdf::Error);
    EXPECT_THROW(pdf::Document::open("/nonexistent/file.pdf"), pdf::Error);
    auto doc = pdf::Document::open(fixture("jo.pdf").string());
    EXPECT_THROW(doc.load_page(5), pdf::Error);
}

TEST(Document, PagesAreCountedFromThePageTreeNotItsCount) {
    // One real page under a /Count of 2^31 - 1 or a million: the pages that exist count.
    for (const char* name : {"page-count-intmax.pdf", "page-count-1e6.pdf"}) {
        SCOPED_TRACE(name);
        auto doc = pdf::Document::open(hostile(name).string());
        EXPECT_EQ(doc.page_count(), 1);
        EXPECT_NO_THROW(doc.load_page(0));
    }
}

TEST(Document, APageTreeThatLoopsIsCountedOnce) {
    // Kids that lead back to the root: two pages, though the root claims five.
    const std::string pdf =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 2 0 R] /Count 5 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n"
        "4 0 obj << /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R] /Count 3 >> endobj\n"
        "5 0 obj << /Type /Page /Parent 4 0 R /MediaBox [0 0 200 100] >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    testing_support::TempDir dir;
    testing_support::write_file(dir / "loop.pdf", pdf);
    auto doc = pdf::Document::open((dir / "loop.pdf").string());
    ASSERT_EQ(doc.page_count(), 2);
    EXPECT_NEAR(doc.load_page(1).bounds().x1, 200, 0.01);
}
