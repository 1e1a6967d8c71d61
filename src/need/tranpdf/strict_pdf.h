// PDFs read and written by the page library (qpdf) in strict mode: the reader recovers from
// nothing and every warning it gives is a failure, so a document it does not fully accept is
// rejected instead of being copied half right.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace need::tranpdf {

// The strict reader rejected a document, or a strict write failed.
struct StrictPdfError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A page's media box in its own coordinates, corners ordered (llx <= urx, lly <= ury).
struct MediaBox {
    double llx = 0, lly = 0, urx = 0, ury = 0;
    double width() const { return urx - llx; }
    double height() const { return ury - lly; }
};

class StrictPdf {
public:
    // Reads the file (UTF-8 path); throws StrictPdfError (or qpdf's QPDFExc) when it is rejected.
    explicit StrictPdf(const std::string& path);
    QPDF& qpdf() { return *qpdf_; }
    // Every page in order, each holding its inherited attributes (resources, boxes) itself.
    std::vector<QPDFPageObjectHelper> pages();
    // Throws StrictPdfError when the reader has warned about anything since it opened the file.
    void check() const;
    // Forgets warnings given so far: for best-effort work whose problems must not fail the copy.
    void discard_warnings() { qpdf_->getWarnings(); }

private:
    std::string path_;
    std::string bytes_;  // the whole file: reading from memory spares a system call per object
    std::unique_ptr<QPDF> qpdf_;
};

// An empty document to build pages in.
std::unique_ptr<QPDF> new_pdf();
// The page's media box; throws StrictPdfError when it is not four numbers or encloses no area.
MediaBox media_box(QPDFPageObjectHelper& page);
// How write_pdf finishes the file.
enum class Finish {
    as_written,   // the page library's output as it stands
    deduplicated  // identical objects and streams (fonts and images that two sources share)
                  // stored once
};
// Writes out to dst (UTF-8 path) through a temporary file beside it, which replaces dst only
// when everything has been written and neither out nor any source has warned; otherwise throws
// and leaves dst as it was.
void write_pdf(QPDF& out, const std::string& dst, std::initializer_list<const StrictPdf*> sources,
               Finish finish = Finish::as_written);

}  // namespace need::tranpdf
