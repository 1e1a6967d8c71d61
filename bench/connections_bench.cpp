// The requests of a job of 40 blocks, sent in a client loop to one HTTPS service whose every new
// connection costs a fixed delay (the round trips of a TCP and TLS handshake with a distant
// server): milliseconds per block and connections per job, for the HTTP layer as it is ("kept")
// and, when the build found it, as it was before connections were kept open ("before"), in one
// run. The argument is the delay in milliseconds.
#include "need/private/deepl.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "support/deepl_service.h"
#include "support/test_server.h"

#ifdef VELMO_HTTP_BEFORE_HEADER
#define platform velmo_before
#include VELMO_HTTP_BEFORE_HEADER
#include VELMO_SETTINGS_BEFORE_HEADER
#undef platform
#endif

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using testing_support::TestServer;

constexpr int kBlocks = 40;
const std::string kKey = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9:fx";
const std::string kText = "The trace tree is the unit of compilation and of optimisation in this design.";

// The service, with `delay_ms` before it takes up each new connection.
struct Service {
    explicit Service(double delay_ms) {
        testing_support::serve_deepl(server, kKey, R"({"translations":[{"text":"追踪树是编译和优化的单位。"}]})");
        server.delay_new_connections(delay_ms / 1000);
    }
    TestServer server{TestServer::Tls::on};
};

using Clock = std::chrono::steady_clock;

void report(benchmark::State& state, const Service& service, Clock::duration spent) {
    const double jobs = static_cast<double>(state.iterations());
    state.counters["connections_per_job"] = static_cast<double>(service.server.connection_count()) / jobs;
    state.counters["ms_per_block"] = std::chrono::duration<double, std::milli>(spent).count() / (jobs * kBlocks);
}

// Today's client and HTTP layer: one DeepL request per block.
void BM_Kept(benchmark::State& state) {
    Service service(static_cast<double>(state.range(0)));
    platform::Settings settings;
    settings.deepl_host = service.server.host();
    settings.ca_bundle = TestServer::ca_file();
    platform::ScopedSettings scoped(settings);
    Clock::duration spent{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int block = 0; block < kBlocks; ++block) {
            const need::private_::DeeplTranslator translator(kKey);
            benchmark::DoNotOptimize(translator.translate(kText, translator.AUTO, translator.ZH));
        }
        spent += Clock::now() - start;
        // A new job starts without the connections of the last one, as a new run of the program.
        state.PauseTiming();
        service.server.close_connections_after(1);
        (void)platform::http::send([&] {
            platform::http::Request r;
            r.url = service.server.url() + "/end-of-job";
            return r;
        }());
        service.server.close_connections_after(0);
        state.ResumeTiming();
    }
    report(state, service, spent);
}

#ifdef VELMO_HTTP_BEFORE_HEADER
// The HTTP layer before connections were kept open, sending the same request per block.
void BM_Before(benchmark::State& state) {
    Service service(static_cast<double>(state.range(0)));
    velmo_before::Settings settings;
    settings.ca_bundle = TestServer::ca_file();
    velmo_before::ScopedSettings scoped(settings);
    velmo_before::http::Request request;
    request.method = "POST";
    request.url = service.server.url() + testing_support::kDeeplPath;
    request.headers = {{"Authorization", "DeepL-Auth-Key " + kKey}, {"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = velmo_before::http::form_encode(velmo_before::http::Pairs{{"text", kText}, {"target_lang", "ZH"}});
    Clock::duration spent{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int block = 0; block < kBlocks; ++block) {
            const auto reply = velmo_before::http::send(request);
            if (reply.status != 200) state.SkipWithError("the service refused the request");
            benchmark::DoNotOptimize(reply.body);
        }
        spent += Clock::now() - start;
    }
    report(state, service, spent);
}
BENCHMARK(BM_Before)->Name("client_loop_40_blocks/before")->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
#endif

BENCHMARK(BM_Kept)->Name("client_loop_40_blocks/kept")->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
