#include "support/pdf_probe.h"

#include "text/utf8.h"

#include "pdf/document.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdio>
#include <map>
#include <sstream>

namespace testing_support {

std::string build_pdf(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string pdf_stream(const std::string& data, const std::string& extra) {
    return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

std::string pages_pdf(const std::vector<TestPage>& pages) {
    // 1 catalog, 2 page tree, 3 font, then a page and its content for each page.
    std::vector<std::string> objects(3);
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto& p = pages[i];
        const size_t page_obj = 4 + 2 * i;
        kids += std::to_string(page_obj) + " 0 R ";
        std::ostringstream box, content;
        box << "[" << p.media_box[0] << " " << p.media_box[1] << " " << p.media_box[2] << " " << p.media_box[3] << "]";
        content << "BT /F1 12 Tf " << p.x << " " << p.y << " Td (" << p.text << ") Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + box.str() + " /Contents " +
                          std::to_string(page_obj + 1) + " 0 R " + p.extra + " >>");
        objects.push_back(pdf_stream(content.str()));
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                 " /Resources << /Font << /F1 3 0 R >> >> >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    return build_pdf(objects);
}

std::string numbered_pdf(int n) {
    std::vector<TestPage> pages;
    for (int k = 1; k <= n; ++k) pages.push_back({{0, 0, 612, 792}, "Page " + std::to_string(k), 72, 700, ""});
    return pages_pdf(pages);
}

namespace {

// The page's matrix from its PDF coordinates to MuPDF's (top left, y down).
fz_matrix page_matrix(const pdf::Page& page) {
    fz_matrix ctm = fz_identity;
    pdf_page* p = page.pdf();
    fz_context* ctx = page.ctx();
    pdf::guarded(ctx, [&] { pdf_page_transform(ctx, p, nullptr, &ctm); });
    return ctm;
}

}  // namespace

std::vector<Glyph> glyphs(const std::filesystem::path& pdf, int page_index) {
    auto doc = pdf::Document::open(pdf.string());
    auto page = doc.load_page(page_index);
    const fz_matrix to_pdf = fz_invert_matrix(page_matrix(page));
    fz_context* ctx = page.ctx();
    fz_page* fp = page.page();
    fz_stext_page* text = nullptr;
    pdf::guarded(ctx, [&] { text = fz_new_stext_page_from_page(ctx, fp, nullptr); });
    std::vector<Glyph> out;
    for (fz_stext_block* b = text->first_block; b; b = b->next) {
        if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line* l = b->u.t.first_line; l; l = l->next)
            for (fz_stext_char* ch = l->first_char; ch; ch = ch->next) {
                const fz_point o = fz_transform_point(ch->origin, to_pdf);
                out.push_back({ch->c, o.x, o.y});
            }
    }
    fz_drop_stext_page(ctx, text);
    return out;
}

std::string page_text(const std::filesystem::path& pdf, int page) {
    std::u32string s;
    for (const auto& g : glyphs(pdf, page)) s += static_cast<char32_t>(g.c);
    return text::to_utf8(s);
}

int gray_at(const std::filesystem::path& pdf, int page_index, double x, double y) {
    auto doc = pdf::Document::open(pdf.string());
    auto page = doc.load_page(page_index);
    const fz_point at = fz_transform_point(fz_make_point(static_cast<float>(x), static_cast<float>(y)), page_matrix(page));
    fz_context* ctx = page.ctx();
    fz_page* fp = page.page();
    fz_pixmap* pix = nullptr;
    pdf::guarded(ctx, [&] { pix = fz_new_pixmap_from_page(ctx, fp, fz_identity, fz_device_gray(ctx), 0); });
    const int px = static_cast<int>(at.x) - pix->x;
    const int py = static_cast<int>(at.y) - pix->y;
    int value = -1;
    if (px >= 0 && py >= 0 && px < pix->w && py < pix->h) value = pix->samples[py * pix->stride + px * pix->n];
    fz_drop_pixmap(ctx, pix);
    return value;
}

std::vector<PageDict> page_dicts(const std::filesystem::path& pdf) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processFile(pdf.string().c_str());
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    std::map<QPDFObjGen, int> index;
    for (size_t i = 0; i < pages.size(); ++i) index[pages[i].getObjectHandle().getObjGen()] = static_cast<int>(i);
    auto rect = [](QPDFObjectHandle a) {
        std::array<double, 4> r{};
        if (a.isRectangle()) {
            auto v = a.getArrayAsRectangle();
            r = {v.llx, v.lly, v.urx, v.ury};
        }
        return r;
    };
    std::vector<PageDict> out;
    for (auto& page : pages) {
        auto dict = page.getObjectHandle();
        PageDict d;
        d.media_box = rect(dict.getKey("/MediaBox"));
        d.has_rotate = dict.hasKey("/Rotate");
        d.has_crop_box = dict.hasKey("/CropBox");
        auto annots = dict.getKey("/Annots");
        if (annots.isArray())
            for (auto& a : annots.aitems()) {
                if (!a.getKey("/Subtype").isNameAndEquals("/Link")) continue;
                Link link;
                link.rect = rect(a.getKey("/Rect"));
                auto dest = a.getKey("/Dest");
                auto action = a.getKey("/A");
                if (dest.isNull() && action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
                    dest = action.getKey("/D");
                link.go_to = !dest.isNull();
                if (dest.isArray() && dest.getArrayNItems() > 0) {
                    auto target = dest.getArrayItem(0);
                    if (target.isIndirect() && index.count(target.getObjGen())) link.target = index[target.getObjGen()];
                    if (dest.getArrayNItems() > 2 && dest.getArrayItem(1).isNameAndEquals("/XYZ") &&
                        dest.getArrayItem(2).isNumber())
                        link.dest_x = dest.getArrayItem(2).getNumericValue();
                }
                d.links.push_back(link);
            }
        out.push_back(d);
    }
    return out;
}

std::vector<unsigned char> render_page(const pdf::Page& page) {
    fz_context* ctx = page.ctx();
    fz_pixmap* pix = nullptr;
    pdf::guarded(ctx, [&] { pix = fz_new_pixmap_from_page(ctx, page.page(), fz_scale(2, 2), fz_device_rgb(ctx), 0); });
    std::vector<unsigned char> out(pix->samples, pix->samples + static_cast<size_t>(pix->h) * pix->stride);
    fz_drop_pixmap(ctx, pix);
    return out;
}

int qpdf_check(const std::filesystem::path& pdf) {
    // qpdf's own program is this job run from its arguments; its report is not wanted.
    std::ostringstream report;
    auto log = QPDFLogger::create();
    log->setOutputStreams(&report, &report);
    const std::string file = pdf.string();
    const char* argv[] = {"qpdf", "--check", file.c_str(), nullptr};
    try {
        QPDFJob job;
        job.setLogger(log);
        job.initializeFromArgv(argv);
        job.run();
        return job.getExitCode();
    } catch (const std::exception&) {
        return QPDFJob::EXIT_ERROR;
    }
}

void expect_sound_pdf(const std::filesystem::path& pdf) {
    EXPECT_EQ(qpdf_check(pdf), 0) << pdf;
    try {
        auto doc = pdf::Document::open(pdf.string());
        for (int i = 0; i < doc.page_count(); ++i) doc.load_page(i).bounds();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "MuPDF cannot read " << pdf << ": " << e.what();
    }
}

}  // namespace testing_support
