// App::call: operations by name, their arguments checked before anything runs.
#include "app/app_fixture.h"

namespace fdsa::app {
namespace {

TEST(AppCall, UnknownOperation) {
  AppRig rig;
  // Names are matched exactly: a known name in lower case, an empty name and other words all get
  // unknownOp.
  for (const char* op : {"Nope", "summary", "", "startup", "call"}) {
    CallResult r = rig.app->call(op, "[]");
    EXPECT_EQ(r.kind, CallResult::unknownOp) << op;
    EXPECT_NE(r.body.find("unknown operation"), std::string::npos) << r.body;
  }
}

TEST(AppCall, BadArguments) {
  // Each case pairs an operation and raw argument text with the exact answer; text that is not
  // JSON, a non-array, a wrong count, a wrong type and a bad field of StartScan's record are each
  // checked.
  struct Case {
    const char* op;
    const char* args;
    const char* text;  // the answer's text
  } cases[] = {
      {"Summary", "", "the arguments of Summary are not JSON"},
      {"Summary", "{}", "the arguments of Summary must be a JSON array"},
      {"Summary", "[1", "the arguments of Summary are not JSON"},
      {"Summary", "[1]", "Summary takes 0 arguments, not 1"},
      {"Children", "[]", "Children takes 1 or 2 arguments, not 0"},
      {"Children", "[0,1,2]", "Children takes 1 or 2 arguments, not 3"},
      {"Children", R"([0,"1"])", "argument 2 of Children must be an integer"},
      {"Children", R"(["0"])", "argument 1 of Children must be an integer"},
      {"Children", "[1.5]", "argument 1 of Children must be an integer"},
      {"Children", "[18446744073709551615]", "argument 1 of Children must be an integer of 64 bits"},
      {"Treemap", "[0,3,1]", "argument 3 of Treemap must be true or false"},
      {"Treemap", "[0,3]", "Treemap takes 3 arguments, not 2"},
      {"StartScan", R"(["/x", 5])", "argument 2 of StartScan must be a record of Owners, Dupes, Remember and Exclude"},
      {"StartScan", R"(["/x", {"Exclude": "*.iso"}])",
       "field Exclude of argument 2 of StartScan must be a list of texts"},
      {"StartScan", R"(["/x", {"Exclude": ["a", 1]}])",
       "field Exclude of argument 2 of StartScan must be a list of texts"},
      {"StartScan", R"(["/x", {"Dupes": "yes"}])", "field Dupes of argument 2 of StartScan must be true or false"},
      {"StartScan", R"([null, {}])", "argument 1 of StartScan must be a text"},
      {"OpenInExplorer", R"(["/x", "no"])", "argument 2 of OpenInExplorer must be true or false"},
      {"ExportCSV", "[7]", "argument 1 of ExportCSV must be a text"},
  };
  AppRig rig;
  // 18446744073709551615 is 2^64-1, past the largest signed 64-bit integer, so it gets its own
  // text.
  for (const Case& c : cases) {
    CallResult r = rig.app->call(c.op, c.args);
    EXPECT_EQ(r.kind, CallResult::badArgs) << c.op << " " << c.args;
    // The body is compared whole, so a changed wording fails the test.
    EXPECT_EQ(r.body, c.text) << c.op << " " << c.args;
  }
  EXPECT_TRUE(rig.host.events().empty());  // nothing started
}

TEST(AppCall, AnswersAndFailures) {
  AppRig rig;
  // CancelScan with no scan running still answers ok with null.
  CallResult r = rig.app->call("CancelScan", "[]");
  EXPECT_EQ(r.kind, CallResult::ok);
  EXPECT_EQ(r.body, "null");
  // Blanks around the array are accepted; the call fails only because no scan has run, which is
  // failed, not badArgs.
  r = rig.app->call("Summary", " [ ] ");
  EXPECT_EQ(r.kind, CallResult::failed);
  EXPECT_EQ(r.body, "no scan yet");
  // Compare with an empty text answers null rather than an error.
  r = rig.app->call("Compare", R"([""])");
  EXPECT_EQ(r.kind, CallResult::ok);
  EXPECT_EQ(r.body, "null");
}

// Every answer names the result it was made from, so that a page can tell an answer about another
// result than the one it shows; each new result has the next number.
TEST(AppCall, AnswersNameTheirResult) {
  AppRig rig;
  EXPECT_EQ(rig.app->call("Summary", "[]").result, 0) << "no result yet";
  fixtures::Tree t;
  t.file("a/f.txt", 10);
  // Children of folder 99, which the result lacks, still names the result.
  const std::pair<const char*, const char*> calls[] = {{"Summary", "[]"}, {"Children", "[0]"}, {"Children", "[99]"}};
  // Each scan of the same tree publishes the next number, 1 then 2, and every call after it names
  // that number.
  for (int64_t n : {1, 2}) {
    EXPECT_EQ(rig.scan(t.root()).name, "done");
    for (const auto& [op, args] : calls) EXPECT_EQ(rig.app->call(op, args).result, n) << op << args;
  }
}

}  // namespace
}  // namespace fdsa::app
