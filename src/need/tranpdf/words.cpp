#include "need/tranpdf/words.h"

#include "platform/mapped_file.h"
#include "platform/settings.h"
#include "text/pyparse.h"
#include "text/utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace need::tranpdf {
namespace {

// Every occurrence of `from` replaced in one left-to-right pass; what is put in is not rescanned.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (std::size_t hit; (hit = s.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(s.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(s.substr(pos));
    return out;
}

// The token with its first character replaced by its simple lower-case mapping.
std::string lower_first(const std::u32string& token) {
    std::u32string t = token;
    t[0] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(t[0])));
    return text::to_utf8(t);
}

// 1-based number of the first line of text that is not UTF-8 (text as a whole is not).
std::size_t first_invalid_line(std::string_view text) {
    std::size_t line_no = 1;
    for (std::size_t start = 0;; ++line_no) {
        const std::size_t end = text.find('\n', start);
        if (!text::is_valid_utf8(text.substr(start, end == std::string_view::npos ? end : end - start))) return line_no;
        if (end == std::string_view::npos) return line_no;
        start = end + 1;
    }
}

}  // namespace

Spell::Spell(const std::vector<std::string>& words) {
    auto text = std::make_shared<std::string>();
    for (const auto& w : words) {
        *text += w;
        *text += '\n';
    }
    const std::string_view all(*text);
    index(all, std::move(text));
}

void Spell::index(std::string_view text, std::shared_ptr<const void> owner) {
    if (text.size() >= UINT32_MAX) throw std::runtime_error("the word list is too large");
    owner_ = std::move(owner);
    text_ = text;
    const std::string_view all = text_;
    // A power of two at least twice the line count: probes stay short.
    std::size_t lines = 1;  // counted by memchr, which reads many bytes at a time
    for (std::size_t at = all.find('\n'); at != std::string_view::npos; at = all.find('\n', at + 1)) ++lines;
    std::size_t size = 16;
    while (size < 2 * lines) size *= 2;
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;

    // A word's slot is a random place in a table larger than the core's cache: looked up one
    // after the other, every insert waits for memory. Each slot is fetched a few words ahead
    // instead, so that the waits overlap.
    struct Pending {
        std::string_view word;
        std::size_t offset;
        std::size_t slot;
    };
    constexpr std::size_t kAhead = 16;
    std::array<Pending, kAhead> pending;
    std::size_t queued = 0;
    const auto insert = [&](const Pending& p) {
        std::size_t slot = p.slot;
        while (slots_[slot] != 0 && word_at(slots_[slot] - 1) != p.word) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(p.offset + 1);
    };

    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view w = all.substr(start, end - start);
        const std::size_t offset = start;
        start = end + 1;
        if (!w.empty() && w.back() == '\r') w.remove_suffix(1);
        if (w.empty()) continue;
        // Characters, not bytes: every byte but a continuation byte starts one (the text is
        // UTF-8). A word of no more bytes than the longest has characters cannot be longer.
        if (w.size() > longest_) {
            const auto chars = static_cast<std::size_t>(std::count_if(
                w.begin(), w.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
            longest_ = std::max(longest_, chars);
        }
        const std::size_t slot = std::hash<std::string_view>{}(w) & mask;
        __builtin_prefetch(&slots_[slot]);
        Pending& place = pending[queued % kAhead];
        if (queued >= kAhead) insert(place);
        place = {w, offset, slot};
        ++queued;
    }
    // The words still waiting, in the order they came.
    for (std::size_t i = queued > kAhead ? queued - kAhead : 0; i < queued; ++i) insert(pending[i % kAhead]);
}

std::string_view Spell::word_at(std::size_t offset) const {
    std::string_view w = text_.substr(offset);
    w = w.substr(0, w.find('\n'));
    if (!w.empty() && w.back() == '\r') w.remove_suffix(1);
    return w;
}

bool Spell::contains(std::string_view word) const {
    if (slots_.empty()) return false;
    for (std::size_t slot = std::hash<std::string_view>{}(word) & (slots_.size() - 1); slots_[slot] != 0;
         slot = (slot + 1) & (slots_.size() - 1)) {
        if (word_at(slots_[slot] - 1) == word) return true;
    }
    return false;
}

std::shared_ptr<const platform::MappedFile> Spell::open_checked(const std::string& path) {
    // The file mapped, not read: no copy of it, nor the pages to hold one.
    std::shared_ptr<const platform::MappedFile> file;
    try {
        file = platform::MappedFile::open(path);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("cannot read the word list " + path);
    }
    const std::string_view text = file->bytes();
    if (!text::is_valid_utf8(text)) {
        const std::size_t bad = first_invalid_line(text);
        throw std::runtime_error("the word list " + path + " is not UTF-8 (line " + std::to_string(bad) + ")");
    }
    return file;
}

void Spell::check(const std::string& path) { (void)open_checked(path); }

Spell Spell::load(const std::string& path) {
    std::shared_ptr<const platform::MappedFile> file = open_checked(path);
    const std::string_view text = file->bytes();
    Spell checker;
    checker.index(text, std::move(file));
    return checker;
}

std::set<std::string> Spell::known(const std::vector<std::string>& tokens) const {
    std::set<std::string> out;
    for (const auto& t : tokens)
        if (contains(t) || text::length(t) > longest_ + 3) out.insert(t);
    return out;
}

namespace {

struct Loaded {
    std::mutex m;
    std::optional<Spell> spell;
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

}  // namespace

const Spell& spell() {
    Loaded& l = loaded();
    std::lock_guard lock(l.m);
    if (!l.spell) l.spell = Spell::load(platform::settings().word_list);
    return *l.spell;
}

void check_word_list() {
    Loaded& l = loaded();
    {
        std::unique_lock lock(l.m, std::try_to_lock);
        if (lock && l.spell) return;
    }
    Spell::check(platform::settings().word_list);
}

void load_word_list_early() {
    // What the load uses exists before the load's future, so it is still there while that
    // future's destructor waits at exit.
    (void)loaded();
    (void)platform::settings();
    static std::future<void> early = std::async(std::launch::async, [] {
        try {
            (void)spell();
        } catch (...) {
            // spell() tries again in the foreground and fails there as it would have
        }
    });
}

int count_word1(std::string_view text, const Spell& checker) {
    std::string s = replace_all(text, "\n", " ");
    s = replace_all(s, "- ", "");
    s = replace_all(s, ".", "");
    s = replace_all(s, ",", "");

    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = s.find(' ', start);
        const std::string_view token = std::string_view(s).substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (!is_number(token)) {
            const std::u32string cps = text::to_u32(token);
            if (cps.size() > 1) tokens.push_back(lower_first(cps));
        }
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return static_cast<int>(checker.known(tokens).size());
}

int count_word1(std::string_view text) { return count_word1(text, spell()); }

bool is_number(std::string_view s) {
    if (text::parse_float(s)) return true;
    try {
        const std::u32string cps = text::to_u32(s);
        return cps.size() == 1 && u_getNumericValue(static_cast<UChar32>(cps[0])) != U_NO_NUMERIC_VALUE;
    } catch (const text::DecodeError&) {
        return false;
    }
}

int panduan(const std::vector<VerLine>& ver_lines, const Box& vec) {
    for (const VerLine& rule : ver_lines) {
        if (rule.top < vec.y0) continue;                // begins above the box
        if (vec.y1 < rule.top) continue;                // begins below the box
        if (rule.x + rule.length < vec.x0) continue;    // left of the box (length added to x)
        if (rule.x > vec.x1) continue;                  // right of the box
        return 0;
    }
    return 1;
}

}  // namespace need::tranpdf
