// The pipeline the program runs; kept apart so that tests of the front end link without it.
#include "need/ruanjian/front_end.h"
#include "need/tranpdf/job.h"

namespace need::ruanjian {

Pipeline Pipeline::real() {
    tranpdf::warm_up();
    Pipeline p;
    p.load = [] { tranpdf::load_pipeline(); };
    p.run_job = [](platform::Console& console, const JobRequest& j) {
        tranpdf::trans_pdf(console, j.corpus, j.file_name, j.translation, j.key_id, j.secret_id, j.sleep_seconds,
                           j.watermark, j.offset, j.start_page, j.end_page, j.font_size);
    };
    return p;
}

}  // namespace need::ruanjian
