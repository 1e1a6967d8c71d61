#include "support/pdf_builder.h"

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
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length 1 >>\nstream\n\x7f\nendstream");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PdfPage& p = pages[i];
        char box[128];
        std::snprintf(box, sizeof box, "[0 0 %g %g]", p.width, p.height);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) +
                          " /Rotate " + std::to_string(p.rotate) +
                          " /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >>"
                          " /Contents " + std::to_string(first_page + 2 * i + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" +
                          p.content + "\nendstream");
    }
    objects.insert(objects.end(), extras.objects.begin(), extras.objects.end());
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string text_at(double x, double y, const std::string& text, double size) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "BT /F1 %g Tf %g %g Td (", size, x, y);
    return buf + text + ") Tj ET\n";
}

}  // namespace testing_support
