#include "need/tranpdf/job.h"

#include "layout/layout.h"
#include "need/tranpdf/bilingual.h"
#include "need/tranpdf/dictionary.h"
#include "need/tranpdf/fanyi.h"
#include "need/tranpdf/final_request.h"
#include "need/tranpdf/generated_name.h"
#include "need/tranpdf/page_blocks.h"
#include "need/tranpdf/page_loop.h"
#include "need/tranpdf/paths.h"
#include "need/tranpdf/working_copy.h"
#include "need/tranpdf/words.h"
#include "pdf/document.h"
#include "platform/clock.h"
#include "platform/fallback_fonts.h"
#include "platform/files.h"
#include "platform/http.h"
#include "text/pyformat.h"
#include "text/utf8.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace need::tranpdf {
namespace {

// "paper.pdf" with pages 2 to 5 becomes "paper_2_5.pdf": the last 4 characters give way.
std::string ranged_name(const std::string& name, long long start_page, long long end_page) {
    std::u32string chars = text::to_u32(name);
    chars.resize(chars.size() >= 4 ? chars.size() - 4 : 0);
    return text::to_utf8(chars) + "_" + std::to_string(start_page) + "_" + std::to_string(end_page) + ".pdf";
}

// Saves through a temporary file beside the final one, so a failed save never leaves a damaged
// document under the final name. A document without pages is not saved.
void save_atomically(const pdf::Document& doc, const std::string& path) {
    if (doc.page_count() == 0) throw std::runtime_error("a document without pages cannot be saved");
    platform::PendingFile pending(path);
    doc.save(pending.temp_path(), kTranslatedSave);
    pending.commit();
}

std::optional<std::string> run_job(platform::Console& console, const Corpus& corpus, const std::string& file_name,
                                   std::string translations, const std::string& key_id, const std::string& secret_id,
                                   double sleep_seconds, const std::string& watermark, long long offset,
                                   long long start_page, long long end_page, long long font_size) {
    if (!platform::path_exists(file_name)) {
        console.write_line("输入的文件不存在。");
        return "false";
    }
    const auto [folder, name] = split_path(file_name);
    std::string working_copy = join_path(folder, "backup_" + name);
    if (platform::path_exists(working_copy)) working_copy = join_path(folder, "backup_" + generated_name(folder, {"backup_"}));

    std::string basic_dir = name;
    if (end_page > 0) {
        copy_pdf(console, file_name, working_copy, static_cast<int>(offset), static_cast<int>(start_page),
                 static_cast<int>(end_page));
        basic_dir = ranged_name(name, start_page, end_page);
    } else {
        copy_pdf(console, file_name, working_copy, static_cast<int>(offset));
    }

    console.write_line("\r程序开始利用临时的备份文件进行文献翻译");
    const double t0 = platform::now_seconds();

    std::optional<pdf::Document> cur_pdf;
    if (platform::path_exists(working_copy)) {
        try {
            cur_pdf.emplace(pdf::Document::open(working_copy));
        } catch (const pdf::Error&) {
        }
    }
    if (!cur_pdf) {
        console.write_line("输入文件有误，不是pdf文件或不存在该文件。");
        return "false";
    }

    open_dictionary(platform::settings().enchant_dict);
    const std::vector<layout::LayoutPage> page_layouts = layout::analyse(working_copy);

    PageLoopOptions options;
    options.key_id = key_id;
    options.secret_id = secret_id;
    options.sleep_seconds = sleep_seconds;
    options.watermark = watermark;
    options.start_page = static_cast<int>(start_page);
    options.font_size = static_cast<int>(font_size);
    const PageAnalyser analyser = [&page_layouts](const pdf::Page& page, int page_num) {
        return analyse_page(page, page_layouts.at(static_cast<size_t>(page_num)));
    };
    const Engine engine = [](const std::string& text, const std::string& translation, const std::string& api_key,
                             const std::string& secretKey, double seconds) {
        return fanyi(text, translation, api_key, secretKey, seconds);
    };
    translate_pages(*cur_pdf, analyser, corpus, translations, options, engine, console);

    std::string merged_file = join_path(folder, "merged_translated_" + basic_dir);
    std::string translated_file_name = join_path(folder, "translated_" + basic_dir);
    if (platform::path_exists(translated_file_name) || platform::path_exists(merged_file)) {
        basic_dir = generated_name(folder, {"", "merged_"});
        merged_file = join_path(folder, "merged_" + basic_dir);
        translated_file_name = join_path(folder, basic_dir);
    }
    console.write_line("生成的翻译文件名称为:" + translated_file_name);

    try {
        save_atomically(*cur_pdf, translated_file_name);
        platform::sleep_seconds(1);
        cur_pdf.reset();
        merge_pages(console, working_copy, translated_file_name, merged_file);
    } catch (...) {
        console.write_line("生成文件出现异常");
    }
    console.write_line("\r生成的合成文件名称为:" + merged_file);
    const double t1 = platform::now_seconds();

    try {
        if (platform::path_exists(working_copy)) std::filesystem::remove(platform::fs_path(working_copy));
    } catch (...) {
        console.write_line("删除临时文件失败");
    }
    console.write_line("\r总的翻译时间为: " + text::format_g(t1 - t0) + " 秒。");
    send_final_request();
    return std::nullopt;
}

}  // namespace

void load_pipeline() { check_word_list(); }

void warm_up() {
    load_word_list_early();
    check_dictionary_early(platform::settings().enchant_dict);
    platform::look_up_fallback_fonts_early();
    platform::http::start_early();
}

std::optional<std::string> trans_pdf(platform::Console& console, const Corpus& corpus, const std::string& file_name,
                                     std::string translations, const std::string& key_id,
                                     const std::string& secret_id, double sleep_seconds, const std::string& watermark,
                                     long long offset, long long start_page, long long end_page,
                                     long long font_size) {
    try {
        return run_job(console, corpus, file_name, std::move(translations), key_id, secret_id, sleep_seconds,
                       watermark, offset, start_page, end_page, font_size);
    } catch (...) {
        console.write_line("翻译的全过程出现异常");
        return std::nullopt;
    }
}

}  // namespace need::tranpdf
