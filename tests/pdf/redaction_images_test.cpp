// Images a redaction leaves alone keep no reference from it: MuPDF 1.21 hands each one back
// with one reference too many, which made every such image outlive its document.
#include "pdf/document.h"
#include "pdf/redaction.h"
#include "support/files.h"
#include "support/pdf_builder.h"

#include <gtest/gtest.h>

namespace {

int refs(const fz_image* image) { return image->key_storable.storable.refs; }

TEST(RedactionImages, ImagesOutsideTheRectangleAreNotKept) {
    testing_support::TempDir dir;
    // The image drawn on the page, and once more through a form.
    testing_support::PdfExtras extras;
    const int form = testing_support::first_extra_object(1);
    extras.objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 " +
                             std::to_string(form + 1) + " 0 R >> >> /Length 8 >>\nstream\n/Im1 Do\nendstream");
    extras.objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 1 >>\nstream\n\x80\nendstream");
    // An inline image too, which the content filter owns differently.
    const std::string content = "q 100 0 0 100 300 500 cm /Im1 Do Q q 50 0 0 50 300 300 cm /Fm1 Do Q "
                                "q 20 0 0 20 100 400 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x40 EI Q " +
                                testing_support::text_at(72, 100, "Hello there") +
                                testing_support::text_at(72, 700, "Redacted text");
    std::string bytes = testing_support::make_pdf({testing_support::PdfPage{content}}, extras);
    // The form is named in the page's resources beside the image (the cross-reference table is
    // off by that much afterwards, which MuPDF repairs).
    const std::string xobjects = "/XObject << ";
    bytes.insert(bytes.find(xobjects) + xobjects.size(), "/Fm1 " + std::to_string(form) + " 0 R ");
    testing_support::write_file(dir / "images.pdf", bytes);

    // One rectangle at a time through MuPDF's redaction, and in the passes' own filter.
    for (bool passes : {false, true}) {
        SCOPED_TRACE(passes ? "redact_rects" : "redact_rect");
        auto doc = pdf::Document::open((dir / "images.pdf").string());
        auto page = doc.load_page(0);
        fz_context* ctx = doc.ctx();
        pdf_obj* resources = pdf_page_resources(ctx, page.pdf());
        fz_image* page_image = pdf_load_image(ctx, doc.pdf(), pdf_dict_getp(ctx, resources, "XObject/Im1"));
        fz_image* form_image = pdf_load_image(
            ctx, doc.pdf(), pdf_dict_getp(ctx, pdf_dict_getp(ctx, resources, "XObject/Fm1"), "Resources/XObject/Im1"));
        const int page_before = refs(page_image);
        const int form_before = refs(form_image);

        // Page coordinates, top left: the text at the top, far from both images.
        for (int i = 0; i < 3; ++i) {
            if (passes) {
                pdf::redact_rects(page, {fz_rect{70, 80, 200, 100}});
            } else {
                pdf::redact_rect(page, fz_rect{70, 80, 200, 100});
            }
        }

        EXPECT_EQ(refs(page_image), page_before);
        EXPECT_EQ(refs(form_image), form_before);
        fz_drop_image(ctx, page_image);
        fz_drop_image(ctx, form_image);
    }
}

}  // namespace
