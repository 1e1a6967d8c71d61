#include "layout/chars.h"

#include "layout/content.h"

#include <cmath>
#include <memory>
#include <unordered_map>

namespace layout {
namespace {

// An affine matrix (a b c d e f) with the multiplication order of PDF: (m1 * m0) applies m1
// first.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

Matrix mult(const Matrix& m1, const Matrix& m0) {
    return {m0.a * m1.a + m0.c * m1.b, m0.b * m1.a + m0.d * m1.b,
            m0.a * m1.c + m0.c * m1.d, m0.b * m1.c + m0.d * m1.d,
            m0.a * m1.e + m0.c * m1.f + m0.e, m0.b * m1.e + m0.d * m1.f + m0.f};
}

Matrix translate(const Matrix& m, double x, double y) {
    return {m.a, m.b, m.c, m.d, x * m.a + y * m.c + m.e, x * m.b + y * m.d + m.f};
}

void apply(const Matrix& m, double x, double y, double& ox, double& oy) {
    ox = m.a * x + m.c * y + m.e;
    oy = m.b * x + m.d * y + m.f;
}

struct TextState {
    const FontMetrics* font = nullptr;
    double fontsize = 0;
    double charspace = 0;
    double wordspace = 0;
    double scaling = 100;
    double leading = 0;  // the negated TL, as the text-line moves use it
    double rise = 0;
    Matrix matrix;       // the text line matrix
    double lx = 0;       // position along the line since the line matrix was set
    double ly = 0;
};

// Interprets the text operators of the content. Glyphs are positioned by the rules of the layout
// analysis we follow (the text state is part of what q/Q save, a string's first glyph gets no
// character spacing, " does not move to the next line), in double precision from the numbers
// as written.
class Reader {
public:
    Reader(std::unordered_map<std::string, const FontMetrics*> fonts, Matrix ctm)
        : fonts_(std::move(fonts)), ctm_(ctm) {}

    std::vector<Char> chars;

    // Runs the content: operands are stacked, each operator takes its own number of them from
    // the top (an operator short of operands takes what there is and does nothing).
    void run(std::string_view content);

    void q() { stack_.push_back({ctm_, ts_}); }
    void Q() {
        if (stack_.empty()) return;
        ctm_ = stack_.back().first;
        ts_ = stack_.back().second;
        stack_.pop_back();
    }
    void cm(double a, double b, double c, double d, double e, double f) {
        ctm_ = mult(Matrix{a, b, c, d, e, f}, ctm_);
    }
    void BT() {
        ts_.matrix = Matrix{};
        ts_.lx = ts_.ly = 0;
    }
    void Tc(double v) { ts_.charspace = v; }
    void Tw(double v) { ts_.wordspace = v; }
    void Tz(double v) { ts_.scaling = v; }
    void TL(double v) { ts_.leading = -v; }
    void Ts(double v) { ts_.rise = v; }
    void Tf(const std::string& name, double size) {
        auto it = fonts_.find(name);
        ts_.font = it != fonts_.end() && it->second ? it->second : &FontMetrics::fallback();
        ts_.fontsize = size;
    }
    void Td(double tx, double ty) {
        Matrix& m = ts_.matrix;
        m = Matrix{m.a, m.b, m.c, m.d, tx * m.a + ty * m.c + m.e, tx * m.b + ty * m.d + m.f};
        ts_.lx = ts_.ly = 0;
    }
    void TD(double tx, double ty) {
        Td(tx, ty);
        ts_.leading = ty;
    }
    void Tm(double a, double b, double c, double d, double e, double f) {
        ts_.matrix = Matrix{a, b, c, d, e, f};
        ts_.lx = ts_.ly = 0;
    }
    void Tstar() {
        Matrix& m = ts_.matrix;
        m = Matrix{m.a, m.b, m.c, m.d, ts_.leading * m.c + m.e, ts_.leading * m.d + m.f};
        ts_.lx = ts_.ly = 0;
    }

    // One element of a shown sequence: a string or a position adjustment.
    struct Item {
        const unsigned char* bytes = nullptr;
        std::size_t len = 0;
        double adjust = 0;
    };
    void show(const Item* items, std::size_t n);

private:
    std::unordered_map<std::string, const FontMetrics*> fonts_;
    Matrix ctm_;
    TextState ts_;
    std::vector<std::pair<Matrix, TextState>> stack_;
    std::vector<int> cids_;
    std::vector<Operand> stack_args_;

    double add_char(const Matrix& m, int cid);
    void show_operand(const Operand& seq);
    void execute(const std::string& op);
};

// The operators the reading acts on, and how many operands each operator takes (operators not
// listed take none and leave the stack as it is).
enum class Op { other, q, Q, cm, BT, Tc, Tw, Tz, TL, Tf, Ts, Td, TD, Tm, Tstar, TJ, Tj, quote, dquote, colour };

struct OpInfo {
    Op op;
    int arity;  // -1: not an operator the reading knows
};

OpInfo lookup(std::string_view name) {
    static const std::unordered_map<std::string_view, OpInfo> table = {
        {"q", {Op::q, 0}},       {"Q", {Op::Q, 0}},        {"cm", {Op::cm, 6}},     {"BT", {Op::BT, 0}},
        {"Tc", {Op::Tc, 1}},     {"Tw", {Op::Tw, 1}},      {"Tz", {Op::Tz, 1}},     {"TL", {Op::TL, 1}},
        {"Tf", {Op::Tf, 2}},     {"Ts", {Op::Ts, 1}},      {"Td", {Op::Td, 2}},     {"TD", {Op::TD, 2}},
        {"Tm", {Op::Tm, 6}},     {"T*", {Op::Tstar, 0}},   {"TJ", {Op::TJ, 1}},     {"Tj", {Op::Tj, 1}},
        {"'", {Op::quote, 1}},   {"\"", {Op::dquote, 3}}, {"sc", {Op::colour, 0}}, {"scn", {Op::colour, 0}},
        {"SC", {Op::colour, 0}}, {"SCN", {Op::colour, 0}},
        {"B", {Op::other, 0}},   {"BDC", {Op::other, 2}},  {"BMC", {Op::other, 1}}, {"BX", {Op::other, 0}},
        {"B*", {Op::other, 0}},  {"CS", {Op::other, 1}},   {"DP", {Op::other, 2}},  {"Do", {Op::other, 1}},
        {"EI", {Op::other, 1}},  {"EMC", {Op::other, 0}},  {"ET", {Op::other, 0}},  {"EX", {Op::other, 0}},
        {"F", {Op::other, 0}},   {"G", {Op::other, 1}},    {"J", {Op::other, 1}},   {"K", {Op::other, 4}},
        {"M", {Op::other, 1}},   {"MP", {Op::other, 1}},   {"RG", {Op::other, 3}},  {"S", {Op::other, 0}},
        {"Tr", {Op::other, 1}},  {"W", {Op::other, 0}},    {"W*", {Op::other, 0}},  {"b", {Op::other, 0}},
        {"b*", {Op::other, 0}},  {"c", {Op::other, 6}},    {"cs", {Op::other, 1}},  {"d", {Op::other, 2}},
        {"f", {Op::other, 0}},   {"f*", {Op::other, 0}},   {"g", {Op::other, 1}},   {"gs", {Op::other, 1}},
        {"h", {Op::other, 0}},   {"i", {Op::other, 1}},    {"j", {Op::other, 1}},   {"k", {Op::other, 4}},
        {"l", {Op::other, 2}},   {"m", {Op::other, 2}},    {"n", {Op::other, 0}},   {"re", {Op::other, 4}},
        {"rg", {Op::other, 3}},  {"ri", {Op::other, 1}},   {"s", {Op::other, 0}},   {"sh", {Op::other, 1}},
        {"v", {Op::other, 4}},   {"w", {Op::other, 1}},    {"y", {Op::other, 4}},
    };
    auto it = table.find(name);
    return it == table.end() ? OpInfo{Op::other, -1} : it->second;
}

bool numbers(const Operand* args, int n) {
    for (int i = 0; i < n; ++i)
        if (args[i].kind != Operand::Kind::number) return false;
    return true;
}

// A one-element sequence to show, as Tj, ' and " show their string.
Operand sequence_of(Operand& item) {
    Operand seq;
    seq.kind = Operand::Kind::array;
    seq.items.push_back(std::move(item));
    return seq;
}

void Reader::run(std::string_view content) {
    ContentReader in(content);
    Operand o;
    while (in.next(o)) {
        if (o.kind == Operand::Kind::keyword)
            execute(o.text);
        else
            stack_args_.push_back(std::move(o));
    }
}

void Reader::execute(const std::string& name) {
    const OpInfo info = lookup(name);
    if (info.op == Op::colour) {
        // Colour operands depend on the colour space; none of them matter here.
        stack_args_.clear();
        return;
    }
    if (info.arity < 0) return;
    const std::size_t n = static_cast<std::size_t>(info.arity);
    if (stack_args_.size() < n) {
        stack_args_.clear();  // too few operands: taken, and the operator does nothing
        return;
    }
    Operand* args = stack_args_.data() + (stack_args_.size() - n);
    auto num = [&](std::size_t k) { return args[k].number; };
    const bool all_numbers = numbers(args, info.arity);
    switch (info.op) {
    case Op::q: q(); break;
    case Op::Q: Q(); break;
    case Op::BT: BT(); break;
    case Op::cm:
        if (all_numbers) cm(num(0), num(1), num(2), num(3), num(4), num(5));
        break;
    case Op::Tm:
        if (all_numbers) Tm(num(0), num(1), num(2), num(3), num(4), num(5));
        break;
    case Op::Td:
        if (all_numbers) Td(num(0), num(1));
        break;
    case Op::TD:
        if (all_numbers) TD(num(0), num(1));
        break;
    case Op::Tstar: Tstar(); break;
    case Op::Tc:
        if (all_numbers) Tc(num(0));
        break;
    case Op::Tw:
        if (all_numbers) Tw(num(0));
        break;
    case Op::Tz:
        if (all_numbers) Tz(num(0));
        break;
    case Op::TL:
        if (all_numbers) TL(num(0));
        break;
    case Op::Ts:
        if (all_numbers) Ts(num(0));
        break;
    case Op::Tf:
        if (args[1].kind == Operand::Kind::number)
            Tf(args[0].kind == Operand::Kind::name ? args[0].text : std::string(), num(1));
        break;
    case Op::TJ: show_operand(args[0]); break;
    case Op::Tj: show_operand(sequence_of(args[0])); break;
    case Op::quote:
        Tstar();
        show_operand(sequence_of(args[0]));
        break;
    case Op::dquote:
        // Sets both spacings and shows the string; like the analysis we follow, it does not
        // move to the next line first.
        if (args[0].kind == Operand::Kind::number && args[1].kind == Operand::Kind::number) {
            Tw(num(0));
            Tc(num(1));
            show_operand(sequence_of(args[2]));
        }
        break;
    default: break;
    }
    stack_args_.resize(stack_args_.size() - n);
}

void Reader::show_operand(const Operand& seq) {
    if (seq.kind != Operand::Kind::array) return;
    std::vector<Item> items;
    items.reserve(seq.items.size());
    for (const auto& v : seq.items) {
        if (v.kind == Operand::Kind::string)
            items.push_back(Item{reinterpret_cast<const unsigned char*>(v.text.data()), v.text.size(), 0});
        else if (v.kind == Operand::Kind::number)
            items.push_back(Item{nullptr, 0, v.number});
    }
    show(items.data(), items.size());
}

void Reader::show(const Item* items, std::size_t n) {
    const FontMetrics* font = ts_.font;
    if (!font) return;
    Matrix matrix = mult(ts_.matrix, ctm_);
    double scaling = ts_.scaling * 0.01;
    double charspace = ts_.charspace * scaling;
    double wordspace = font->multibyte() ? 0 : ts_.wordspace * scaling;
    double dxscale = 0.001 * ts_.fontsize * scaling;
    bool vertical = font->vertical();
    double x = ts_.lx, y = ts_.ly;
    bool needcharspace = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Item& item = items[i];
        if (!item.bytes) {
            (vertical ? y : x) -= item.adjust * dxscale;
            needcharspace = true;
            continue;
        }
        font->decode(item.bytes, item.len, cids_);
        for (int cid : cids_) {
            double& pos = vertical ? y : x;
            if (needcharspace) pos += charspace;
            pos += add_char(translate(matrix, x, y), cid);
            if (cid == 32 && wordspace != 0) pos += wordspace;
            needcharspace = true;
        }
    }
    ts_.lx = x;
    ts_.ly = y;
}

// Adds the glyph drawn with matrix m and returns its advance.
double Reader::add_char(const Matrix& m, int cid) {
    const FontMetrics& font = *ts_.font;
    double fontsize = ts_.fontsize;
    double scaling = ts_.scaling * 0.01;
    double rise = ts_.rise;
    double adv = font.char_width(cid) * fontsize * scaling;
    double llx, lly, urx, ury;
    if (font.vertical()) {
        auto [dvx, dvy] = font.char_disp(cid);
        double vx = dvx ? *dvx * fontsize * 0.001 : fontsize * 0.5;
        double vy = (1000 - dvy) * fontsize * 0.001;
        llx = -vx;
        lly = vy + rise + adv;
        urx = -vx + fontsize;
        ury = vy + rise;
    } else {
        double descent = font.descent() * fontsize;
        llx = 0;
        lly = descent + rise;
        urx = adv;
        ury = descent + rise + fontsize;
    }
    Char ch;
    apply(m, llx, lly, ch.x0, ch.y0);
    apply(m, urx, ury, ch.x1, ch.y1);
    if (ch.x1 < ch.x0) std::swap(ch.x0, ch.x1);
    if (ch.y1 < ch.y0) std::swap(ch.y0, ch.y1);
    ch.text = font.text(cid);
    chars.push_back(std::move(ch));
    return adv;
}

struct StreamDrop {
    fz_context* ctx;
    void operator()(fz_stream* s) const { fz_drop_stream(ctx, s); }
};
struct BufferDrop {
    fz_context* ctx;
    void operator()(fz_buffer* b) const { fz_drop_buffer(ctx, b); }
};

// The page's content streams decoded and joined.
std::string content_bytes(fz_context* ctx, pdf_document* doc, pdf_obj* contents) {
    fz_stream* s = nullptr;
    pdf::guarded(ctx, [&] { s = pdf_open_contents_stream(ctx, doc, contents); });
    std::unique_ptr<fz_stream, StreamDrop> stream(s, StreamDrop{ctx});
    fz_buffer* b = nullptr;
    pdf::guarded(ctx, [&] { b = fz_read_all(ctx, s, 0); });
    std::unique_ptr<fz_buffer, BufferDrop> buffer(b, BufferDrop{ctx});
    unsigned char* data = nullptr;
    std::size_t len = fz_buffer_storage(ctx, b, &data);
    return std::string(reinterpret_cast<const char*>(data), len);
}

// The page's initial transform: media box origin at (0, 0), the page's rotation applied.
Matrix page_matrix(double x0, double y0, double x1, double y1, int rotate) {
    switch (rotate) {
    case 90: return {0, -1, 1, 0, -y0, x1};
    case 180: return {-1, 0, 0, -1, x1, y1};
    case 270: return {0, 1, -1, 0, y1, -x0};
    default: return {1, 0, 0, 1, -x0, -y0};
    }
}

}  // namespace

PageChars read_chars(const pdf::Page& page, FontCache& fonts) {
    fz_context* ctx = page.ctx();
    pdf_page* ppage = page.pdf();
    if (!ppage) throw pdf::Error("not a PDF page");
    pdf_document* doc = page.document().pdf();
    pdf_obj* obj = ppage->obj;

    float box[4] = {0, 0, 612, 792};
    int rotate = 0;
    pdf_obj* resources = nullptr;
    pdf_obj* contents = nullptr;
    pdf_obj* font_dict = nullptr;
    int font_count = 0;
    pdf::guarded(ctx, [&] {
        pdf_obj* mb = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(MediaBox));
        if (pdf_is_array(ctx, mb) && pdf_array_len(ctx, mb) == 4)
            for (int i = 0; i < 4; ++i) box[i] = pdf_array_get_real(ctx, mb, i);
        rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Rotate)));
        resources = pdf_page_resources(ctx, ppage);
        contents = pdf_page_contents(ctx, ppage);
        font_dict = pdf_dict_get(ctx, resources, PDF_NAME(Font));
        font_count = pdf_dict_len(ctx, font_dict);
    });
    rotate = (rotate % 360 + 360) % 360;  // any int, INT_MIN and INT_MAX too

    std::unordered_map<std::string, const FontMetrics*> by_name;
    for (int i = 0; i < font_count; ++i) {
        pdf_obj* key = nullptr;
        pdf_obj* val = nullptr;
        pdf::guarded(ctx, [&] {
            key = pdf_dict_get_key(ctx, font_dict, i);
            val = pdf_dict_get_val(ctx, font_dict, i);
        });
        if (!pdf_is_name(ctx, key)) continue;
        by_name.emplace(pdf_to_name(ctx, key), fonts.get(resources, val));
    }

    Matrix ctm = page_matrix(box[0], box[1], box[2], box[3], rotate);
    PageChars out;
    double ax, ay, bx, by;
    apply(ctm, box[0], box[1], ax, ay);
    apply(ctm, box[2], box[3], bx, by);
    out.width = std::fabs(ax - bx);
    out.height = std::fabs(ay - by);

    std::string content = content_bytes(ctx, doc, contents);
    Reader reader(std::move(by_name), ctm);
    reader.run(content);
    out.chars = std::move(reader.chars);
    return out;
}

}  // namespace layout
