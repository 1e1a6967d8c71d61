#include "need/ruanjian/front_end.h"

#include "need/ruanjian/config.h"
#include "need/ruanjian/corpus.h"
#include "need/ruanjian/end_request.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/open_with_app.h"
#include "platform/settings.h"
#include "text/pyparse.h"

namespace need::ruanjian {

const char* const kIntroduction =
    "（1）点击回车Enter打开文件进行翻译。\n"
    "（2）输入词库命令：ciku或简写k，开启并支持更新和更换语料库。输入关闭命令：shut或简写s，关闭语料库功能。\n"
    " (3) 输入更换命令：change或简写c，更换翻译器、排版等信息, 该命令会弹出配置文件，修改后重新运行程序即可。\n";

namespace {

constexpr const char* kPrompt = "请输入指令(出现卡顿情况请点击回车Enter唤醒)：";

// The page range typed by the user; both become 0 when either is not a whole number.
std::pair<long long, long long> ask_page_range(platform::Console& console) {
    const std::string first = console.read_line("请输入开始翻译的页码: ");
    const std::string last = console.read_line("请输入结束翻译的页码: ");
    const auto start = text::parse_int(first);
    const auto end = text::parse_int(last);
    if (!start || !end) return {0, 0};
    return {*start, *end};
}

class FrontEnd {
public:
    FrontEnd(platform::Console& console, State& state, const Pipeline& pipeline)
        : console_(console), state_(state), pipeline_(pipeline) {}

    void start() {
        load_startup_corpus(state_, console_);
        read_config(state_, console_);
        console_.write_line(kIntroduction);
    }

    [[noreturn]] void loop() {
        for (;;) {
            const std::string line = console_.read_line(kPrompt);
            if (line == "exit") throw EndRequest();
            if (line == "ciku" || line == "k") {
                ciku(state_, console_);
            } else if (line == "shut" || line == "s") {
                shut(state_, console_);
            } else if (line == "change" || line == "c") {
                change();
            } else {
                translate();
            }
        }
    }

private:
    [[noreturn]] void change() {
        platform::open_with_app(state_.config_file.string());
        console_.write_line("程序5秒后关闭。");
        platform::sleep_seconds(5);
        throw EndRequest();
    }

    void translate() {
        const std::string file_name =
            platform::open_file_dialog(console_, "请选择pdf文本上传！", "文本", "*.pdf");
        console_.write_line(file_name);
        if (!pipeline_loaded_) {
            pipeline_.load();
            pipeline_loaded_ = true;
        }
        long long start_page = 0;
        long long end_page = 0;
        if (state_.split_page > 0) std::tie(start_page, end_page) = ask_page_range(console_);

        // Without a configuration the values are missing and gathering them fails (to the guard).
        JobRequest job;
        job.corpus = state_.corpus;
        job.file_name = file_name;
        job.translation = state_.translation.value();
        job.key_id = state_.key_id;
        job.secret_id = state_.secret_id;
        job.sleep_seconds = state_.sleep_seconds.value();
        job.watermark = platform::settings().watermark;
        job.offset = state_.offset.value();
        job.start_page = start_page;
        job.end_page = end_page;
        job.font_size = state_.font_size;
        pipeline_.run_job(console_, job);
        console_.write_line(kIntroduction);
    }

    platform::Console& console_;
    State& state_;
    const Pipeline& pipeline_;
    bool pipeline_loaded_ = false;
};

}  // namespace

int run_front_end(platform::Console& console, State& state, const Pipeline& pipeline) {
    try {
        FrontEnd front_end(console, state, pipeline);
        front_end.start();
        front_end.loop();
    } catch (...) {
        // Every way out comes here: exit, change, end of input, Ctrl+C, any failure.
    }
    // The guard's own steps are not guarded: a failing write or Ctrl+C in the wait ends at once.
    try {
        console.write_line("程序退出中,<如果出现异常请联系 " + platform::settings().product_site + ">，5秒后关闭！");
        console.flush();
        platform::sleep_seconds(5);
    } catch (...) {
        return 1;
    }
    return 0;
}

}  // namespace need::ruanjian
