#include "pdf/image_refs.h"

#include <unordered_set>

namespace pdf {
namespace {

// References to the image other than those of the store's keys: a pixmap decoded from the image
// and cached keeps the image in its key, for as long as the store keeps the pixmap.
int held_refs(const fz_image* image) {
    return image->key_storable.storable.refs - image->key_storable.store_key_refs;
}

// The image XObjects of a resource dictionary and of the forms in it, each once; a form that
// comes back to one already seen is not walked again.
void collect_images(fz_context* ctx, pdf_obj* resources, std::vector<pdf_obj*>& images, std::unordered_set<int>& seen) {
    std::vector<pdf_obj*> pending{resources};
    while (!pending.empty()) {
        pdf_obj* res = pending.back();
        pending.pop_back();
        int n = 0;
        pdf_obj* xobjects = nullptr;
        guarded(ctx, [&] {
            xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
            n = pdf_dict_len(ctx, xobjects);
        });
        for (int i = 0; i < n; ++i) {
            pdf_obj* xobj = nullptr;
            pdf_obj* form_res = nullptr;
            bool image = false;
            guarded(ctx, [&] {
                xobj = pdf_dict_get_val(ctx, xobjects, i);
                pdf_obj* subtype = pdf_dict_get(ctx, xobj, PDF_NAME(Subtype));
                image = pdf_name_eq(ctx, subtype, PDF_NAME(Image));
                if (pdf_name_eq(ctx, subtype, PDF_NAME(Form))) form_res = pdf_dict_get(ctx, xobj, PDF_NAME(Resources));
            });
            const int num = pdf_to_num(ctx, xobj);
            if (num <= 0 || !seen.insert(num).second) continue;  // the store knows images by object
            if (image) images.push_back(xobj);
            if (form_res) pending.push_back(form_res);
        }
    }
}

}  // namespace

RedactionImages::RedactionImages(const Page& page) : ctx_(page.ctx()) {
    pdf_page* p = page.pdf();
    if (!p) return;
    std::vector<pdf_obj*> images;
    std::unordered_set<int> seen;
    pdf_obj* resources = nullptr;
    guarded(ctx_, [&] { resources = pdf_page_resources(ctx_, p); });
    collect_images(ctx_, resources, images, seen);
    held_.reserve(images.size());
    for (pdf_obj* obj : images) {
        fz_image* image = nullptr;
        try {
            guarded(ctx_, [&] { image = pdf_load_image(ctx_, p->doc, obj); });
        } catch (const Error&) {
            continue;  // an image that cannot be loaded cannot be kept either
        }
        held_.push_back(Held{image, held_refs(image)});
    }
}

RedactionImages::~RedactionImages() {
    for (const Held& h : held_) {
        for (int extra = held_refs(h.image) - h.refs; extra > 0; --extra)
            fz_drop_image(ctx_, h.image);
        fz_drop_image(ctx_, h.image);
    }
}

}  // namespace pdf
