// The program as the user meets it: start-up, the command loop and the one way out.
#pragma once

#include "need/ruanjian/state.h"
#include "need/tranpdf/types.h"
#include "platform/console.h"

#include <functional>
#include <optional>
#include <string>

namespace need::ruanjian {

// The parameters of one job, as the front end gathers them.
struct JobRequest {
    tranpdf::Corpus corpus;
    std::string file_name;
    std::string translation;
    std::string key_id;
    std::string secret_id;
    double sleep_seconds = 0;
    std::string watermark;
    long long offset = 0;
    long long start_page = 0;
    long long end_page = 0;
    long long font_size = 9;
};

// What the front end runs; the real program uses the pipeline, tests may put in their own.
struct Pipeline {
    std::function<void()> load;                          // once, at the first translation
    std::function<void(platform::Console&, const JobRequest&)> run_job;
    // The real pipeline: load_pipeline and trans_pdf.
    static Pipeline real();
};

// The introduction text, printed before the first prompt and after every translation.
extern const char* const kIntroduction;

// Runs start-up and the command loop inside the main guard, which ends every run: it prints the
// exit message, waits 5 seconds and returns the exit code (0; 1 when Ctrl+C cuts that wait).
int run_front_end(platform::Console& console, State& state, const Pipeline& pipeline = Pipeline::real());

}  // namespace need::ruanjian
