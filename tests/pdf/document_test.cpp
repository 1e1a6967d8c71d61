#include "pdf/document.h"
#include "support/files.h"

#include <gtest/gtest.h>

using testing_support::fixture;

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
