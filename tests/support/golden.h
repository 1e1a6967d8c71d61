// Golden files: what the reference readers report for the shared fixtures, written by
// tools/make_goldens.py into tests/golden/<fixture>.json.gz.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace testing_support {

// The fixtures that have golden files, by file name.
const std::vector<std::string>& golden_fixtures();

// The golden data of a fixture ("arxiv-0807.3577.pdf" reads arxiv-0807.3577.json.gz); throws
// std::runtime_error when the file is missing or damaged.
nlohmann::json read_golden(const std::string& fixture);

// The name of a test over fixtures: the file name without its ending, as an identifier.
std::string fixture_test_name(const testing::TestParamInfo<std::string>& info);

}  // namespace testing_support
