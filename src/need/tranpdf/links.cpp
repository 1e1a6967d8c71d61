#include "need/tranpdf/links.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include <optional>
#include <string>

namespace need::tranpdf {
namespace {

// Where a named destination is looked up: the catalog's /Dests dictionary (names) and its
// /Names /Dests name tree (strings).
class NamedDestinations {
public:
    explicit NamedDestinations(QPDF& pdf) {
        auto root = pdf.getRoot();
        dests_ = root.getKey("/Dests");
        auto names = root.getKey("/Names");
        if (names.isDictionary() && names.getKey("/Dests").isDictionary())
            tree_.emplace(names.getKey("/Dests"), pdf);
    }

    // The explicit array for dest, or null when dest is neither explicit nor found.
    QPDFObjectHandle resolve(QPDFObjectHandle dest) {
        if (dest.isArray()) return dest;
        QPDFObjectHandle found = QPDFObjectHandle::newNull();
        if (dest.isName() && dests_.isDictionary()) found = dests_.getKey(dest.getName());
        if (found.isNull() && tree_) {
            const std::string key = dest.isString() ? dest.getUTF8Value()
                                    : dest.isName() ? dest.getName().substr(1)
                                                    : std::string();
            if (!key.empty()) tree_->findObject(key, found);
        }
        // A destination may also be a dictionary holding the array under /D.
        if (found.isDictionary()) found = found.getKey("/D");
        return found.isArray() ? found : QPDFObjectHandle::newNull();
    }

private:
    QPDFObjectHandle dests_;
    std::optional<QPDFNameTreeObjectHelper> tree_;
};

// The dictionary and key that hold a link's destination, if it has one.
std::optional<std::pair<QPDFObjectHandle, std::string>> destination_slot(QPDFObjectHandle annot) {
    if (!is_link(annot)) return std::nullopt;
    if (annot.hasKey("/Dest")) return std::make_pair(annot, std::string("/Dest"));
    auto action = annot.getKey("/A");
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo") && action.hasKey("/D"))
        return std::make_pair(action, std::string("/D"));
    return std::nullopt;
}

}  // namespace

bool is_link(QPDFObjectHandle annot) {
    return annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/Link");
}

void make_link_destinations_explicit(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages) {
    NamedDestinations named(pdf);
    for (auto page : pages) {
        auto annots = page.getObjectHandle().getKey("/Annots");
        if (!annots.isArray()) continue;
        for (auto& annot : annots.aitems()) {
            auto slot = destination_slot(annot);
            if (!slot) continue;
            auto current = slot->first.getKey(slot->second);
            if (current.isArray()) continue;
            auto explicit_dest = named.resolve(current);
            if (!explicit_dest.isNull()) slot->first.replaceKey(slot->second, explicit_dest);
        }
    }
}

QPDFObjectHandle link_destination(QPDFObjectHandle annot) {
    auto slot = destination_slot(annot);
    if (!slot) return QPDFObjectHandle::newNull();
    auto dest = slot->first.getKey(slot->second);
    return dest.isArray() ? dest : QPDFObjectHandle::newNull();
}

void set_link_destination(QPDFObjectHandle annot, QPDFObjectHandle dest) {
    if (auto slot = destination_slot(annot)) slot->first.replaceKey(slot->second, dest);
}

QPDFObjectHandle moved_destination(QPDFObjectHandle dest, QPDFObjectHandle page, double dx) {
    auto items = dest.getArrayAsVector();
    if (items.empty()) return dest;
    items[0] = page;
    // Which operands are x coordinates depends on the kind of destination.
    std::vector<size_t> xs;
    if (items.size() > 1) {
        auto kind = items[1];
        if (kind.isNameAndEquals("/XYZ") || kind.isNameAndEquals("/FitV") || kind.isNameAndEquals("/FitBV"))
            xs = {2};
        else if (kind.isNameAndEquals("/FitR"))
            xs = {2, 4};
    }
    for (size_t i : xs)
        if (i < items.size() && items[i].isNumber())
            items[i] = QPDFObjectHandle::newReal(items[i].getNumericValue() + dx);
    return QPDFObjectHandle::newArray(items);
}

}  // namespace need::tranpdf
