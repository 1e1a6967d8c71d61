// MuPDF 1.21's redaction keeps one reference too many to every image it leaves as it is: its
// image filter hands the image back with a reference of its own, which the content filter
// drops only for images it replaced. Those images then outlive their document. RedactionImages
// notes how often each image a page draws is referenced before a redaction and gives back what
// the redaction added once it is over.
#pragma once

#include "pdf/document.h"

#include <vector>

namespace pdf {

class RedactionImages {
public:
    // Loads the images of the page's resources, its forms' included, holding one reference each.
    explicit RedactionImages(const Page& page);
    // Drops the references the redaction added, then its own.
    ~RedactionImages();
    RedactionImages(const RedactionImages&) = delete;
    RedactionImages& operator=(const RedactionImages&) = delete;

private:
    struct Held {
        fz_image* image;
        int refs;  // with ours and not counting the store's keys, before the redaction
    };
    fz_context* ctx_;
    std::vector<Held> held_;
};

}  // namespace pdf
