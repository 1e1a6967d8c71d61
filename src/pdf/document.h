// RAII over MuPDF: a context per document, documents and pages that own their handles.
// Every MuPDF failure becomes a pdf::Error at this boundary.
#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdf {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs body (plain C calls only: no C++ exceptions, no objects with destructors) inside
// fz_try, and turns a MuPDF error into pdf::Error after the try has been left.
template <class Body>
void guarded(fz_context* ctx, Body&& body) {
    bool failed = false;
    fz_try(ctx) { body(); }
    fz_catch(ctx) { failed = true; }
    if (failed) throw Error(fz_caught_message(ctx));
}

// One MuPDF context with the document handlers registered and its console chatter silenced.
class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    fz_context* get() const { return ctx_; }
    // Keeps `owner` alive until the context is gone: for memory that MuPDF was handed without
    // a copy, which fonts and streams cached in the context may still point into.
    void keep(std::shared_ptr<const void> owner) { kept_.push_back(std::move(owner)); }

private:
    fz_context* ctx_;
    std::vector<std::shared_ptr<const void>> kept_;  // released after fz_drop_context
};

// Options of Document::save; the defaults are the program's: garbage 4, clean, deflate.
struct SaveOptions {
    int garbage = 4;
    bool clean = true;
    // With clean: whether the forms, patterns and Type 3 glyphs that pages draw are cleaned too,
    // besides the pages' own content. Left out, a form is stored as it stands, one read from the
    // file without being decompressed and compressed again.
    bool clean_resources = true;
    bool deflate = true;
    // With deflate: the zlib level (1 to 9) of the pages' content streams; -1, zlib's default
    // level, which every other stream takes.
    int content_level = -1;
};

class Page;

class Document {
public:
    // Opens the file; throws Error when MuPDF cannot, or when it needs a password.
    static Document open(const std::string& path);
    // A new empty PDF document.
    static Document create();

    // The number of pages: for a PDF, as many as its page tree both counts and holds.
    int page_count() const;
    Page load_page(int index) const;
    // Writes the document to path; throws Error on failure.
    void save(const std::string& path, const SaveOptions& options = {}) const;

    fz_context* ctx() const { return ctx_->get(); }
    fz_document* doc() const { return doc_.get(); }
    // The PDF document, or null when the file is not a PDF.
    pdf_document* pdf() const;
    const std::shared_ptr<Context>& context() const { return ctx_; }

private:
    struct DocDrop {
        std::shared_ptr<Context> ctx;
        void operator()(fz_document* d) const { fz_drop_document(ctx->get(), d); }
    };
    Document(std::shared_ptr<Context> ctx, fz_document* doc);

    std::shared_ptr<Context> ctx_;
    std::shared_ptr<fz_document> doc_;
    friend class Page;
};

class Page {
public:
    fz_context* ctx() const { return ctx_->get(); }
    fz_page* page() const { return page_.get(); }
    // The PDF page, or null when the document is not a PDF.
    pdf_page* pdf() const;
    // The page rectangle in page coordinates (origin top left, y down).
    fz_rect bounds() const;
    // The transform to hand fz_run_page so that the page reads as if it had no /Rotate: the
    // coordinates in which the program reads and changes pages.
    fz_matrix unrotated_transform() const;
    // The page rectangle in those coordinates.
    fz_rect unrotated_bounds() const;
    // Runs the page into the device in those coordinates and closes the device; throws Error
    // when MuPDF fails.
    void run(fz_device* dev) const;
    int number() const { return number_; }
    const Document& document() const { return doc_; }

private:
    friend class Document;
    struct PageDrop {
        std::shared_ptr<Context> ctx;
        void operator()(fz_page* p) const { fz_drop_page(ctx->get(), p); }
    };
    Page(Document doc, fz_page* page, int number);

    Document doc_;
    std::shared_ptr<Context> ctx_;
    std::shared_ptr<fz_page> page_;
    int number_;
};

}  // namespace pdf
