#include "support/golden.h"

#include <zlib.h>

#include <cctype>
#include <memory>
#include <stdexcept>

namespace testing_support {

const std::vector<std::string>& golden_fixtures() {
    static const std::vector<std::string> names = {
        "arxiv-0807.3577.pdf", "tracemonkey-pldi-09.pdf", "submission-363.pdf",
        "two-pages.pdf",       "jo.pdf",                  "no-xref-simple1.pdf",
        "broken-zen-of-python.pdf", "broken-recursive-xobjects.pdf"};
    return names;
}

nlohmann::json read_golden(const std::string& fixture) {
    std::string stem = fixture.substr(0, fixture.rfind('.'));
    std::string path = std::string(VELMO_SOURCE_DIR) + "/tests/golden/" + stem + ".json.gz";
    std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(path.c_str(), "rb"), gzclose);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string data;
    char buf[1 << 16];
    int n;
    while ((n = gzread(in.get(), buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
    if (n < 0) throw std::runtime_error("cannot read " + path);
    return nlohmann::json::parse(data);
}

std::string fixture_test_name(const testing::TestParamInfo<std::string>& info) {
    std::string n = info.param.substr(0, info.param.rfind('.'));
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

}  // namespace testing_support
