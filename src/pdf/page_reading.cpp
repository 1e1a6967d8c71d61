#include "pdf/page_reading.h"

#include <memory>

namespace pdf {
namespace {

// A device that hands every call on to two others through MuPDF's own device calls, so each of
// them keeps its clip stack and sees exactly what it would see on its own. An error in one is
// kept to that one (MuPDF has already switched it off); the other goes on.
struct TeeDevice {
    fz_device super;
    fz_device* a;
    fz_device* b;
};

#define TEE(call)                                                  \
    do {                                                           \
        fz_device* both[2] = {reinterpret_cast<TeeDevice*>(dev)->a, \
                              reinterpret_cast<TeeDevice*>(dev)->b}; \
        for (fz_device* one : both) {                              \
            fz_try(ctx) { call; }                                  \
            fz_catch(ctx) {}                                       \
        }                                                          \
    } while (0)

void tee_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    TEE(fz_fill_path(ctx, one, path, even_odd, ctm, cs, color, alpha, cp));
}
void tee_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                     fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    TEE(fz_stroke_path(ctx, one, path, stroke, ctm, cs, color, alpha, cp));
}
void tee_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                   fz_rect scissor) {
    TEE(fz_clip_path(ctx, one, path, even_odd, ctm, scissor));
}
void tee_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                          fz_matrix ctm, fz_rect scissor) {
    TEE(fz_clip_stroke_path(ctx, one, path, stroke, ctm, scissor));
}
void tee_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params cp) {
    TEE(fz_fill_text(ctx, one, text, ctm, cs, color, alpha, cp));
}
void tee_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                     fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    TEE(fz_stroke_text(ctx, one, text, stroke, ctm, cs, color, alpha, cp));
}
void tee_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
    TEE(fz_clip_text(ctx, one, text, ctm, scissor));
}
void tee_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                          fz_matrix ctm, fz_rect scissor) {
    TEE(fz_clip_stroke_text(ctx, one, text, stroke, ctm, scissor));
}
void tee_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    TEE(fz_ignore_text(ctx, one, text, ctm));
}
void tee_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                    fz_color_params cp) {
    TEE(fz_fill_shade(ctx, one, shade, ctm, alpha, cp));
}
void tee_fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                    fz_color_params cp) {
    TEE(fz_fill_image(ctx, one, image, ctm, alpha, cp));
}
void tee_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                         const float* color, float alpha, fz_color_params cp) {
    TEE(fz_fill_image_mask(ctx, one, image, ctm, cs, color, alpha, cp));
}
void tee_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
    TEE(fz_clip_image_mask(ctx, one, image, ctm, scissor));
}
void tee_pop_clip(fz_context* ctx, fz_device* dev) { TEE(fz_pop_clip(ctx, one)); }
void tee_begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                    const float* bc, fz_color_params cp) {
    TEE(fz_begin_mask(ctx, one, area, luminosity, cs, bc, cp));
}
void tee_end_mask(fz_context* ctx, fz_device* dev) { TEE(fz_end_mask(ctx, one)); }
void tee_begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated,
                     int knockout, int blendmode, float alpha) {
    TEE(fz_begin_group(ctx, one, area, cs, isolated, knockout, blendmode, alpha));
}
void tee_end_group(fz_context* ctx, fz_device* dev) { TEE(fz_end_group(ctx, one)); }
// Neither reader caches tiles, so the tile is always drawn (as each would answer on its own).
int tee_begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
                   fz_matrix ctm, int id) {
    TEE(fz_begin_tile_id(ctx, one, area, view, xstep, ystep, ctm, id));
    return 0;
}
void tee_end_tile(fz_context* ctx, fz_device* dev) { TEE(fz_end_tile(ctx, one)); }
void tee_render_flags(fz_context* ctx, fz_device* dev, int set, int clear) {
    TEE(fz_render_flags(ctx, one, set, clear));
}
void tee_set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) {
    TEE(fz_set_default_colorspaces(ctx, one, cs));
}
void tee_begin_layer(fz_context* ctx, fz_device* dev, const char* name) { TEE(fz_begin_layer(ctx, one, name)); }
void tee_end_layer(fz_context* ctx, fz_device* dev) { TEE(fz_end_layer(ctx, one)); }

#undef TEE

// Ends both readers' input; each finishes even when the other fails.
void tee_close(fz_context* ctx, fz_device* dev) {
    auto* t = reinterpret_cast<TeeDevice*>(dev);
    fz_close_device(ctx, t->a);
    fz_close_device(ctx, t->b);
}

struct DeviceDrop {
    fz_context* ctx;
    void operator()(fz_device* d) const { fz_drop_device(ctx, d); }
};

}  // namespace

PageReading read_page(const Page& page) {
    fz_context* ctx = page.ctx();
    DrawingsReader drawings(ctx);
    TextBlocksReader blocks(ctx, page.unrotated_bounds());
    fz_device* a = drawings.device();
    fz_device* b = blocks.device();

    TeeDevice* raw = nullptr;
    guarded(ctx, [&] { raw = fz_new_derived_device(ctx, TeeDevice); });
    std::unique_ptr<fz_device, DeviceDrop> tee(&raw->super, DeviceDrop{ctx});
    raw->a = a;
    raw->b = b;
    fz_device& t = raw->super;
    t.close_device = tee_close;
    t.fill_path = tee_fill_path;
    t.stroke_path = tee_stroke_path;
    t.clip_path = tee_clip_path;
    t.clip_stroke_path = tee_clip_stroke_path;
    t.fill_text = tee_fill_text;
    t.stroke_text = tee_stroke_text;
    t.clip_text = tee_clip_text;
    t.clip_stroke_text = tee_clip_stroke_text;
    t.ignore_text = tee_ignore_text;
    t.fill_shade = tee_fill_shade;
    t.fill_image = tee_fill_image;
    t.fill_image_mask = tee_fill_image_mask;
    t.clip_image_mask = tee_clip_image_mask;
    t.pop_clip = tee_pop_clip;
    t.begin_mask = tee_begin_mask;
    t.end_mask = tee_end_mask;
    t.begin_group = tee_begin_group;
    t.end_group = tee_end_group;
    t.begin_tile = tee_begin_tile;
    t.end_tile = tee_end_tile;
    t.render_flags = tee_render_flags;
    t.set_default_colorspaces = tee_set_default_colorspaces;
    t.begin_layer = tee_begin_layer;
    t.end_layer = tee_end_layer;
    t.hints = a->hints | b->hints;

    page.run(tee.get());
    return PageReading{drawings.result(), blocks.result()};
}

}  // namespace pdf
