#include "need/tranpdf/duplicates.h"

#include <qpdf/Buffer.hh>

#include <algorithm>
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

// Calls f with every indirect object that the direct arrays and dictionaries inside obj refer
// to, and a setter that makes that reference go to another object.
template <class F>
void for_each_reference(QPDFObjectHandle obj, F&& f) {
    if (obj.isArray()) {
        const int n = obj.getArrayNItems();
        for (int i = 0; i < n; ++i) {
            QPDFObjectHandle item = obj.getArrayItem(i);
            if (item.isIndirect()) {
                f(item, [&](const QPDFObjectHandle& to) { obj.setArrayItem(i, to); });
            } else {
                for_each_reference(item, f);
            }
        }
    } else if (obj.isDictionary()) {
        for (const auto& key : obj.getKeys()) {
            QPDFObjectHandle value = obj.getKey(key);
            if (value.isIndirect()) {
                f(value, [&](const QPDFObjectHandle& to) { obj.replaceKey(key, to); });
            } else {
                for_each_reference(value, f);
            }
        }
    }
}

// The part of an indirect object that holds its references: a stream's dictionary.
QPDFObjectHandle body(QPDFObjectHandle& obj) { return obj.isStream() ? obj.getDict() : obj; }

bool is_page(QPDFObjectHandle& obj) {
    return obj.isDictionary() && obj.getKey("/Type").isNameAndEquals("/Page");
}

}  // namespace

int merge_duplicates(QPDF& pdf) {
    StreamData data;
    auto key_of = [&](QPDFObjectHandle& obj) {
        if (!obj.isStream()) return "O" + obj.unparseResolved();
        const std::string_view raw = data.get(obj);
        return "S" + obj.getDict().unparse() + "#" + std::to_string(raw.size()) + "#" +
               std::to_string(std::hash<std::string_view>{}(raw));
    };

    // Who refers to whom, so that a merge touches only the objects that refer to the merged one.
    std::vector<QPDFObjectHandle> candidates;
    std::map<QPDFObjGen, std::vector<QPDFObjectHandle>> referrers;
    for (QPDFObjectHandle& obj : pdf.getAllObjects()) {
        if (obj.isNull()) continue;
        for_each_reference(body(obj), [&](QPDFObjectHandle& ref, auto&&) { referrers[ref.getObjGen()].push_back(obj); });
        if (!is_page(obj)) candidates.push_back(obj);
    }

    std::unordered_map<std::string, std::vector<QPDFObjectHandle>> by_key;  // the objects still there
    std::map<QPDFObjGen, std::string> keys;
    std::set<QPDFObjGen> gone;  // merged into another: nothing refers to them any more
    int merged = 0;
    // Each round merges one more level (font program, descriptor, font...): only objects whose
    // references the round before changed can have become equal to another.
    std::vector<QPDFObjectHandle> todo = std::move(candidates);
    while (!todo.empty()) {
        std::map<QPDFObjGen, QPDFObjectHandle> to;
        for (QPDFObjectHandle& obj : todo) {
            const QPDFObjGen og = obj.getObjGen();
            if (gone.count(og)) continue;
            if (auto old = keys.find(og); old != keys.end()) {
                auto& same = by_key[old->second];
                std::erase_if(same, [&](const QPDFObjectHandle& o) { return o.getObjGen() == og; });
                keys.erase(old);
            }
            std::string key = key_of(obj);
            auto& same = by_key[key];
            const QPDFObjectHandle* equal = nullptr;
            for (QPDFObjectHandle& other : same) {
                if (!obj.isStream() || data.get(other) == data.get(obj)) {
                    equal = &other;
                    break;
                }
            }
            if (equal) {
                to.emplace(og, *equal);
                gone.insert(og);
            } else {
                same.push_back(obj);
                keys.emplace(og, std::move(key));
            }
        }
        if (to.empty()) break;
        merged += static_cast<int>(to.size());

        std::vector<QPDFObjectHandle> changed;
        std::set<QPDFObjGen> seen_changed;
        for (const auto& [og, target] : to) {
            for (QPDFObjectHandle& referrer : referrers[og]) {
                if (gone.count(referrer.getObjGen())) continue;
                for_each_reference(body(referrer), [&](QPDFObjectHandle& ref, auto&& set) {
                    if (auto it = to.find(ref.getObjGen()); it != to.end()) set(it->second);
                });
                referrers[target.getObjGen()].push_back(referrer);
                if (seen_changed.insert(referrer.getObjGen()).second && !is_page(referrer)) changed.push_back(referrer);
            }
        }
        for_each_reference(pdf.getTrailer(), [&](QPDFObjectHandle& ref, auto&& set) {
            if (auto it = to.find(ref.getObjGen()); it != to.end()) set(it->second);
        });
        todo = std::move(changed);
    }
    return merged;
}

}  // namespace need::tranpdf
