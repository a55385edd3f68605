/*
 * Tests the command-line flag parser by defining one fixed set of options over the fields of a
 * Values record, parsing an argument list, and comparing either the whole record or the error text
 * with what each case expects. run builds a fresh FlagSet for every case, so results depend only
 * on argv, and with builds the expected record from the defaults plus one change. The later tests
 * check that defaults are written when a flag is defined, that help names are reported even when
 * not defined, and which names wasSet reports.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fdsa {
namespace {

// The option values one parse produced, compared as a whole.
struct Values {
  // The initializers match the defaults passed to the FlagSet in run, so Values{} equals the
  // result of parsing no arguments at all.
  std::string html;
  std::string json;
  bool quiet = false;
  bool owners = true;
  bool help = false;
  int64_t top = 20;
  std::vector<std::string> exclude;
  // Holds the positional arguments left after parsing; run fills it only when the parse succeeds.
  std::vector<std::string> args;

  // The defaulted comparison checks all eight fields memberwise, so one EXPECT_EQ catches a change
  // in any of them.
  bool operator==(const Values&) const = default;
};

// gtest finds PrintTo by argument-dependent lookup in this namespace and uses it to show a Values
// in failure messages, listing the fields in declaration order with strings quoted but not
// escaped.
void PrintTo(const Values& v, std::ostream* os) {
  *os << "{html=\"" << v.html << "\" json=\"" << v.json << "\" quiet=" << v.quiet
      << " owners=" << v.owners << " help=" << v.help << " top=" << v.top << " exclude=[";
  for (const std::string& a : v.exclude) *os << '"' << a << "\" ";
  *os << "] args=[";
  for (const std::string& a : v.args) *os << '"' << a << "\" ";
  *os << "]}";
}

struct Parsed {
  Values v;
  // An empty string means success, so every refusal must produce non-empty text for the Refuses
  // cases to tell it apart.
  std::string err;  // empty when parse succeeded
};

// argv is taken by value and handed to parse; the FlagSet is local, so nothing seen in one case
// carries over to the next.
Parsed run(std::vector<std::string> argv) {
  Parsed r;
  FlagSet fs("FerncoveDiskSpaceAnalyzer");
  fs.stringVar(&r.v.html, "html", "");
  fs.stringVar(&r.v.json, "json", "");
  fs.boolVar(&r.v.quiet, "q", false);
  fs.boolVar(&r.v.owners, "owners", true);
  // Three names bind the same field, so any of -help, -h and -? sets help; WasSetAndRemainingArgs
  // shows that the parser still tracks each name on its own.
  fs.boolVar(&r.v.help, "help", false);
  fs.boolVar(&r.v.help, "h", false);
  fs.boolVar(&r.v.help, "?", false);
  fs.intVar(&r.v.top, "top", 20);
  // A list flag appends one entry per occurrence instead of overwriting, so repeated -exclude
  // values are all kept in order.
  fs.stringListVar(&r.v.exclude, "exclude");
  Status st = fs.parse(argv);
  // On failure args stays empty, because fs.args() is read only after a successful parse.
  if (!st) r.err = st.error().text;
  else r.v.args = fs.args();
  return r;
}

struct OkCase {
  std::vector<std::string> argv;
  Values want;
};

// Starts from the defaults and applies the given lambda, so each case names only the fields it
// changes; with([](Values& v) { v.top = 5; }) equals Values{} except that top is 5.
Values with(auto&& change) {
  Values v;
  change(v);
  return v;
}

TEST(FlagSet, Accepts) {
  // Integer values take a sign and a base prefix: "0x1F" gives 31, "0o17" and "017" give 1·8+7 =
  // 15, and "0b101" gives 5. Underscores may stand between digits or after a prefix, so "1_000"
  // gives 1000 and "0x_1F" gives 31. The extremes INT64_MAX and INT64_MIN parse exactly.
  const OkCase cases[] = {
      {{}, Values{}},
      {{"-html", "report.html"}, with([](Values& v) { v.html = "report.html"; })},
      {{"-html=report.html"}, with([](Values& v) { v.html = "report.html"; })},
      {{"--html=x"}, with([](Values& v) { v.html = "x"; })},
      {{"--html", "x"}, with([](Values& v) { v.html = "x"; })},
      {{"-html="}, Values{}},                                       // empty value allowed
      {{"-html=a=b"}, with([](Values& v) { v.html = "a=b"; })},     // split at the first '='
      {{"-html", "-q"}, with([](Values& v) { v.html = "-q"; })},    // next argument taken as is
      {{"-html", "--"}, with([](Values& v) { v.html = "--"; })},
      {{"-q"}, with([](Values& v) { v.quiet = true; })},
      {{"--q"}, with([](Values& v) { v.quiet = true; })},
      {{"-q=true"}, with([](Values& v) { v.quiet = true; })},
      {{"-q=1"}, with([](Values& v) { v.quiet = true; })},
      {{"-owners=false"}, with([](Values& v) { v.owners = false; })},
      {{"--owners=0"}, with([](Values& v) { v.owners = false; })},
      {{"-owners=false", "-owners"}, Values{}},                     // the last one wins
      {{"-q", "false"}, with([](Values& v) {                        // no value without '='
         // A boolean takes a value only through '=', so "false" becomes the first positional
         // argument rather than the value of -q.
         v.quiet = true;
         v.args = {"false"};
       })},
      {{"-help"}, with([](Values& v) { v.help = true; })},
      {{"-h"}, with([](Values& v) { v.help = true; })},
      {{"-?"}, with([](Values& v) { v.help = true; })},
      {{"--help=false"}, Values{}},
      {{"-q", "D:\\Data"}, with([](Values& v) {
         // Parsing stops at the first argument that is not a flag, which is why the next case
         // keeps a later "-q" as a positional argument.
         v.quiet = true;
         v.args = {"D:\\Data"};
       })},
      {{"D:\\Data", "-q"}, with([](Values& v) { v.args = {"D:\\Data", "-q"}; })},
      {{"-q", "--", "-owners=false", "x"}, with([](Values& v) {
         // Everything after "--" is positional, even text that looks like a defined flag.
         v.quiet = true;
         v.args = {"-owners=false", "x"};
       })},
      {{"--", "--"}, with([](Values& v) { v.args = {"--"}; })},     // only the first is consumed
      {{"-", "-q"}, with([](Values& v) { v.args = {"-", "-q"}; })},
      {{"-q", "-"}, with([](Values& v) {
         // A lone "-" is positional and is not read as a flag.
         v.quiet = true;
         v.args = {"-"};
       })},
      {{"", "-q"}, with([](Values& v) { v.args = {"", "-q"}; })},
      {{"-top", "5"}, with([](Values& v) { v.top = 5; })},
      {{"-top=-5"}, with([](Values& v) { v.top = -5; })},
      {{"-top", "-5"}, with([](Values& v) { v.top = -5; })},
      {{"-top=+7"}, with([](Values& v) { v.top = 7; })},
      {{"-top=0"}, with([](Values& v) { v.top = 0; })},
      {{"-top=0x1F"}, with([](Values& v) { v.top = 31; })},
      {{"-top=0X1f"}, with([](Values& v) { v.top = 31; })},
      {{"-top=0o17"}, with([](Values& v) { v.top = 15; })},
      {{"-top=017"}, with([](Values& v) { v.top = 15; })},
      {{"-top=0b101"}, with([](Values& v) { v.top = 5; })},
      {{"-top=-0x10"}, with([](Values& v) { v.top = -16; })},
      {{"-top=0x_1F"}, with([](Values& v) { v.top = 31; })},
      {{"-top=1_000"}, with([](Values& v) { v.top = 1000; })},
      {{"-top=0_7"}, with([](Values& v) { v.top = 7; })},
      {{"-top=9223372036854775807"}, with([](Values& v) { v.top = INT64_MAX; })},
      {{"-top=-9223372036854775808"}, with([](Values& v) { v.top = INT64_MIN; })},
      {{"-top=0x7fffffffffffffff"}, with([](Values& v) { v.top = INT64_MAX; })},
      {{"-exclude", "a", "--exclude=*.iso", "-exclude", "-q"},  // every value kept, in order
       with([](Values& v) { v.exclude = {"a", "*.iso", "-q"}; })},
      {{"-exclude="}, with([](Values& v) { v.exclude = {""}; })},
  };
  // Each case is parsed anew, and its expected Values is compared as a whole.
  for (const OkCase& c : cases) {
    Parsed r = run(c.argv);
    std::string argv;
    // Each argument is bracketed so that empty strings and spaces show in failure messages; {"",
    // "-q"} prints as "[][-q]".
    for (const std::string& a : c.argv) argv += "[" + a + "]";
    // err is checked before the record, so an unexpected refusal shows its text.
    EXPECT_EQ(r.err, "") << argv;
    EXPECT_EQ(r.v, c.want) << argv;
  }
}

struct ErrCase {
  std::vector<std::string> argv;
  const char* want;
};

TEST(FlagSet, Refuses) {
  // The cases cover each kind of refusal. Unknown names are reported with one dash even when given
  // with two, and names are case-sensitive. "---x" and an empty name are bad syntax. For booleans,
  // "TRUE", "t", "yes" and "" are refused, while the accepted spellings are true, 1, false and 0.
  // Range is checked before the trailing character, so "99999999999999999999x" reports out of
  // range instead of a parse error.
  const ErrCase cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--x=1"}, "flag provided but not defined: -x"},
      {{"-q", "-nope", "a"}, "flag provided but not defined: -nope"},
      {{"-Q"}, "flag provided but not defined: -Q"},  // names are case-sensitive
      {{"-html"}, "flag needs an argument: -html"},
      {{"-exclude", "a", "-exclude"}, "flag needs an argument: -exclude"},
      {{"-q", "--top"}, "flag needs an argument: -top"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-="}, "bad flag syntax: -="},
      {{"---"}, "bad flag syntax: ---"},
      {{"-owners=maybe"}, R"(invalid boolean value "maybe" for -owners: parse error)"},
      {{"-q="}, R"(invalid boolean value "" for -q: parse error)"},
      {{"-q=TRUE"}, R"(invalid boolean value "TRUE" for -q: parse error)"},
      {{"-q=t"}, R"(invalid boolean value "t" for -q: parse error)"},
      {{"-q=yes"}, R"(invalid boolean value "yes" for -q: parse error)"},
      {{"--h=2"}, R"(invalid boolean value "2" for -h: parse error)"},
      {{"-q=\"a\\b\""}, R"(invalid boolean value "\"a\\b\"" for -q: parse error)"},
      {{"-top", "abc"}, R"(invalid value "abc" for flag -top: parse error)"},
      {{"-top="}, R"(invalid value "" for flag -top: parse error)"},
      {{"-top", "-"}, R"(invalid value "-" for flag -top: parse error)"},
      {{"-top=+"}, R"(invalid value "+" for flag -top: parse error)"},
      {{"-top=1.5"}, R"(invalid value "1.5" for flag -top: parse error)"},
      {{"-top= 1"}, R"(invalid value " 1" for flag -top: parse error)"},
      {{"-top=0x"}, R"(invalid value "0x" for flag -top: parse error)"},
      {{"-top=08"}, R"(invalid value "08" for flag -top: parse error)"},
      {{"-top=0b2"}, R"(invalid value "0b2" for flag -top: parse error)"},
      {{"-top=--1"}, R"(invalid value "--1" for flag -top: parse error)"},
      {{"-top=_1"}, R"(invalid value "_1" for flag -top: parse error)"},
      {{"-top=1_"}, R"(invalid value "1_" for flag -top: parse error)"},
      {{"-top=1__0"}, R"(invalid value "1__0" for flag -top: parse error)"},
      {{"-top=0x_"}, R"(invalid value "0x_" for flag -top: parse error)"},
      {{"-top=1\t"}, R"(invalid value "1\t" for flag -top: parse error)"},
      {{"-top=9223372036854775808"},
       R"(invalid value "9223372036854775808" for flag -top: value out of range)"},
      {{"-top=-9223372036854775809"},
       R"(invalid value "-9223372036854775809" for flag -top: value out of range)"},
      {{"-top=18446744073709551616"},
       R"(invalid value "18446744073709551616" for flag -top: value out of range)"},
      {{"-top=0x8000000000000000"},
       R"(invalid value "0x8000000000000000" for flag -top: value out of range)"},
      // The overflow is met before the bad character or underscore, as in Go.
      {{"-top=99999999999999999999x"},
       R"(invalid value "99999999999999999999x" for flag -top: value out of range)"},
      {{"-top=99999999999999999999_"},
       R"(invalid value "99999999999999999999_" for flag -top: value out of range)"},
  };
  // Only the error text is compared here, and a parse that succeeds yields "".
  for (const ErrCase& c : cases) {
    std::string argv;
    for (const std::string& a : c.argv) argv += "[" + a + "]";
    EXPECT_EQ(run(c.argv).err, c.want) << argv;
  }
}

// Defining a flag writes its default into the variable right away, replacing "old" before any
// parse happens.
TEST(FlagSet, DefaultsAreStoredAtDefinition) {
  std::string s = "old";
  bool b = false;
  int64_t n = 0;
  FlagSet fs("t");
  fs.stringVar(&s, "s", "def");
  fs.boolVar(&b, "b", true);
  fs.intVar(&n, "n", -3);
  EXPECT_EQ(s, "def");
  EXPECT_TRUE(b);
  EXPECT_EQ(n, -3);
}

// No help flag is defined here, yet -help, -h and even "--h=1" make parse fail with
// kHelpRequested, the error callers can test for.
TEST(FlagSet, HelpWithoutDefinition) {
  for (const char* arg : {"-help", "-h", "--h=1"}) {
    FlagSet fs("t");
    Status st = fs.parse(std::vector<std::string>{arg});
    ASSERT_FALSE(st) << arg;
    EXPECT_EQ(st.error().text, kHelpRequested) << arg;
  }
}

TEST(FlagSet, WasSetAndRemainingArgs) {
  bool help = false;
  std::string html;
  FlagSet fs("t");
  fs.boolVar(&help, "help", false);
  fs.boolVar(&help, "h", false);
  fs.stringVar(&html, "html", "");
  // The argument list gives "-h" by its short name and "--html=" with an empty value, followed by
  // positional arguments.
  ASSERT_TRUE(fs.parse(std::vector<std::string>{"-h", "--html=", "a", "-b"}));
  // wasSet records the name that was actually used, not the variable, so -h counts as set while
  // help, bound to the same bool, does not.
  EXPECT_TRUE(fs.wasSet("h"));
  // A flag given with an empty value still counts as set.
  EXPECT_TRUE(fs.wasSet("html"));
  EXPECT_FALSE(fs.wasSet("help"));
  // "-b" is not defined, but it follows the positional "a", so it is kept as an argument instead
  // of being refused.
  EXPECT_EQ(fs.args(), (std::vector<std::string>{"a", "-b"}));
}

}  // namespace
}  // namespace fdsa
