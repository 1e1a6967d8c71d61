#include "need/tranpdf/strict_pdf.h"

#include "need/tranpdf/duplicates.h"
#include "platform/files.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace need::tranpdf {
namespace {

void configure(QPDF& pdf) {
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
}

void throw_on_warnings(QPDF& pdf, const std::string& what) {
    if (pdf.anyWarnings()) throw StrictPdfError(what + ": the strict reader gave a warning");
}

}  // namespace

StrictPdf::StrictPdf(const std::string& path) : path_(path), qpdf_(std::make_unique<QPDF>()) {
    std::ifstream in(platform::fs_path(path), std::ios::binary);
    if (!in) throw StrictPdfError("cannot open " + path);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw StrictPdfError("cannot read " + path);
    configure(*qpdf_);
    qpdf_->processMemoryFile(path.c_str(), bytes_.data(), bytes_.size());
    check();
}

std::vector<QPDFPageObjectHelper> StrictPdf::pages() {
    QPDFPageDocumentHelper helper(*qpdf_);
    helper.pushInheritedAttributesToPage();
    auto result = helper.getAllPages();
    check();
    return result;
}

void StrictPdf::check() const { throw_on_warnings(*qpdf_, path_); }

std::unique_ptr<QPDF> new_pdf() {
    auto pdf = std::make_unique<QPDF>();
    configure(*pdf);
    pdf->emptyPDF();
    return pdf;
}

MediaBox media_box(QPDFPageObjectHelper& page) {
    auto box = page.getMediaBox();
    if (!box.isRectangle()) throw StrictPdfError("a page has no valid media box");
    const auto r = box.getArrayAsRectangle();
    MediaBox m{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
    if (m.width() <= 0 || m.height() <= 0) throw StrictPdfError("a page's media box encloses no area");
    return m;
}

void write_pdf(QPDF& out, const std::string& dst, std::initializer_list<const StrictPdf*> sources, Finish finish) {
    // Shared objects are merged in memory, all levels at once: rewriting the file until it
    // stopped shrinking took the PDF engine a pass per level. The page library writes only what
    // is still referenced, and compresses.
    if (finish == Finish::deduplicated) merge_duplicates(out);
    platform::PendingFile file(dst);
    {
        QPDFWriter writer(out, file.temp_path().c_str());
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
    }
    // Stream data of the sources is read only now, so their warnings count too.
    throw_on_warnings(out, dst);
    for (const auto* source : sources) source->check();
    file.commit();
}

}  // namespace need::tranpdf
