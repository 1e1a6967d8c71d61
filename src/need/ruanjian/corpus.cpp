#include "need/ruanjian/corpus.h"

#include "need/ruanjian/corpus_file.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "text/json.h"
#include "text/utf8.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace need::ruanjian {

using nlohmann::json;

json fetch_corpus(const std::string& key_id) {
    platform::http::Request request;
    request.url = platform::settings().corpus_server + "/corpus/all_words";
    request.query = {{"kid", key_id}};
    request.connect_timeout = 10;
    request.read_timeout = 10;
    const platform::http::Response response = platform::http::send(request);
    return text::parse_json(response.body);
}

void merge_corpus(tranpdf::Corpus& corpus, const json& reply) {
    // An empty object or text has no elements, like an empty list.
    if (reply.is_object() && reply.empty()) return;
    if (reply.is_string() && reply.get_ref<const std::string&>().empty()) return;
    if (!reply.is_array()) throw std::runtime_error("the corpus reply is not a list");
    for (const json& pair : reply) {
        if (!pair.is_object()) throw std::runtime_error("a corpus element is not an object");
        const auto target = pair.find("target");
        const auto source = pair.find("source");
        if (target == pair.end() || source == pair.end() || !target->is_string() || !source->is_string())
            throw std::runtime_error("a corpus element lacks its texts");
        corpus[source->get<std::string>()] = target->get<std::string>();
    }
}

void load_startup_corpus(State& state, platform::Console& console) {
    state.corpus_id = load_variavle(state.corpus_file);
    if (text::length(state.corpus_id) <= 3) return;
    console.write_line("加载远程语料库:" + state.corpus_id);
    try {
        merge_corpus(state.corpus, fetch_corpus(state.corpus_id));
    } catch (...) {
        console.write_line("可能由于网络原因语料库加载失败。");
    }
}

void ciku(State& state, platform::Console& console) {
    console.write_line("该过程需要输入在维墨词库应用中创建的专有语料库key_id，具体流程查看链接" +
                       platform::settings().corpus_server + "/publish/1.html。");
    state.corpus_id = console.read_line("请输入维墨词库中语料库专有的key_id：");
    console.write_line("开始加载远程语料库。");
    try {
        merge_corpus(state.corpus, fetch_corpus(state.corpus_id));
        write_corpus_file(state.corpus_file, state.corpus_id);
        console.write_line("远程语料库加载成功。");
    } catch (...) {
        console.write_line("语料库的key_id不正确，请重新尝试。");
    }
}

void shut(State& state, platform::Console& console) {
    state.corpus_id.clear();
    try {
        write_corpus_file(state.corpus_file, state.corpus_id);
        state.corpus = tranpdf::Corpus();
        console.write_line("关闭成功");
    } catch (...) {
        console.write_line("关闭过程发生异常");
    }
}

}  // namespace need::ruanjian
