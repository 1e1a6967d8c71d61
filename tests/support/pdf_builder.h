// Small PDFs made by tests: pages with the content streams the test writes, in PDF coordinates
// (origin bottom left). Every page has the font /F1 (Helvetica, WinAnsi) and the image /Im1
// (one grey pixel) in its resources.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct PdfPage {
    std::string content;
    double width = 612;
    double height = 792;
    int rotate = 0;
};

// What else goes into a made PDF: the font dictionary of /F1, and objects of the test's own,
// numbered from first_extra_object(number of pages) on.
struct PdfExtras {
    std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    std::vector<std::string> objects;
};

// The bytes of a PDF with these pages, cross-reference table included.
std::string make_pdf(const std::vector<PdfPage>& pages, const PdfExtras& extras = {});

// The object number of the first extra object of a PDF with that many pages.
int first_extra_object(std::size_t pages);

// A text line "BT /F1 size Tf x y Td (text) Tj ET" for a content stream (PDF coordinates).
std::string text_at(double x, double y, const std::string& text, double size = 10);

}  // namespace testing_support
