#include "need/tranpdf/bilingual.h"

#include "need/tranpdf/links.h"
#include "need/tranpdf/progress.h"
#include "need/tranpdf/strict_pdf.h"
#include "platform/interrupt.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFMatrix.hh>

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace need::tranpdf {
namespace {

// One of the two documents, read strictly, with its pages and where each page stands.
struct Source {
    explicit Source(const std::string& path) : pdf(path), pages(pdf.pages()), forms(pdf.qpdf()) {
        for (size_t i = 0; i < pages.size(); ++i) index[pages[i].getObjectHandle().getObjGen()] = i;
        try {
            make_link_destinations_explicit(pdf.qpdf(), pages);
        } catch (const std::exception&) {
            // Links are a nicety: a damaged name tree must not cost the document.
        }
        pdf.discard_warnings();
    }
    StrictPdf pdf;
    std::vector<QPDFPageObjectHelper> pages;
    QPDFAcroFormDocumentHelper forms;
    std::map<QPDFObjGen, size_t> index;
};

// The page as a form XObject of out, clipped to its media box and moved right by dx. A page with
// one content stream lends its bytes as they stand, sparing a decompression and a compression.
QPDFObjectHandle page_form(QPDF& out, QPDF& src, QPDFPageObjectHelper& page, const MediaBox& box, double dx) {
    auto contents = page.getObjectHandle().getKey("/Contents");
    QPDFObjectHandle form;
    if (contents.isStream()) {
        form = src.newStream();
        auto content_dict = contents.getDict();
        form.replaceStreamData(contents.getRawStreamData(), content_dict.getKey("/Filter"),
                               content_dict.getKey("/DecodeParms"));
        auto dict = form.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        for (const char* key : {"/Resources", "/Group"}) {
            auto value = page.getObjectHandle().getKey(key);
            if (!value.isNull()) dict.replaceKey(key, value);
        }
    } else {
        form = page.getFormXObjectForPage(false);
    }
    auto dict = form.getDict();
    dict.replaceKey("/BBox", QPDFObjectHandle::newFromRectangle({box.llx, box.lly, box.urx, box.ury}));
    dict.replaceKey("/Matrix", QPDFObjectHandle::newFromMatrix(QPDFMatrix(1, 0, 0, 1, dx, 0)));
    return out.copyForeignObject(form);
}

// Where the bilingual pages stand: their objects, and the x at which each shows the right page.
struct Placed {
    std::vector<QPDFObjectHandle> pages;
    std::vector<double> right_x;
};

// The links of the source's page i, moved with it to its side of bilingual page i, each going to
// the bilingual page of its target (on the same side); links to pages that the bilingual document
// lacks are left out.
std::vector<QPDFObjectHandle> moved_links(QPDFAcroFormDocumentHelper& out_forms, Source& src, size_t i,
                                          bool right_side, const Placed& placed) {
    const double dx = right_side ? placed.right_x[i] : 0;
    auto annots = src.pages[i].getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) return {};
    std::vector<QPDFObjectHandle> links;
    std::vector<long long> targets;  // bilingual page index, -1: not a page of the document, -2: lost
    for (auto& annot : annots.aitems()) {
        if (!is_link(annot)) continue;
        long long target = -1;
        auto dest = link_destination(annot);
        if (dest.isArray() && dest.getArrayNItems() > 0 && dest.getArrayItem(0).isIndirect()) {
            auto found = src.index.find(dest.getArrayItem(0).getObjGen());
            target = found != src.index.end() && found->second < placed.pages.size()
                         ? static_cast<long long>(found->second)
                         : -2;
        }
        if (target == -2) continue;
        links.push_back(annot);
        targets.push_back(target);
    }
    if (links.empty()) return {};
    std::vector<QPDFObjectHandle> copies, fields;
    std::set<QPDFObjGen> old_fields;
    out_forms.transformAnnotations(QPDFObjectHandle::newArray(links), copies, fields, old_fields,
                                   QPDFMatrix(1, 0, 0, 1, dx, 0), &src.pdf.qpdf(), &src.forms);
    if (copies.size() != links.size()) throw std::runtime_error("links were not copied one for one");
    for (size_t k = 0; k < copies.size(); ++k) {
        copies[k].replaceKey("/P", placed.pages[i]);
        if (targets[k] < 0) continue;
        const auto t = static_cast<size_t>(targets[k]);
        set_link_destination(copies[k], moved_destination(link_destination(copies[k]), placed.pages[t],
                                                          right_side ? placed.right_x[t] : 0));
    }
    return copies;
}

}  // namespace

void merge_pages(platform::Console& console, const std::string& pdfTransFn1, const std::string& pdfTransFn2,
                 const std::string& dst_fn) {
    Source left(pdfTransFn1);
    Source right(pdfTransFn2);
    auto out = new_pdf();
    Placed placed;
    const size_t total = left.pages.size();
    for (size_t i = 0; i < total; ++i) {
        platform::check_interrupt();
        print_progress(console, "正在生成中文和英文双栏合成文件:", static_cast<long long>(i) + 1,
                       static_cast<long long>(total));
        if (i >= right.pages.size()) throw std::runtime_error("the second document has fewer pages");
        const MediaBox lbox = media_box(left.pages[i]);
        const MediaBox rbox = media_box(right.pages[i]);
        const double width = lbox.width() + rbox.width();
        const double height = lbox.height() > rbox.height() ? lbox.height() : rbox.height();

        // The right page first, the left one on top of it.
        auto xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Fx0", page_form(*out, right.pdf.qpdf(), right.pages[i], rbox, lbox.width()));
        xobjects.replaceKey("/Fx1", page_form(*out, left.pdf.qpdf(), left.pages[i], lbox, 0));
        auto resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        auto page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, width, height}));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", out->newStream("q /Fx0 Do Q\nq /Fx1 Do Q\n"));
        out->addPage(out->makeIndirectObject(page), false);
        placed.pages.push_back(out->getAllPages().back());
        placed.right_x.push_back(lbox.width());
    }

    left.pdf.check();
    right.pdf.check();

    // Links last, once every page they may lead to is there. They are a nicety: a page whose
    // links cannot be copied goes without them.
    QPDFAcroFormDocumentHelper out_forms(*out);
    for (size_t i = 0; i < total; ++i) {
        std::vector<QPDFObjectHandle> annots;
        for (auto* side : {&left, &right}) {
            try {
                auto links = moved_links(out_forms, *side, i, side == &right, placed);
                annots.insert(annots.end(), links.begin(), links.end());
            } catch (const std::exception&) {
            }
        }
        if (!annots.empty()) placed.pages[i].replaceKey("/Annots", QPDFObjectHandle::newArray(annots));
    }
    left.pdf.discard_warnings();
    right.pdf.discard_warnings();
    // Both sides mostly share their fonts and images: they are stored once.
    write_pdf(*out, dst_fn, {&left.pdf, &right.pdf}, Finish::deduplicated);
}

}  // namespace need::tranpdf
