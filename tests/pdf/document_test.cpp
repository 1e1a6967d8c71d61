#include "pdf/document.h"
#include "pdf/embedded_font.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>

using testing_support::fixture;
using testing_support::hostile;

namespace {

// A path as the program holds it: UTF-8, in the system's own form (on Windows a drive letter
// and backslashes).
std::string utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return {s.begin(), s.end()};
}

}  // namespace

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

// Each page's content stream of a saved file: its bytes as stored, and decoded.
struct Contents {
    std::vector<std::string> raw, decoded;
};
Contents contents_of(const std::filesystem::path& path) {
    auto doc = pdf::Document::open(path.string());
    fz_context* ctx = doc.ctx();
    Contents out;
    for (int n = 0; n < doc.page_count(); ++n) {
        pdf_obj* contents = pdf_page_contents(ctx, doc.load_page(n).pdf());
        EXPECT_TRUE(pdf_dict_get(ctx, contents, PDF_NAME(Filter)) == PDF_NAME(FlateDecode)) << "page " << n + 1;
        for (bool raw : {true, false}) {
            fz_buffer* buf = raw ? pdf_load_raw_stream(ctx, contents) : pdf_load_stream(ctx, contents);
            (raw ? out.raw : out.decoded).emplace_back(reinterpret_cast<const char*>(buf->data), buf->len);
            fz_drop_buffer(ctx, buf);
        }
    }
    return out;
}

TEST(Document, PageContentsAreCompressedAtTheLevelAsked) {
    testing_support::TempDir dir;
    const auto paper = fixture("arxiv-0807.3577.pdf");
    pdf::Document::open(paper.string()).save((dir / "default.pdf").string(), {.clean_resources = false});
    pdf::Document::open(paper.string())
        .save((dir / "level5.pdf").string(), {.clean_resources = false, .content_level = 5});

    const Contents plain = contents_of(dir / "default.pdf");
    const Contents five = contents_of(dir / "level5.pdf");
    EXPECT_TRUE(five.decoded == plain.decoded);
    ASSERT_EQ(five.raw.size(), five.decoded.size());
    for (size_t k = 0; k < five.raw.size(); ++k) {
        const std::string& d = five.decoded[k];
        uLongf size = compressBound(d.size());
        std::string packed(size, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(d.data()), d.size(), 5);
        packed.resize(size);
        EXPECT_TRUE(five.raw[k] == packed) << "page " << k + 1;
    }
}

TEST(Document, FilesUnderChineseNamesWithBlanksAreReadAndWritten) {
    // MuPDF reads and writes the PDF and reads the font, qpdf reads and writes the PDF: each opens
    // files its own way, all from UTF-8 paths.
    testing_support::TempDir dir;
    const auto folder = dir.path() / std::filesystem::path(u8"论文 集");
    std::filesystem::create_directory(folder);
    const auto paper = folder / std::filesystem::path(u8"第一篇 paper.pdf");
    const auto saved = folder / std::filesystem::path(u8"第一篇 paper（译）.pdf");
    const auto rewritten = folder / std::filesystem::path(u8"双语 对照.pdf");
    const auto font = folder / std::filesystem::path(u8"字体 font.ttf");
    std::filesystem::copy_file(fixture("two-pages.pdf"), paper);
    std::filesystem::copy_file(testing_support::kChineseFont, font);

    auto doc = pdf::Document::open(utf8(paper));
    EXPECT_EQ(doc.page_count(), 2);
    doc.save(utf8(saved));
    EXPECT_GT(pdf::EmbeddedFont(*doc.context(), utf8(font)).glyph_id(U'译'), 0);

    QPDF qpdf;
    qpdf.processFile(utf8(saved).c_str());
    EXPECT_EQ(qpdf.getAllPages().size(), 2u);
    QPDFWriter writer(qpdf, utf8(rewritten).c_str());
    writer.write();
    EXPECT_EQ(pdf::Document::open(utf8(rewritten)).page_count(), 2);
}
