#include "need/tranpdf/duplicates.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A font as a chain of three levels: the font program, its descriptor, the font.
QPDFObjectHandle font(QPDF& pdf, const std::string& program) {
    auto file = pdf.newStream(program);
    auto descriptor = QPDFObjectHandle::newDictionary();
    descriptor.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
    descriptor.replaceKey("/FontFile2", file);
    auto font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    font.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
    return pdf.makeIndirectObject(font);
}

// A page that draws the same text with the font.
QPDFObjectHandle page_with(QPDF& pdf, QPDFObjectHandle font) {
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, 100, 100}));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream("BT /F1 12 Tf (x) Tj ET"));
    pdf.addPage(pdf.makeIndirectObject(page), false);
    return pdf.getAllPages().back();
}

QPDFObjGen font_of(QPDFObjectHandle page) { return page.getKey("/Resources").getKey("/Font").getKey("/F1").getObjGen(); }

TEST(MergeDuplicates, SharedChainsBecomeOneWhilePagesAndDifferentDataStay) {
    QPDF pdf;
    pdf.emptyPDF();
    // Pages 1 and 2 are equal in every respect, their fonts too (three levels deep); page 3's
    // font program differs in its data alone.
    auto p1 = page_with(pdf, font(pdf, "program A"));
    auto p2 = page_with(pdf, font(pdf, "program A"));
    auto p3 = page_with(pdf, font(pdf, "program B"));

    EXPECT_GT(need::tranpdf::merge_duplicates(pdf), 0);

    EXPECT_EQ(font_of(p1), font_of(p2));
    EXPECT_NE(font_of(p1), font_of(p3));
    EXPECT_EQ(p1.getKey("/Contents").getObjGen(), p2.getKey("/Contents").getObjGen());
    // Every page stays a page of its own.
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[0].getObjectHandle().getObjGen(), pages[1].getObjectHandle().getObjGen());
    // Written out, the file holds two descriptors: A's once, and B's.
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setCompressStreams(false);
    writer.write();
    const std::unique_ptr<Buffer> written(writer.getBuffer());  // ours to free
    const std::string bytes(reinterpret_cast<const char*>(written->getBuffer()), written->getSize());
    size_t descriptors = 0;
    for (size_t pos = 0; (pos = bytes.find("/FontDescriptor /Type", pos)) != std::string::npos; ++pos) ++descriptors;
    EXPECT_EQ(descriptors, 0u);
    for (size_t pos = 0; (pos = bytes.find("/Type /FontDescriptor", pos)) != std::string::npos; ++pos) ++descriptors;
    EXPECT_EQ(descriptors, 2u);
}

}  // namespace
