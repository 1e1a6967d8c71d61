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
struct InputDrop {
    void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};

}  // namespace

std::string subset_truetype(std::string_view font, const std::set<int>& glyph_ids, const std::set<char32_t>& unicodes) {
    std::unique_ptr<hb_blob_t, BlobDrop> blob(hb_blob_create_or_fail(
        font.data(), static_cast<unsigned>(font.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    if (!blob) throw Error("cannot read the font for subsetting");
    std::unique_ptr<hb_face_t, FaceDrop> face(hb_face_create(blob.get(), 0));
    if (hb_face_get_glyph_count(face.get()) == 0) throw Error("the font has no glyphs");
    std::unique_ptr<hb_subset_input_t, InputDrop> input(hb_subset_input_create_or_fail());
    if (!input) throw Error("cannot subset the font");

    hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
    hb_set_add(glyphs, 0);
    for (int gid : glyph_ids) hb_set_add(glyphs, static_cast<hb_codepoint_t>(gid));
    hb_set_t* codes = hb_subset_input_unicode_set(input.get());
    for (char32_t c : unicodes) hb_set_add(codes, static_cast<hb_codepoint_t>(c));
    // Ids stay as they are: the page content addresses glyphs by id. Hinting is dropped, as
    // it matters little at print sizes and weighs much.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);

    std::unique_ptr<hb_face_t, FaceDrop> subset(hb_subset_or_fail(face.get(), input.get()));
    if (!subset) throw Error("cannot subset the font");
    std::unique_ptr<hb_blob_t, BlobDrop> out(hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(out.get(), &length);
    if (!data || length == 0) throw Error("the subset font is empty");
    return std::string(data, length);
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
