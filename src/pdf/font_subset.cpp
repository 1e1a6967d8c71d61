#include "pdf/font_subset.h"

#include "pdf/document.h"

#include <hb-subset.h>
#include <hb.h>

#include <cstdint>
#include <memory>

namespace pdf {
namespace {

struct BlobDrop {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDrop {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct FontDrop {
    void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct InputDrop {
    void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};

}  // namespace

Subset subset_truetype(std::string_view font, const std::map<int, char32_t>& glyphs) {
    std::unique_ptr<hb_blob_t, BlobDrop> blob(hb_blob_create_or_fail(
        font.data(), static_cast<unsigned>(font.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    if (!blob) throw Error("cannot read the font for subsetting");
    std::unique_ptr<hb_face_t, FaceDrop> face(hb_face_create(blob.get(), 0));
    if (hb_face_get_glyph_count(face.get()) == 0) throw Error("the font has no glyphs");
    std::unique_ptr<hb_subset_input_t, InputDrop> input(hb_subset_input_create_or_fail());
    if (!input) throw Error("cannot subset the font");

    hb_set_t* glyph_set = hb_subset_input_glyph_set(input.get());
    hb_set_add(glyph_set, 0);
    hb_set_t* codes = hb_subset_input_unicode_set(input.get());
    for (const auto& [gid, c] : glyphs) {
        hb_set_add(glyph_set, static_cast<hb_codepoint_t>(gid));
        hb_set_add(codes, static_cast<hb_codepoint_t>(c));
    }
    // Hinting is dropped, as it matters little at print sizes and weighs much. The glyphs are
    // numbered anew: keeping their ids would keep a metrics entry for every glyph of the font
    // (tens of thousands for a Chinese one), which costs more to build than all the rest.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NO_HINTING);

    std::unique_ptr<hb_face_t, FaceDrop> subset(hb_subset_or_fail(face.get(), input.get()));
    if (!subset) throw Error("cannot subset the font");
    Subset out;
    {
        std::unique_ptr<hb_font_t, FontDrop> cut(hb_font_create(subset.get()));
        for (const auto& [gid, c] : glyphs) {
            hb_codepoint_t now = 0;
            if (!hb_font_get_nominal_glyph(cut.get(), static_cast<hb_codepoint_t>(c), &now))
                throw Error("a glyph is missing from the subset font");
            out.glyph_ids.emplace(gid, static_cast<int>(now));
        }
    }
    std::unique_ptr<hb_blob_t, BlobDrop> bytes(hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(bytes.get(), &length);
    if (!data || length == 0) throw Error("the subset font is empty");
    out.font.assign(data, length);
    return out;
}

std::string subset_tag(const std::set<int>& glyph_ids, std::string_view font) {
    // FNV-1a over the font's name and the glyph ids.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&](unsigned char byte) { h = (h ^ byte) * 0x100000001b3ULL; };
    for (char c : font) mix(static_cast<unsigned char>(c));
    for (int gid : glyph_ids) {
        for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(gid >> shift));
    }
    std::string tag(6, 'A');
    for (char& c : tag) {
        c = static_cast<char>('A' + h % 26);
        h /= 26;
    }
    return tag;
}

}  // namespace pdf
