#pragma once
// A report file in the temp folder, named after the running test, removed afterwards; and the
// whole of a file as bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa::test {

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TempReport {
  std::filesystem::path path;
  // `kind` names the writer ("json"), and is the file's extension.
  explicit TempReport(std::string_view kind) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path = std::filesystem::temp_directory_path() / (std::string("fdsa_") + std::string(kind) + "_" +
                                                      info->test_suite_name() + "_" + info->name() + "." +
                                                      std::string(kind));
  }
  ~TempReport() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  TempReport(const TempReport&) = delete;
  TempReport& operator=(const TempReport&) = delete;

  // What a writer left in the file; its error fails the test.
  std::string read(const Status& st, std::string_view what = "") const {
    EXPECT_TRUE(st.has_value()) << what << (st ? "" : st.error().text);
    return readAll(path);
  }
};

}  // namespace fdsa::test
