// Every report writer, on a path whose folder does not exist: the system's reason, no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "report/csv.h"
#include "report/html.h"
#include "report/json.h"
#include "report/result_builder.h"

namespace fdsa {
namespace {

namespace fs = std::filesystem;

// Each writer gets a path inside a folder that does not exist. It must return an error whose text
// is the system's message, and leave nothing behind.
TEST(ReportWriters, WriteFailureIsTheSystemsReason) {
  struct Case {
    const char* what;
    std::function<Status(const std::string&, const Result&)> write;
  };
  // JSON and HTML writers take (path, result) directly; the CSV writer takes a third argument
  // choosing the folders or files table, so lambdas adapt it.
  const Case cases[] = {
      {"json", writeJSON},
      {"html", writeHTML},
      {"csv folders", [](const std::string& p, const Result& r) { return writeCSV(p, r, "folders"); }},
      {"csv files", [](const std::string& p, const Result& r) { return writeCSV(p, r, "files"); }},
  };
  ResultBuilder b("/data");
  b.add(ResultBuilder::root, "docs", 1000, 2);
  const Result& r = b.finish();
  const fs::path missing = fs::temp_directory_path() / "fdsa_report_no_such_folder";
  // A leftover folder of this name would let the writes succeed, so its absence is a precondition.
  ASSERT_FALSE(fs::exists(missing));
  for (const Case& c : cases) {
    const Status st = c.write((missing / "r").string(), r);
    ASSERT_FALSE(st.has_value()) << c.what;
    EXPECT_EQ(st.error().text, "no such file or directory") << c.what;
  }
  // No writer created the missing folder while failing.
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace fdsa
