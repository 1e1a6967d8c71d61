// Redaction passes against MuPDF's own redaction through an annotation (redact_rect): the
// same pixels, with forms away from the rectangles left as they are.
#include "pdf/content.h"
#include "pdf/document.h"
#include "pdf/redaction.h"
#include "support/files.h"
#include "support/page_text.h"
#include "support/pdf_builder.h"
#include "support/pdf_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testing_support::render_page;

using testing_support::TempDir;


// The object numbers of the forms in the page's resources.
std::vector<int> form_numbers(const pdf::Page& page) {
    fz_context* ctx = page.ctx();
    std::vector<int> out;
    pdf_obj* xobjects = pdf_dict_get(ctx, pdf_page_resources(ctx, page.pdf()), PDF_NAME(XObject));
    for (int i = 0; i < pdf_dict_len(ctx, xobjects); ++i) {
        pdf_obj* x = pdf_dict_get_val(ctx, xobjects, i);
        if (pdf_dict_get(ctx, x, PDF_NAME(Subtype)) == PDF_NAME(Form)) out.push_back(pdf_to_num(ctx, x));
    }
    return out;
}

int annotation_count(const pdf::Page& page) {
    fz_context* ctx = page.ctx();
    return pdf_array_len(ctx, pdf_dict_get(ctx, page.pdf()->obj, PDF_NAME(Annots)));
}

// A letter page (612 x 792) with text of its own at the top, a form /X0 drawn at y 600 and a
// form /Fm1 at y 200, each showing two lines of text; with a redaction annotation of its own over
// the text at y 100 when asked.
std::string page_with_forms(bool redaction_annotation) {
    testing_support::PdfExtras extras;
    const int x0 = testing_support::first_extra_object(1);
    auto form = [](const std::string& text) {
        return testing_support::pdf_stream(testing_support::text_at(10, 30, text, 12) +
                                               testing_support::text_at(10, 8, "Also " + text, 12),
                                           "/Type /XObject /Subtype /Form /BBox [0 0 300 50] "
                                           "/Resources << /Font << /F1 3 0 R >> >>");
    };
    extras.objects.push_back(form("Under the block"));
    extras.objects.push_back(form("Far away text"));
    extras.objects.push_back("<< /Type /Annot /Subtype /Redact /Rect [60 90 400 115] >>");
    // /X0 is drawn first: a copy of it named anew must not take the name /Fm1 from the form
    // that stays as it is.
    const std::string content = "q 1 0 0 1 72 600 cm /X0 Do Q q 1 0 0 1 72 200 cm /Fm1 Do Q " +
                                testing_support::text_at(72, 740, "Text of the page") +
                                testing_support::text_at(72, 100, "Marked for redaction");
    std::string bytes = testing_support::make_pdf({testing_support::PdfPage{content}}, extras);
    const std::string xobjects = "/XObject << ";
    bytes.insert(bytes.find(xobjects) + xobjects.size(),
                 "/X0 " + std::to_string(x0) + " 0 R /Fm1 " + std::to_string(x0 + 1) + " 0 R ");
    if (redaction_annotation) bytes.insert(bytes.find("/Rotate"), "/Annots [" + std::to_string(x0 + 2) + " 0 R] ");
    return bytes;
}

TEST(AreaRedaction, RendersAsMuPDFsRedactionAndLeavesFarFormsAlone) {
    struct Case {
        const char* name;
        bool redaction_annotation;
        std::vector<fz_rect> rects;  // page coordinates, top left
        int kept_forms;              // forms left as they were
    };
    const fz_rect near_form{60, 150, 400, 168};  // over "Under the block" in /X0, not the line below
    const fz_rect top{60, 40, 400, 60};          // over "Text of the page"
    const std::vector<Case> cases = {
        {"a rectangle in a form", false, {near_form}, 1},
        {"rectangles on the page only", false, {top}, 2},
        {"rectangles in both", false, {top, near_form}, 1},
        {"the page's own redaction annotation goes with them", true, {top}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testing_support::write_file(dir / "forms.pdf", page_with_forms(c.redaction_annotation));
        auto ref = pdf::Document::open((dir / "forms.pdf").string());
        auto ref_page = ref.load_page(0);
        for (const fz_rect& r : c.rects) pdf::redact_rect(ref_page, r);

        auto doc = pdf::Document::open((dir / "forms.pdf").string());
        auto page = doc.load_page(0);
        const std::vector<int> before = form_numbers(page);
        pdf::redact_rects(page, c.rects);
        for (const fz_rect& r : c.rects) pdf::paint_white(page, r);

        EXPECT_EQ(render_page(page), render_page(ref_page));
        int kept = 0;
        for (int num : form_numbers(page)) kept += std::count(before.begin(), before.end(), num) > 0;
        EXPECT_EQ(kept, c.kept_forms);
        EXPECT_EQ(annotation_count(page), 0);

        doc.save((dir / "out.pdf").string());
        testing_support::expect_sound_pdf(dir / "out.pdf");
        const std::string text = testing_support::page_text(dir / "out.pdf", 0);
        EXPECT_NE(text.find("Far away text"), std::string::npos) << text;
        EXPECT_EQ(text.find("Marked for redaction") == std::string::npos, c.redaction_annotation) << text;
    }
}

TEST(AreaRedaction, AContentStreamSharedByPagesChangesOnlyThePageRedacted) {
    TempDir dir;
    // Saved with garbage collection, the two pages' equal contents become one stream.
    const std::vector<testing_support::TextSpot> spots = {{72, 100, "First line of text", 12},
                                                          {72, 200, "Second line of text", 12}};
    testing_support::write_text_pdf(dir / "shared.pdf", {spots, spots}, 595, 842);
    auto doc = pdf::Document::open((dir / "shared.pdf").string());
    fz_context* ctx = doc.ctx();
    ASSERT_EQ(pdf_to_num(ctx, pdf_page_contents(ctx, doc.load_page(0).pdf())),
              pdf_to_num(ctx, pdf_page_contents(ctx, doc.load_page(1).pdf())));

    pdf::redact_rects(doc.load_page(0), {fz_rect{60, 80, 400, 105}});
    doc.save((dir / "out.pdf").string());
    EXPECT_EQ(testing_support::page_text(dir / "out.pdf", 0), "Second line of text");
    EXPECT_EQ(testing_support::page_text(dir / "out.pdf", 1), "First line of textSecond line of text");
}

}  // namespace
