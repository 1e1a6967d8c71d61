#include "need/ruanjian/corpus.h"

#include "need/ruanjian/corpus_file.h"
#include "platform/interrupt.h"
#include "platform/settings.h"
#include "support/files.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>

using need::ruanjian::ciku;
using need::ruanjian::load_startup_corpus;
using need::ruanjian::load_variavle;
using need::ruanjian::merge_corpus;
using need::ruanjian::shut;
using need::ruanjian::State;
using need::ruanjian::write_corpus_file;
using need::tranpdf::Corpus;
using nlohmann::json;
using testing_support::Reply;
using testing_support::TempDir;
using testing_support::TestServer;

namespace {

const std::string kPath = "/corpus/all_words";
const std::string kLoading = "开始加载远程语料库。\n";
const std::string kLoaded = "远程语料库加载成功。\n";
const std::string kWrongKey = "语料库的key_id不正确，请重新尝试。\n";
const std::string kNetwork = "可能由于网络原因语料库加载失败。\n";
const std::string kPrompt = "请输入维墨词库中语料库专有的key_id：";

Reply answer(int status, std::string body, std::string content_type = "application/json", double delay = 0) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    r.delay_seconds = delay;
    return r;
}

std::string pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
    json a = json::array();
    for (const auto& [s, t] : list) a.push_back({{"source", s}, {"target", t}});
    return a.dump();
}

// A corpus server on loopback, the settings pointing at it, and a working folder.
struct Fixture {
    TestServer server;
    platform::ScopedSettings settings{[this] {
        platform::Settings s;
        s.corpus_server = server.url();
        return s;
    }()};
    TempDir dir;
    State state;
    platform::MemoryConsole console;

    Fixture() { state.corpus_file = dir / "corpus"; }
    void reply(Reply r) { server.on("GET", kPath, std::move(r)); }
    std::string help_line() const {
        return "该过程需要输入在维墨词库应用中创建的专有语料库key_id，具体流程查看链接" + server.url() +
               "/publish/1.html。\n";
    }
    std::string ciku_output(const std::string& outcome) const { return help_line() + kPrompt + kLoading + outcome; }
};

}  // namespace

TEST(MergeCorpus, Shapes) {
    struct Case {
        const char* what;
        std::string reply;
        bool ok;
        Corpus expected;
    };
    const Corpus start = {{"old", "旧"}, {"x", "X0"}};
    const Case cases[] = {
        {"pairs", pairs({{"x", "X1"}, {"y", "Y"}}), true, {{"old", "旧"}, {"x", "X1"}, {"y", "Y"}}},
        {"later pair wins", pairs({{"a", "1"}, {"a", "2"}}), true, {{"old", "旧"}, {"x", "X0"}, {"a", "2"}}},
        {"other fields ignored", R"([{"id":7,"source":"a","target":"b"}])", true, {{"old", "旧"}, {"x", "X0"}, {"a", "b"}}},
        {"empty array", "[]", true, start},
        {"empty object", "{}", true, start},
        {"empty text", R"("")", true, start},
        {"object", R"({"source":"a","target":"b"})", false, start},
        {"text", R"("ab")", false, start},
        {"number", "5", false, start},
        {"null", "null", false, start},
        {"bad element midway", R"([{"source":"a","target":"1"},{"source":"b"},{"source":"c","target":"3"}])", false,
         {{"old", "旧"}, {"x", "X0"}, {"a", "1"}}},
        {"element not an object", R"([{"source":"a","target":"1"},["b","2"]])", false, {{"old", "旧"}, {"x", "X0"}, {"a", "1"}}},
        {"target not a text", R"([{"source":"a","target":1}])", false, start},
        {"source not a text", R"([{"source":null,"target":"1"}])", false, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Corpus corpus = start;
        if (c.ok) {
            EXPECT_NO_THROW(merge_corpus(corpus, json::parse(c.reply)));
        } else {
            EXPECT_ANY_THROW(merge_corpus(corpus, json::parse(c.reply)));
        }
        EXPECT_EQ(corpus, c.expected);
    }
}

TEST(StartupCorpus, FetchesOnlyKeyIdsLongerThanThreeCharacters) {
    struct Case {
        std::string key_id;
        bool fetched;
    };
    const Case cases[] = {
        {"", false}, {"abc", false}, {"中文中", false}, {"abcd", true}, {"中文中文", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key_id);
        Fixture f;
        f.reply(answer(200, pairs({{"cat", "猫"}})));
        write_corpus_file(f.state.corpus_file, c.key_id);
        load_startup_corpus(f.state, f.console);
        EXPECT_EQ(f.state.corpus_id, c.key_id);
        if (c.fetched) {
            EXPECT_EQ(f.console.output(), "加载远程语料库:" + c.key_id + "\n");
            ASSERT_EQ(f.server.request_count(), 1u);
            EXPECT_EQ(f.server.requests()[0].query, (platform::http::Pairs{{"kid", c.key_id}}));
            EXPECT_EQ(f.state.corpus, (Corpus{{"cat", "猫"}}));
        } else {
            EXPECT_EQ(f.console.output(), "");
            EXPECT_EQ(f.server.request_count(), 0u);
            EXPECT_TRUE(f.state.corpus.empty());
        }
    }
}

TEST(StartupCorpus, FailedLoadsGetTheirMessageAndStartUpGoesOn) {
    const std::pair<const char*, Reply> replies[] = {
        {"not JSON", answer(200, "<html>busy</html>", "text/html")},
        {"not a list", answer(200, R"({"error":"no such corpus"})")},
        {"error status without a list", answer(500, "oops", "text/plain")},
    };
    for (const auto& [what, reply] : replies) {
        SCOPED_TRACE(what);
        Fixture f;
        f.reply(reply);
        write_corpus_file(f.state.corpus_file, "abcd");
        EXPECT_NO_THROW(load_startup_corpus(f.state, f.console));
        EXPECT_EQ(f.console.output(), "加载远程语料库:abcd\n" + kNetwork);
    }
}

TEST(StartupCorpus, UnreachableServerIsAFailedLoad) {
    std::string url;
    {
        TestServer gone;
        url = gone.url();
    }
    platform::Settings s;
    s.corpus_server = url;
    platform::ScopedSettings settings(s);
    TempDir dir;
    State state;
    state.corpus_file = dir / "corpus";
    write_corpus_file(state.corpus_file, "abcd");
    platform::MemoryConsole console;
    load_startup_corpus(state, console);
    EXPECT_EQ(console.output(), "加载远程语料库:abcd\n" + kNetwork);
}

TEST(StartupCorpus, MissingOrBrokenCacheFileEscapesWithoutAMessage) {
    Fixture f;
    EXPECT_THROW(load_startup_corpus(f.state, f.console), need::ruanjian::CorpusFileError);
    testing_support::write_file(f.state.corpus_file, "\x80\x03\x58\x09");
    EXPECT_THROW(load_startup_corpus(f.state, f.console), need::ruanjian::CorpusFileError);
    EXPECT_EQ(f.console.output(), "");
    EXPECT_EQ(f.server.request_count(), 0u);
}

TEST(Ciku, LoadsMergesAndRemembersTheKeyId) {
    Fixture f;
    f.reply(answer(200, pairs({{"cat", "猫"}, {"dog", "狗"}})));
    f.state.corpus = {{"old", "旧"}};
    f.console.add_input("key1");
    ciku(f.state, f.console);
    EXPECT_EQ(f.console.output(), f.ciku_output(kLoaded));
    EXPECT_EQ(f.state.corpus, (Corpus{{"old", "旧"}, {"cat", "猫"}, {"dog", "狗"}}));
    EXPECT_EQ(f.state.corpus_id, "key1");
    EXPECT_EQ(load_variavle(f.state.corpus_file), "key1");

    ASSERT_EQ(f.server.request_count(), 1u);
    const auto request = f.server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kPath);
    EXPECT_EQ(request.raw_query, "kid=key1");
    EXPECT_EQ(request.body, "");
}

TEST(Ciku, KeyIdReachesTheServerWhole) {
    Fixture f;
    f.reply(answer(200, "[]"));
    const std::string key_id = " a b&c=d#e+f%中 ";
    f.console.add_input(key_id);
    ciku(f.state, f.console);
    ASSERT_EQ(f.server.request_count(), 1u);
    EXPECT_EQ(f.server.requests()[0].path, kPath);
    EXPECT_EQ(f.server.requests()[0].raw_query, "kid=+a+b%26c%3Dd%23e%2Bf%25%E4%B8%AD+");
    EXPECT_EQ(f.server.requests()[0].query, (platform::http::Pairs{{"kid", key_id}}));
    EXPECT_EQ(load_variavle(f.state.corpus_file), key_id);
}

TEST(Ciku, RepliesWithoutElementsSucceed) {
    for (const char* body : {"[]", "{}", R"("")"}) {
        SCOPED_TRACE(body);
        Fixture f;
        f.reply(answer(200, body));
        f.console.add_input("");  // the empty key id is sent and stored too
        ciku(f.state, f.console);
        EXPECT_EQ(f.console.output(), f.ciku_output(kLoaded));
        EXPECT_EQ(f.server.requests().at(0).query, (platform::http::Pairs{{"kid", ""}}));
        EXPECT_EQ(load_variavle(f.state.corpus_file), "");
    }
}

TEST(Ciku, ErrorStatusWithAListIsMerged) {
    Fixture f;
    f.reply(answer(503, pairs({{"cat", "猫"}})));
    f.console.add_input("key1");
    ciku(f.state, f.console);
    EXPECT_EQ(f.console.output(), f.ciku_output(kLoaded));
    EXPECT_EQ(f.state.corpus, (Corpus{{"cat", "猫"}}));
}

TEST(Ciku, FailuresKeepEarlierPairsAndThePreviousKeyId) {
    const std::pair<const char*, Reply> replies[] = {
        {"not a list", answer(200, R"({"source":"a","target":"b"})")},
        {"not JSON", answer(200, "", "text/plain")},
        {"bad element midway", answer(200, R"([{"source":"cat","target":"猫"},{"target":"x"},{"source":"dog","target":"狗"}])")},
        {"not found", answer(404, "Not Found", "text/plain")},
    };
    for (const auto& [what, reply] : replies) {
        SCOPED_TRACE(what);
        Fixture f;
        f.reply(reply);
        write_corpus_file(f.state.corpus_file, "before");
        f.console.add_input("after");
        ciku(f.state, f.console);
        EXPECT_EQ(f.console.output(), f.ciku_output(kWrongKey));
        EXPECT_EQ(f.state.corpus_id, "after");  // taken at once, before the load
        EXPECT_EQ(load_variavle(f.state.corpus_file), "before");
        if (std::string(what) == "bad element midway") {
            EXPECT_EQ(f.state.corpus, (Corpus{{"cat", "猫"}}));
        } else {
            EXPECT_TRUE(f.state.corpus.empty());
        }
    }
}

TEST(Ciku, CacheFileThatCannotBeWrittenIsAFailure) {
    Fixture f;
    f.reply(answer(200, pairs({{"cat", "猫"}})));
    f.state.corpus_file = f.dir / "no-such-folder" / "corpus";
    f.console.add_input("key1");
    ciku(f.state, f.console);
    EXPECT_EQ(f.console.output(), f.ciku_output(kWrongKey));
    EXPECT_EQ(f.state.corpus, (Corpus{{"cat", "猫"}}));
}

TEST(Ciku, TwoLoadsMergeWithTheSecondWinning) {
    Fixture f;
    f.server.on("GET", kPath, [](const testing_support::RecordedRequest& r) {
        if (r.query.at(0).second == "first") return answer(200, pairs({{"cat", "猫1"}, {"dog", "狗"}}));
        return answer(200, pairs({{"cat", "猫2"}, {"cow", "牛"}}));
    });
    f.console.add_input("first");
    f.console.add_input("second");
    ciku(f.state, f.console);
    ciku(f.state, f.console);
    EXPECT_EQ(f.state.corpus, (Corpus{{"cat", "猫2"}, {"dog", "狗"}, {"cow", "牛"}}));
    EXPECT_EQ(load_variavle(f.state.corpus_file), "second");
}

TEST(Ciku, EndOfInputAtThePromptEscapes) {
    Fixture f;
    EXPECT_THROW(ciku(f.state, f.console), platform::EndOfInput);
    EXPECT_EQ(f.console.output(), f.help_line() + kPrompt);
    EXPECT_EQ(f.server.request_count(), 0u);
}

TEST(Ciku, CtrlCDuringTheLoadIsAFailedLoad) {
    Fixture f;
    f.server.on("GET", kPath, [](const testing_support::RecordedRequest&) {
        platform::request_interrupt();
        return answer(200, "[]", "application/json", 5);
    });
    f.console.add_input("key1");
    ciku(f.state, f.console);
    EXPECT_EQ(f.console.output(), f.ciku_output(kWrongKey));
    EXPECT_FALSE(platform::interrupt_pending());
    EXPECT_FALSE(std::filesystem::exists(f.state.corpus_file));
}

TEST(Ciku, ServerThatSendsNothingTimesOutAfterTenSeconds) {
    Fixture f;
    f.reply(answer(200, "[]", "application/json", 30));
    f.console.add_input("key1");
    const auto start = std::chrono::steady_clock::now();
    ciku(f.state, f.console);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(f.console.output(), f.ciku_output(kWrongKey));
    EXPECT_GE(waited, 9.5);
    EXPECT_LT(waited, 20);
}

TEST(Shut, EmptiesTheCorpusAndTheCacheFile) {
    Fixture f;
    f.state.corpus = {{"cat", "猫"}};
    f.state.corpus_id = "key1";
    write_corpus_file(f.state.corpus_file, "key1");
    shut(f.state, f.console);
    EXPECT_EQ(f.console.output(), "关闭成功\n");
    EXPECT_TRUE(f.state.corpus.empty());
    EXPECT_EQ(f.state.corpus_id, "");
    EXPECT_EQ(testing_support::read_file(f.state.corpus_file), std::string("\x80\x03\x58\0\0\0\0\x71\0\x2e", 10));
}

TEST(Shut, WithoutAnActiveCorpusStillWritesTheFile) {
    Fixture f;
    shut(f.state, f.console);
    EXPECT_EQ(f.console.output(), "关闭成功\n");
    EXPECT_EQ(load_variavle(f.state.corpus_file), "");
}

TEST(Shut, CacheFileThatCannotBeWrittenKeepsTheCorpus) {
    Fixture f;
    f.state.corpus = {{"cat", "猫"}};
    f.state.corpus_id = "key1";
    f.state.corpus_file = f.dir / "no-such-folder" / "corpus";
    shut(f.state, f.console);
    EXPECT_EQ(f.console.output(), "关闭过程发生异常\n");
    EXPECT_EQ(f.state.corpus, (Corpus{{"cat", "猫"}}));
    EXPECT_EQ(f.state.corpus_id, "");
}
