#include "support/pdf_builder.h"

#include "support/pdf_probe.h"

#include <cstdio>

namespace testing_support {

int first_extra_object(std::size_t pages) { return 5 + 2 * static_cast<int>(pages); }

std::string make_pdf(const std::vector<PdfPage>& pages, const PdfExtras& extras) {
    std::vector<std::string> objects;  // object i + 1
    std::string kids;
    const int first_page = 5;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(first_page + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back(extras.font);
    objects.push_back(pdf_stream("\x7f", "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                         "/ColorSpace /DeviceGray /BitsPerComponent 8"));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PdfPage& p = pages[i];
        char box[128];
        std::snprintf(box, sizeof box, "[0 0 %g %g]", p.width, p.height);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) +
                          " /Rotate " + std::to_string(p.rotate) +
                          " /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >>"
                          " /Contents " + std::to_string(first_page + 2 * i + 1) + " 0 R >>");
        objects.push_back(pdf_stream(p.content));
    }
    objects.insert(objects.end(), extras.objects.begin(), extras.objects.end());
    return build_pdf(objects);
}

std::string text_at(double x, double y, const std::string& text, double size) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "BT /F1 %g Tf %g %g Td (", size, x, y);
    return buf + text + ") Tj ET\n";
}

}  // namespace testing_support
