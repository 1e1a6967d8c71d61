// Characters of simple fonts as the layout analysis reads them: their text from the ToUnicode
// map, the encoding or the font program's own encoding, and their widths from the font
// dictionary or the core font metrics.
#include "layout/chars.h"

#include "support/files.h"
#include "support/pdf_builder.h"
#include "support/pdf_probe.h"

#include <gtest/gtest.h>

namespace {

using testing_support::PdfExtras;

// The characters that "(AB) Tj" at size 10 shows with the font /F1 given by `extras`.
std::vector<layout::Char> chars_of(const PdfExtras& extras, const std::string& show = "(AB) Tj") {
    testing_support::TempDir dir;
    std::string content = "BT /F1 10 Tf 100 700 Td " + show + " ET";
    testing_support::write_file(dir / "f.pdf", testing_support::make_pdf({{content}}, extras));
    auto doc = pdf::Document::open((dir / "f.pdf").string());
    layout::FontCache fonts(doc);
    return layout::read_chars(doc.load_page(0), fonts).chars;
}

std::string texts(const std::vector<layout::Char>& chars) {
    std::string out;
    for (const auto& c : chars) out += c.text + "|";
    return out;
}

// A font program whose clear-text part carries the given encoding.
std::string font_file(const std::string& encoding) {
    std::string clear = "%!PS-AdobeFont-1.0: Custom\n/FontName /Custom def\n" + encoding + "currentdict end\n";
    return testing_support::pdf_stream(clear, "/Length1 " + std::to_string(clear.size()) + " /Length2 0 /Length3 0");
}

TEST(CharText, Table) {
    const int extra = testing_support::first_extra_object(1);
    const std::string descriptor_ref = std::to_string(extra) + " 0 R";
    const std::string file_ref = std::to_string(extra + 1) + " 0 R";
    const std::string descriptor =
        "<< /Type /FontDescriptor /FontName /Custom /Flags 32 /Descent -200 /FontFile " + file_ref + " >>";
    const std::string widths = " /FirstChar 65 /LastChar 66 /Widths [500 600]";
    struct Case {
        const char* what;
        PdfExtras extras;
        std::string expected;
    };
    const Case cases[] = {
        {"the program's own encoding, names it does not know left out",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FontDescriptor " + descriptor_ref + widths + " >>",
          {descriptor, font_file("/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                                 "dup 65 /B put\ndup 66 /greatermuch put\nreadonly def\n")}},
         "B|(cid:66)|"},
        {"a program on the standard encoding by name gives no text at all",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FontDescriptor " + descriptor_ref + widths + " >>",
          {descriptor, font_file("/Encoding StandardEncoding def\n")}},
         "(cid:65)|(cid:66)|"},
        {"differences over the base encoding; an unknown name keeps the base's text",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FontDescriptor " + descriptor_ref + widths +
              " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /greatermuch /Omega] >> >>",
          {descriptor, font_file("/Encoding StandardEncoding def\n")}},
         "A|\u2126|"},
        {"the ToUnicode map first, the encoding for what it leaves out",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FontDescriptor " + descriptor_ref + widths +
              " /Encoding /WinAnsiEncoding /ToUnicode " + std::to_string(extra + 2) + " 0 R >>",
          {descriptor, font_file(""),
           testing_support::pdf_stream(
               "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
               "1 begincodespacerange <00> <FF> endcodespacerange\n1 beginbfchar <41> <005A> endbfchar\n"
               "endcmap end end")}},
         "Z|B|"},
        {"a font name the page does not have: the standard encoding", {}, "A|B|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool missing = c.extras.objects.empty();
        auto chars = chars_of(c.extras, missing ? "/F9 10 Tf (AB) Tj" : "(AB) Tj");
        EXPECT_EQ(texts(chars), c.expected);
    }
}

TEST(CharText, WidthsAndDescent) {
    const int extra = testing_support::first_extra_object(1);
    // The font's own widths and descent.
    PdfExtras own{"<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FirstChar 65 /LastChar 66 /Widths [500 600]"
                  " /FontDescriptor " + std::to_string(extra) + " 0 R /Encoding /WinAnsiEncoding >>",
                  {"<< /Type /FontDescriptor /FontName /Custom /Flags 32 /Descent 250 >>"}};
    auto chars = chars_of(own);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_DOUBLE_EQ(chars[0].x0, 100);
    EXPECT_DOUBLE_EQ(chars[0].width(), 5);
    EXPECT_DOUBLE_EQ(chars[1].x0, 105);
    EXPECT_DOUBLE_EQ(chars[1].width(), 6);
    EXPECT_DOUBLE_EQ(chars[0].y0, 700 - 2.5);  // a positive descent counts as below the baseline
    EXPECT_DOUBLE_EQ(chars[0].height(), 10);

    // A core font name: the core metrics stand, whatever the file says.
    PdfExtras core{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66"
                   " /Widths [100 100] /Encoding /WinAnsiEncoding >>", {}};
    chars = chars_of(core);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_NEAR(chars[0].width(), 6.67, 1e-9);  // Helvetica A: 667
    EXPECT_NEAR(chars[1].width(), 6.67, 1e-9);  // Helvetica B: 667
    EXPECT_DOUBLE_EQ(chars[0].y0, 700 - 2.07);

    // Character and word spacing, and a position adjustment.
    chars = chars_of(own, "2 Tc 3 Tw [(A) -1000 (B)] TJ");
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_DOUBLE_EQ(chars[1].x0, 100 + 5 + 10 + 2);
}

}  // namespace
