// Small PDFs made for one test, and what tests read back from PDFs: page boxes through qpdf,
// characters and pixels through MuPDF, and the checks every written PDF must pass.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace pdf {
class Page;
}

namespace testing_support {

// A PDF written by hand from its objects, numbered from 1 in order; object 1 is the catalog.
std::string build_pdf(const std::vector<std::string>& objects);
// The body of a stream object with the right /Length; extra goes into its dictionary.
std::string pdf_stream(const std::string& data, const std::string& extra = "");

// One page of a test PDF: its media box, a text in Helvetica 12 at (x, y), and more page keys.
struct TestPage {
    std::array<double, 4> media_box{0, 0, 612, 792};
    std::string text = "Hello";
    double x = 72;
    double y = 700;
    std::string extra;  // e.g. "/Rotate 90"
};
// A PDF of these pages; the font resource is inherited from the page tree.
std::string pages_pdf(const std::vector<TestPage>& pages);
// A PDF of n pages of 612 x 792 points, page k (from 1) showing the text "Page k".
std::string numbered_pdf(int n);

// A character as MuPDF reads it, its origin in the page's own PDF coordinates (y up).
struct Glyph {
    int c = 0;
    double x = 0;
    double y = 0;
};
std::vector<Glyph> glyphs(const std::filesystem::path& pdf, int page);
// The characters of a page in reading order, without line breaks, as UTF-8.
std::string page_text(const std::filesystem::path& pdf, int page);
// The gray level (0 black .. 255 white) of the rendered page at a point of its PDF coordinates.
int gray_at(const std::filesystem::path& pdf, int page, double x, double y);

// The page rendered at 144 dpi, RGB, its samples row by row.
std::vector<unsigned char> render_page(const pdf::Page& page);

// A link annotation as qpdf reads it.
struct Link {
    std::array<double, 4> rect{};
    bool go_to = false;   // goes to a place in the document (by name or explicitly)
    int target = -1;      // the page index of an explicit destination, else -1
    double dest_x = 0;    // the x of an explicit /XYZ destination
};

// What qpdf reads in a page's own dictionary.
struct PageDict {
    std::array<double, 4> media_box{};  // [0 0 0 0] when the page has none of its own
    bool has_rotate = false;
    bool has_crop_box = false;
    std::vector<Link> links;
};
std::vector<PageDict> page_dicts(const std::filesystem::path& pdf);

// The exit status `qpdf --check` gives the file (0: no errors or warnings, 2: errors, 3: warnings).
int qpdf_check(const std::filesystem::path& pdf);
// Expects the file to pass `qpdf --check` and MuPDF to open it and load each of its pages.
void expect_sound_pdf(const std::filesystem::path& pdf);

}  // namespace testing_support
