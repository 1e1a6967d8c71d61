#include "need/tranpdf/duplicates.h"

#include <qpdf/Buffer.hh>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace need::tranpdf {
namespace {

std::string_view bytes_of(const std::shared_ptr<Buffer>& data) {
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

// Raw stream data, read once per stream: it never changes here.
class StreamData {
public:
    std::string_view get(QPDFObjectHandle& stream) {
        auto [it, added] = data_.try_emplace(stream.getObjGen());
        if (added) it->second = stream.getRawStreamData();
        return bytes_of(it->second);
    }

private:
    std::map<QPDFObjGen, std::shared_ptr<Buffer>> data_;
};

// The object with references to merged objects replaced, inside direct arrays and dictionaries.
void redirect(QPDFObjectHandle obj, const std::map<QPDFObjGen, QPDFObjectHandle>& to) {
    if (obj.isArray()) {
        const int n = obj.getArrayNItems();
        for (int i = 0; i < n; ++i) {
            QPDFObjectHandle item = obj.getArrayItem(i);
            if (item.isIndirect()) {
                auto it = to.find(item.getObjGen());
                if (it != to.end()) obj.setArrayItem(i, it->second);
            } else {
                redirect(item, to);
            }
        }
    } else if (obj.isDictionary()) {
        for (const auto& key : obj.getKeys()) {
            QPDFObjectHandle value = obj.getKey(key);
            if (value.isIndirect()) {
                auto it = to.find(value.getObjGen());
                if (it != to.end()) obj.replaceKey(key, it->second);
            } else {
                redirect(value, to);
            }
        }
    }
}

bool is_page(QPDFObjectHandle& obj) {
    return obj.isDictionary() && obj.getKey("/Type").isNameAndEquals("/Page");
}

}  // namespace

int merge_duplicates(QPDF& pdf) {
    StreamData data;
    std::set<QPDFObjGen> gone;  // merged into another: nothing refers to them any more
    int merged = 0;
    // Each round merges one more level; a document has few levels (stream, descriptor, font...).
    for (int round = 0; round < 32; ++round) {
        std::unordered_map<std::string, std::vector<QPDFObjectHandle>> seen;
        std::map<QPDFObjGen, QPDFObjectHandle> to;
        std::vector<QPDFObjectHandle> all = pdf.getAllObjects();
        for (QPDFObjectHandle& obj : all) {
            if (gone.count(obj.getObjGen()) || obj.isNull() || is_page(obj)) continue;
            std::string key;
            std::string_view raw;
            if (obj.isStream()) {
                raw = data.get(obj);
                key = "S" + obj.getDict().unparse() + "#" + std::to_string(raw.size()) + "#" +
                      std::to_string(std::hash<std::string_view>{}(raw));
            } else {
                key = "O" + obj.unparseResolved();
            }
            auto& same = seen[key];
            bool found = false;
            for (QPDFObjectHandle& other : same) {
                if (!obj.isStream() || data.get(other) == raw) {
                    to.emplace(obj.getObjGen(), other);
                    found = true;
                    break;
                }
            }
            if (!found) same.push_back(obj);
        }
        if (to.empty()) break;
        merged += static_cast<int>(to.size());
        for (const auto& [og, _] : to) gone.insert(og);
        for (QPDFObjectHandle& obj : all) {
            if (!gone.count(obj.getObjGen())) redirect(obj.isStream() ? obj.getDict() : obj, to);
        }
        redirect(pdf.getTrailer(), to);
    }
    return merged;
}

}  // namespace need::tranpdf
