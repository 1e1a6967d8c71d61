#include "need/tranpdf/working_copy.h"

#include "need/tranpdf/generated_name.h"
#include "need/tranpdf/links.h"
#include "need/tranpdf/paths.h"
#include "need/tranpdf/progress.h"
#include "need/tranpdf/strict_pdf.h"
#include "pdf/document.h"
#include "platform/files.h"
#include "platform/interrupt.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace need::tranpdf {
namespace {

// The keys a working-copy page takes from its source page; boxes and rotation are its own, and
// its place in the page tree comes with adding it.
bool kept_page_key(const std::string& key) { return key == "/Type" || key == "/Contents" || key == "/Resources"; }

// A copied annotation array without the links whose page was left out of the copy.
QPDFObjectHandle without_lost_links(QPDFObjectHandle annots) {
    std::vector<QPDFObjectHandle> kept;
    for (auto& annot : annots.aitems()) {
        auto dest = link_destination(annot);
        if (dest.isArray() && dest.getArrayNItems() > 0 && dest.getArrayItem(0).isNull()) continue;
        kept.push_back(annot);
    }
    return QPDFObjectHandle::newArray(kept);
}

// One attempt of copy_pdf on the document at src; throws on any failure.
void copy_pages(platform::Console& console, const std::string& src, const std::string& dst_fn, int offset,
                int start_page, int end_page) {
    StrictPdf in(src);
    auto pages = in.pages();
    try {
        make_link_destinations_explicit(in.qpdf(), pages);
    } catch (const std::exception&) {
        // Links are a nicety: a damaged name tree must not cost the working copy.
    }
    in.discard_warnings();

    auto out = new_pdf();
    const bool ranged = start_page > 0 && end_page > 0 && start_page <= end_page;
    const long long total = static_cast<long long>(pages.size());
    // Annotations are copied once every page is there, so that links between pages find theirs.
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> page_annots;
    for (long long i = 0; i < total; ++i) {
        platform::check_interrupt();
        print_progress(console, "正在生成用于翻译的临时备份文件:", i + 1, total);
        if (ranged && (i + 1 < start_page || i + 1 > end_page)) continue;
        auto& page = pages[static_cast<size_t>(i)];
        const MediaBox box = media_box(page);
        auto dict = page.getObjectHandle();
        auto annots = dict.getKey("/Annots");
        for (const auto& key : dict.getKeys())
            if (!kept_page_key(key)) dict.removeKey(key);
        dict.replaceKey("/MediaBox",
                        QPDFObjectHandle::newFromRectangle({0, 0, box.width() + offset, box.height()}));
        out->addPage(dict, false);
        page_annots.emplace_back(out->getAllPages().back(), annots);
    }
    for (auto& [page, annots] : page_annots) {
        if (!annots.isArray()) continue;
        if (!annots.isIndirect()) annots = in.qpdf().makeIndirectObject(annots);
        page.replaceKey("/Annots", without_lost_links(out->copyForeignObject(annots)));
    }
    write_pdf(*out, dst_fn, {&in});
}

}  // namespace

bool pu_pdf(platform::Console& console, const std::string& pdfTransFn1, const std::string& dst_fn) {
    try {
        auto doc = pdf::Document::open(pdfTransFn1);
        platform::PendingFile file(dst_fn);
        doc.save(file.temp_path());
        platform::check_interrupt();
        file.commit();
        return true;
    } catch (...) {
        console.write_line("输入文件有误，不是pdf文件或不存在该文件。");
        return false;
    }
}

void copy_pdf(platform::Console& console, const std::string& pdfTransFn1, const std::string& dst_fn, int offset,
              int start_page, int end_page) {
    try {
        copy_pages(console, pdfTransFn1, dst_fn, offset, start_page, end_page);
        return;
    } catch (...) {
        // The page library did not accept the input (or was interrupted): go on with a copy
        // that the PDF engine writes anew, which repairs what it can.
    }
    std::string repair;
    try {
        const auto [folder, name] = split_path(pdfTransFn1);
        repair = join_path(folder, "backup_backup_" + name);
        if (platform::path_exists(repair)) repair = join_path(folder, "backup_" + generated_name(folder, {"backup_"}));
        console.write_line(repair);
        pu_pdf(console, pdfTransFn1, repair);
        copy_pages(console, repair, dst_fn, offset, start_page, end_page);
    } catch (...) {
        console.write_line("无法生成备份文件，翻译失败");
        return;
    }
    try {
        if (platform::path_exists(repair)) std::filesystem::remove(platform::fs_path(repair));
    } catch (...) {
        console.write_line("删除临时文件失败,请手动删除");
    }
}

}  // namespace need::tranpdf
