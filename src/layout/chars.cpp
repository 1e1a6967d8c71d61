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

// The interpreter's view of the content: MuPDF parses the operators and calls these; the text
// state is kept here because the layout analysis positions glyphs by its own rules (the text
// state is part of what q/Q save, a string's first glyph gets no character spacing).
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

// How many operands each operator takes; operators not listed take none and leave the stack.
int arity(const std::string& op) {
    static const std::unordered_map<std::string, int> table = {
        {"B", 0},   {"BDC", 2}, {"BMC", 1}, {"BT", 0},  {"BX", 0},  {"B*", 0}, {"CS", 1},
        {"DP", 2},  {"Do", 1},  {"EI", 1},  {"EMC", 0}, {"ET", 0},  {"EX", 0}, {"F", 0},
        {"G", 1},   {"J", 1},   {"K", 4},   {"M", 1},   {"MP", 1},  {"Q", 0},  {"RG", 3},
        {"S", 0},   {"TD", 2},  {"TJ", 1},  {"TL", 1},  {"T*", 0},  {"Tc", 1}, {"Td", 2},
        {"Tf", 2},  {"Tj", 1},  {"Tm", 6},  {"Tr", 1},  {"Ts", 1},  {"Tw", 1}, {"Tz", 1},
        {"W", 0},   {"W*", 0},  {"'", 1},   {"\"", 3}, {"b", 0},   {"b*", 0}, {"c", 6},
        {"cm", 6},  {"cs", 1},  {"d", 2},   {"f", 0},   {"f*", 0},  {"g", 1},  {"gs", 1},
        {"h", 0},   {"i", 1},   {"j", 1},   {"k", 4},   {"l", 2},   {"m", 2},  {"n", 0},
        {"q", 0},   {"re", 4},  {"rg", 3},  {"ri", 1},  {"s", 0},   {"sh", 1}, {"v", 4},
        {"w", 1},   {"y", 4},
    };
    auto it = table.find(op);
    return it == table.end() ? -1 : it->second;
}

bool numbers(const std::vector<Operand>& args) {
    for (const auto& a : args)
        if (a.kind != Operand::Kind::number) return false;
    return true;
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

void Reader::execute(const std::string& op) {
    int n = arity(op);
    if (op == "sc" || op == "scn" || op == "SC" || op == "SCN") {
        // Colour operands depend on the colour space; none of them matter here.
        stack_args_.clear();
        return;
    }
    if (n < 0) return;
    std::vector<Operand> args;
    std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), stack_args_.size());
    args.assign(std::make_move_iterator(stack_args_.end() - static_cast<std::ptrdiff_t>(take)),
                std::make_move_iterator(stack_args_.end()));
    stack_args_.resize(stack_args_.size() - take);
    if (static_cast<int>(args.size()) != n) return;
    auto num = [&](std::size_t k) { return args[k].number; };
    if (op == "q") {
        q();
    } else if (op == "Q") {
        Q();
    } else if (op == "BT") {
        BT();
    } else if (op == "cm") {
        if (numbers(args)) cm(num(0), num(1), num(2), num(3), num(4), num(5));
    } else if (op == "Tm") {
        if (numbers(args)) Tm(num(0), num(1), num(2), num(3), num(4), num(5));
    } else if (op == "Td" || op == "TD") {
        if (!numbers(args)) return;
        if (op == "Td")
            Td(num(0), num(1));
        else
            TD(num(0), num(1));
    } else if (op == "T*") {
        Tstar();
    } else if (op == "Tc" || op == "Tw" || op == "Tz" || op == "TL" || op == "Ts") {
        if (!numbers(args)) return;
        double v = num(0);
        if (op == "Tc") Tc(v);
        else if (op == "Tw") Tw(v);
        else if (op == "Tz") Tz(v);
        else if (op == "TL") TL(v);
        else Ts(v);
    } else if (op == "Tf") {
        if (args[1].kind != Operand::Kind::number) return;
        Tf(args[0].kind == Operand::Kind::name ? args[0].text : std::string(), num(1));
    } else if (op == "TJ") {
        show_operand(args[0]);
    } else if (op == "Tj") {
        Operand seq;
        seq.kind = Operand::Kind::array;
        seq.items.push_back(std::move(args[0]));
        show_operand(seq);
    } else if (op == "'") {
        Tstar();
        Operand seq;
        seq.kind = Operand::Kind::array;
        seq.items.push_back(std::move(args[0]));
        show_operand(seq);
    } else if (op == "\"") {
        // Sets both spacings and shows the string; like the analysis we follow, it does not
        // move to the next line first.
        if (args[0].kind != Operand::Kind::number || args[1].kind != Operand::Kind::number) return;
        Tw(num(0));
        Tc(num(1));
        Operand seq;
        seq.kind = Operand::Kind::array;
        seq.items.push_back(std::move(args[2]));
        show_operand(seq);
    }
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
    rotate = ((rotate + 360) % 360 + 360) % 360;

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
