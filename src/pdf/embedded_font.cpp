#include "pdf/embedded_font.h"

#include "pdf/content.h"
#include "pdf/font_subset.h"
#include "pdf/to_unicode.h"
#include "platform/mapped_file.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <set>

namespace pdf {
namespace {

int width_of(fz_context* ctx, fz_font* font, int gid) {
    return static_cast<int>(std::lround(fz_advance_glyph(ctx, font, gid, 0) * 1000));
}

// Widths of exactly the written glyphs, runs of consecutive ids grouped: [g [w w ..] ...].
void put_widths(fz_context* ctx, pdf_document* doc, pdf_obj* cid_font, fz_font* font,
                const std::map<int, char32_t>& written) {
    pdf_obj* w = pdf_new_array(ctx, doc, 16);
    fz_try(ctx) {
        pdf_obj* run = nullptr;
        int next = -1;
        for (const auto& entry : written) {
            int gid = entry.first;
            if (gid != next) {
                pdf_array_push_int(ctx, w, gid);
                run = pdf_array_push_array(ctx, w, 4);
            }
            pdf_array_push_int(ctx, run, width_of(ctx, font, gid));
            next = gid + 1;
        }
        pdf_dict_put(ctx, cid_font, PDF_NAME(W), w);
    }
    fz_always(ctx) { pdf_drop_obj(ctx, w); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

struct ObjDrop {
    fz_context* ctx;
    void operator()(pdf_obj* obj) const { pdf_drop_obj(ctx, obj); }
};

// The name with the subset tag in front, replacing a tag it has already.
std::string tagged(const std::string& tag, std::string name) {
    bool has_tag = name.size() > 7 && name[6] == '+';
    for (size_t k = 0; has_tag && k < 6; ++k) has_tag = name[k] >= 'A' && name[k] <= 'Z';
    if (has_tag) name.erase(0, 7);
    return tag + "+" + name;
}

}  // namespace

EmbeddedFont::EmbeddedFont(Context& context, const std::string& file) : ctx_(context.get()), file_(file) {
    std::shared_ptr<const platform::MappedFile> mapped;
    try {
        mapped = platform::MappedFile::open(file_);
    } catch (const std::runtime_error& e) {
        throw Error("cannot load font file " + file_ + ": " + e.what());
    }
    // MuPDF uses the bytes where they are; the fonts and streams it makes of them may outlive
    // this object in the context's caches, so the context keeps the mapping.
    context.keep(mapped);
    const std::string_view bytes = mapped->bytes();
    const auto* data_bytes = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    // MuPDF tells the fonts it adds to a document apart by the MD5 of the whole file: 10 ms for
    // a 4 MB font. The file's name, size and first bytes tell them apart as well.
    const std::string_view head = bytes.substr(0, 64 * 1024);
    fz_md5 md5;
    fz_md5_init(&md5);
    fz_md5_update(&md5, reinterpret_cast<const unsigned char*>(file_.data()), file_.size());
    fz_md5_update(&md5, reinterpret_cast<const unsigned char*>(&size), sizeof size);
    fz_md5_update(&md5, reinterpret_cast<const unsigned char*>(head.data()), head.size());
    unsigned char digest[16];
    fz_md5_final(&md5, digest);

    fz_buffer* data = nullptr;
    fz_font* font = nullptr;
    try {
        guarded(ctx_, [&] {
            data = fz_new_buffer_from_shared_data(ctx_, data_bytes, size);
            fz_try(ctx_) { font = fz_new_font_from_buffer(ctx_, nullptr, data, 0, 0); }
            fz_catch(ctx_) {
                fz_drop_buffer(ctx_, data);
                fz_rethrow(ctx_);
            }
        });
    } catch (const Error& e) {
        throw Error("cannot load font file " + file_ + ": " + e.what());
    }
    std::copy(std::begin(digest), std::end(digest), font->digest);
    font->has_digest = 1;
    data_ = data;
    font_ = font;
}

EmbeddedFont::~EmbeddedFont() {
    pdf_drop_obj(ctx_, ref_);
    fz_drop_font(ctx_, font_);
    fz_drop_buffer(ctx_, data_);
}

int EmbeddedFont::glyph_id(char32_t c) const {
    int gid = 0;
    guarded(ctx_, [&] { gid = fz_encode_character(ctx_, font_, static_cast<int>(c)); });
    return gid;
}

double EmbeddedFont::advance(int gid) const {
    double a = 0;
    guarded(ctx_, [&] { a = fz_advance_glyph(ctx_, font_, gid, 0); });
    return a;
}

fz_rect EmbeddedFont::ink(int gid) const {
    // From the outline itself: MuPDF's glyph bounds are the font's box for large fonts.
    fz_rect r = fz_empty_rect;
    guarded(ctx_, [&] {
        fz_path* path = fz_outline_glyph(ctx_, font_, gid, fz_identity);
        if (!path) return;
        fz_try(ctx_) { r = fz_bound_path(ctx_, path, nullptr, fz_identity); }
        fz_always(ctx_) { fz_drop_path(ctx_, path); }
        fz_catch(ctx_) { fz_rethrow(ctx_); }
    });
    return r;
}

double EmbeddedFont::ascender() const { return fz_font_ascender(ctx_, font_); }

double EmbeddedFont::descender() const { return fz_font_descender(ctx_, font_); }

pdf_obj* EmbeddedFont::object(pdf_document* doc) {
    if (!ref_) guarded(ctx_, [&] { ref_ = pdf_add_cid_font(ctx_, doc, font_); });
    return ref_;
}

void EmbeddedFont::finish(pdf_document* doc) {
    if (!ref_ || written_.empty()) return;
    std::set<int> glyph_ids;
    for (const auto& entry : written_) glyph_ids.insert(entry.first);
    unsigned char* data = nullptr;
    size_t size = 0;
    guarded(ctx_, [&] { size = fz_buffer_storage(ctx_, data_, &data); });
    Subset subset = subset_truetype(std::string_view(reinterpret_cast<const char*>(data), size), written_);
    std::string tag = subset_tag(glyph_ids, file_);
    // The page content keeps addressing glyphs by their ids in the whole font (its CIDs); the
    // map turns each into the glyph's id in the subset: two bytes a CID, big-endian.
    std::string cid_to_gid(2 * (static_cast<size_t>(written_.rbegin()->first) + 1), '\0');
    for (const auto& [cid, gid] : subset.glyph_ids) {
        cid_to_gid[2 * static_cast<size_t>(cid)] = static_cast<char>(gid >> 8);
        cid_to_gid[2 * static_cast<size_t>(cid) + 1] = static_cast<char>(gid & 0xFF);
    }

    pdf_obj* to_unicode = nullptr;
    pdf_obj* cid_font = nullptr;
    pdf_obj* descriptor = nullptr;
    pdf_obj* font_file = nullptr;
    guarded(ctx_, [&] {
        to_unicode = pdf_dict_get(ctx_, ref_, PDF_NAME(ToUnicode));
        cid_font = pdf_array_get(ctx_, pdf_dict_get(ctx_, ref_, PDF_NAME(DescendantFonts)), 0);
        descriptor = pdf_dict_get(ctx_, cid_font, PDF_NAME(FontDescriptor));
        font_file = pdf_dict_get(ctx_, descriptor, PDF_NAME(FontFile2));
    });
    if (!to_unicode || !font_file) throw Error("the embedded font is not as written");
    replace_stream(ctx_, doc, to_unicode, to_unicode_cmap(written_, 2));
    // The map is in the document before the subset replaces the font, so that a failure leaves
    // the whole font with its identity map.
    pdf_obj* map = nullptr;
    guarded(ctx_, [&] {
        fz_buffer* bytes = fz_new_buffer_from_copied_data(
            ctx_, reinterpret_cast<const unsigned char*>(cid_to_gid.data()), cid_to_gid.size());
        fz_try(ctx_) { map = pdf_add_stream(ctx_, doc, bytes, nullptr, 0); }
        fz_always(ctx_) { fz_drop_buffer(ctx_, bytes); }
        fz_catch(ctx_) { fz_rethrow(ctx_); }
    });
    std::unique_ptr<pdf_obj, ObjDrop> map_ref(map, ObjDrop{ctx_});
    replace_stream(ctx_, doc, font_file, subset.font);
    fz_font* font = font_;
    const auto& written = written_;
    guarded(ctx_, [&] {
        pdf_dict_put(ctx_, cid_font, PDF_NAME(CIDToGIDMap), map);
        pdf_dict_put_int(ctx_, font_file, PDF_NAME(Length1), static_cast<int64_t>(subset.font.size()));
        put_widths(ctx_, doc, cid_font, font, written);
    });
    // The subset tag goes in front of each name of the font, as readers expect of a subset.
    for (const auto& entry : {std::pair{ref_, PDF_NAME(BaseFont)}, std::pair{cid_font, PDF_NAME(BaseFont)},
                              std::pair{descriptor, PDF_NAME(FontName)}}) {
        pdf_obj* dict = entry.first;
        pdf_obj* key = entry.second;
        const char* old = "";
        guarded(ctx_, [&] { old = pdf_to_name(ctx_, pdf_dict_get(ctx_, dict, key)); });
        std::string name = old;
        if (name.empty()) continue;
        std::string renamed = tagged(tag, name);
        const char* text = renamed.c_str();
        guarded(ctx_, [&] { pdf_dict_put_name(ctx_, dict, key, text); });
    }
}

}  // namespace pdf
