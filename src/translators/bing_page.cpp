#include "translators/bing_page.h"

#include "translators/error.h"

#include <gumbo.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace translators {
namespace {

// Debian's Gumbo frees a parse with the options it was made with; the maintained fork that the
// Windows build compiles (from nokogiri's sources) needs only the parse.
template <typename Output>
void destroy_parse(Output* output) {
    if constexpr (requires { gumbo_destroy_output(&kGumboDefaultOptions, output); })
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    else
        gumbo_destroy_output(output);
}

struct GumboOutputDeleter {
    void operator()(GumboOutput* output) const { destroy_parse(output); }
};
using ParsedHtml = std::unique_ptr<GumboOutput, GumboOutputDeleter>;

// The attribute `wanted` of the first element (document order) whose id is `id`.
std::optional<std::string> attribute_of_id(const GumboNode* root, const char* id, const char* wanted) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& element = node->v.element;
        const GumboAttribute* node_id = gumbo_get_attribute(&element.attributes, "id");
        if (node_id && std::string_view(node_id->value) == id) {
            const GumboAttribute* value = gumbo_get_attribute(&element.attributes, wanted);
            if (!value) return std::nullopt;
            return std::string(value->value);
        }
        for (unsigned i = element.children.length; i-- > 0;)
            stack.push_back(static_cast<const GumboNode*>(element.children.data[i]));
    }
    return std::nullopt;
}

// The text between `IG:"` and the next quote.
std::optional<std::string> find_ig(const std::string& html) {
    static const std::string marker = "IG:\"";
    const std::size_t start = html.find(marker);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t from = start + marker.size();
    const std::size_t end = html.find('"', from);
    if (end == std::string::npos || end == from) return std::nullopt;
    return html.substr(from, end - from);
}

// The array literal assigned to the page variable `name`, read as JSON.
std::optional<nlohmann::json> find_array(const std::string& html, const std::string& name) {
    std::size_t at = html.find(name);
    if (at == std::string::npos) return std::nullopt;
    at = html.find_first_not_of(" \t\r\n", at + name.size());
    if (at == std::string::npos || html[at] != '=') return std::nullopt;
    at = html.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos || html[at] != '[') return std::nullopt;
    // Reading from a stream stops after the first complete value, whatever follows it.
    std::istringstream in(html.substr(at));
    nlohmann::json value;
    try {
        in >> value;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!value.is_array()) return std::nullopt;
    return value;
}

}  // namespace

BingPageParams read_bing_page(const std::string& html) {
    BingPageParams params;

    std::optional<std::string> ig = find_ig(html);
    if (!ig) throw Error("Bing page without IG");
    params.ig = std::move(*ig);

    ParsedHtml parsed(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
    if (!parsed) throw Error("Bing page could not be parsed");
    std::optional<std::string> iid = attribute_of_id(parsed->root, "tta_outGDCont", "data-iid");
    if (!iid) iid = attribute_of_id(parsed->root, "rich_tta", "data-iid");
    if (!iid || iid->empty()) throw Error("Bing page without IID");
    params.iid = std::move(*iid);

    std::optional<nlohmann::json> helper = find_array(html, "params_AbusePreventionHelper");
    if (!helper) helper = find_array(html, "params_RichTranslateHelper");
    if (!helper || helper->size() < 2) throw Error("Bing page without key and token");
    const nlohmann::json& key = (*helper)[0];
    const nlohmann::json& token = (*helper)[1];
    if (key.is_string())
        params.key = key.get<std::string>();
    else if (key.is_number_integer())
        params.key = key.dump();
    else
        throw Error("Bing page with an unreadable key");
    if (!token.is_string() || token.get_ref<const std::string&>().empty()) throw Error("Bing page without token");
    params.token = token.get<std::string>();
    return params;
}

}  // namespace translators
