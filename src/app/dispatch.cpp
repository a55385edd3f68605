// App::call: the page's operations by name, their arguments decoded from a JSON array.
#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value.hpp>

#include <string>
#include <string_view>
#include <unordered_map>

#include "app/app.h"
#include "base/format.h"
#include "base/json_out.h"
#include "base/utf8.h"

namespace fdsa::app {

namespace {

namespace json = boost::json;

// A wrong argument: the call answers badArgs with this text.
struct BadArgs {
  std::string text;
};

class Args {
 public:
  Args(std::string_view op, const json::array& a) : op_(op), a_(a) {}

  void count(size_t n) const { count(n, n); }
  // Between `least` and `most` arguments; the later ones may be left out.
  void count(size_t least, size_t most) const {
    if (a_.size() >= least && a_.size() <= most) return;
    const std::string range = least == most ? std::to_string(least)
                                            : std::to_string(least) + " or " + std::to_string(most);
    throw BadArgs{std::string(op_) + " takes " + range + (most == 1 ? " argument" : " arguments") + ", not " +
                  std::to_string(a_.size())};
  }
  size_t size() const { return a_.size(); }
  std::string str(size_t i) const {
    if (!a_[i].is_string()) wrong(i, "a text");
    return std::string(a_[i].get_string());
  }
  int64_t integer(size_t i) const {
    const json::value& v = a_[i];
    if (v.is_uint64()) {
      if (v.get_uint64() > static_cast<uint64_t>(INT64_MAX)) wrong(i, "an integer of 64 bits");
      return static_cast<int64_t>(v.get_uint64());
    }
    if (!v.is_int64()) wrong(i, "an integer");
    return v.get_int64();
  }
  bool boolean(size_t i) const {
    if (!a_[i].is_bool()) wrong(i, "true or false");
    return a_[i].get_bool();
  }
  // The ScanChoice record by field name; a missing field is false, null is all false.
  ScanChoice choice(size_t i) const {
    const json::value& v = a_[i];
    ScanChoice c;
    if (v.is_null()) return c;
    if (!v.is_object()) wrong(i, "a record of Owners, Dupes and Remember");
    auto field = [&](const char* name, bool& out) {
      const json::value* f = v.get_object().if_contains(name);
      if (!f || f->is_null()) return;
      if (!f->is_bool())
        throw BadArgs{"field " + std::string(name) + " of argument " + std::to_string(i + 1) + " of " +
                      std::string(op_) + " must be true or false"};
      out = f->get_bool();
    };
    field("Owners", c.Owners);
    field("Dupes", c.Dupes);
    field("Remember", c.Remember);
    return c;
  }
  // The FindQuery record by field name: Text is required, the others may be missing or null.
  FindQuery query(size_t i) const {
    const json::value& v = a_[i];
    if (!v.is_object()) wrong(i, "a record of Text, Category, MinSize and Before");
    auto bad = [&](const char* name, const char* what) {
      throw BadArgs{"field " + std::string(name) + " of argument " + std::to_string(i + 1) + " of " +
                    std::string(op_) + " must be " + what};
    };
    const json::object& o = v.get_object();
    FindQuery q;
    const json::value* text = o.if_contains("Text");
    if (!text || !text->is_string()) bad("Text", "a text");
    q.Text = std::string(text->get_string());
    if (const json::value* c = o.if_contains("Category"); c && !c->is_null()) {
      if (!c->is_string()) bad("Category", "a text");
      q.Category = std::string(c->get_string());
    }
    auto number = [&](const char* name, int64_t& out) {
      const json::value* n = o.if_contains(name);
      if (!n || n->is_null()) return;
      if (n->is_int64() && n->get_int64() >= 0) {
        out = n->get_int64();
      } else if (n->is_uint64() && n->get_uint64() <= static_cast<uint64_t>(INT64_MAX)) {
        out = static_cast<int64_t>(n->get_uint64());
      } else {
        bad(name, "a whole number of 0 or more");
      }
    };
    number("MinSize", q.MinSize);
    number("Before", q.Before);
    return q;
  }

 private:
  [[noreturn]] void wrong(size_t i, const char* what) const {
    throw BadArgs{"argument " + std::to_string(i + 1) + " of " + std::string(op_) + " must be " + what};
  }
  std::string_view op_;
  const json::array& a_;
};

CallResult ok(std::string body) { return {CallResult::ok, std::move(body)}; }
CallResult done(const Status& st) {
  if (!st) return {CallResult::failed, st.error().text};
  return ok("null");
}
CallResult answer(Expected<std::string> r) {
  if (!r) return {CallResult::failed, r.error().text};
  return ok(std::move(*r));
}

using Op = CallResult (*)(App&, const Args&);

// Every operation of the page, with its arguments.
const std::unordered_map<std::string_view, Op>& operations() {
  static const std::unordered_map<std::string_view, Op> ops{
      {"Info", [](App& a, const Args& x) { return x.count(0), ok(a.Info()); }},
      {"StartScan",
       [](App& a, const Args& x) { return x.count(2), done(a.StartScan(x.str(0), x.choice(1))); }},
      {"OpenScanFile", [](App& a, const Args& x) { return x.count(1), answer(a.OpenScanFile(x.str(0))); }},
      {"CancelScan", [](App& a, const Args& x) { return x.count(0), a.CancelScan(), ok("null"); }},
      {"Summary", [](App& a, const Args& x) { return x.count(0), answer(a.Summary()); }},
      {"Children",
       [](App& a, const Args& x) {
         return x.count(1, 2), answer(a.Children(x.integer(0), x.size() > 1 ? x.integer(1) : 0));
       }},
      {"Treemap",
       [](App& a, const Args& x) {
         return x.count(3), answer(a.Treemap(x.integer(0), x.integer(1), x.boolean(2)));
       }},
      {"Files",
       [](App& a, const Args& x) { return x.count(2), answer(a.Files(x.integer(0), x.integer(1))); }},
      {"LargestFiles", [](App& a, const Args& x) { return x.count(1), answer(a.LargestFiles(x.integer(0))); }},
      {"Find", [](App& a, const Args& x) { return x.count(1), answer(a.Find(x.query(0))); }},
      {"TopFiles", [](App& a, const Args& x) { return x.count(0), ok(a.TopFiles()); }},
      {"Categories", [](App& a, const Args& x) { return x.count(0), ok(a.Categories()); }},
      {"Extensions", [](App& a, const Args& x) { return x.count(0), ok(a.Extensions()); }},
      {"Age", [](App& a, const Args& x) { return x.count(0), ok(a.Age()); }},
      {"Owners", [](App& a, const Args& x) { return x.count(0), ok(a.Owners()); }},
      {"CatAge", [](App& a, const Args& x) { return x.count(0), ok(a.CatAge()); }},
      {"Duplicates", [](App& a, const Args& x) { return x.count(0), ok(a.Duplicates()); }},
      {"Cleanup", [](App& a, const Args& x) { return x.count(0), ok(a.Cleanup()); }},
      {"Snapshots", [](App& a, const Args& x) { return x.count(0), ok(a.Snapshots()); }},
      {"Compare", [](App& a, const Args& x) { return x.count(1), answer(a.Compare(x.str(0))); }},
      {"ForgetScans", [](App& a, const Args& x) { return x.count(0), done(a.ForgetScans()); }},
      {"Drives", [](App& a, const Args& x) { return x.count(0), ok(a.Drives()); }},
      {"PickFolder", [](App& a, const Args& x) { return x.count(0), answer(a.PickFolder()); }},
      // The clipboard holds text: a byte that is not UTF-8 becomes U+FFFD there.
      {"CopyText", [](App& a, const Args& x) { return x.count(1), done(a.CopyText(validUTF8(x.str(0)))); }},
      {"OpenInExplorer",
       [](App& a, const Args& x) { return x.count(2), done(a.OpenInExplorer(x.str(0), x.boolean(1))); }},
      {"OpenWebsite", [](App& a, const Args& x) { return x.count(0), a.OpenWebsite(), ok("null"); }},
      {"RestartAsAdmin", [](App& a, const Args& x) { return x.count(0), done(a.RestartAsAdmin()); }},
      {"ExportCSV", [](App& a, const Args& x) { return x.count(1), answer(a.ExportCSV(x.str(0))); }},
      {"ExportHTML", [](App& a, const Args& x) { return x.count(0), answer(a.ExportHTML()); }},
      {"ExportScanFile", [](App& a, const Args& x) { return x.count(0), answer(a.ExportScanFile()); }},
      {"Download", [](App& a, const Args& x) { return x.count(1), answer(a.Download(x.str(0))); }},
  };
  return ops;
}

}  // namespace

CallResult App::call(std::string_view op, std::string_view argsJson) {
  const auto& ops = operations();
  auto it = ops.find(op);
  if (it == ops.end()) return {CallResult::unknownOp, "unknown operation " + fmtQuote(op)};

  try {
    // Names and paths that are not UTF-8 come back as the page got them (pageJson): bytes again.
    json::parse_options bytes;
    bytes.allow_invalid_utf8 = true;
    boost::system::error_code ec;
    const json::value args = json::parse(unescapeBytes(argsJson), ec, {}, bytes);
    if (ec) return {CallResult::badArgs, "the arguments of " + std::string(op) + " are not JSON"};
    if (!args.is_array())
      return {CallResult::badArgs, "the arguments of " + std::string(op) + " must be a JSON array"};
    // Results are only ever replaced, each with a higher number: the same number before and after
    // the call is the result it read.
    const uint64_t before = resultGen();
    CallResult r = it->second(*this, Args(op, args.get_array()));
    const uint64_t after = resultGen();
    r.result = before == after ? static_cast<int64_t>(after) : -1;
    return r;
  } catch (const BadArgs& e) {
    return {CallResult::badArgs, e.text};
  } catch (const std::bad_alloc&) {
    return {CallResult::failed, "not enough memory"};
  }
}

}  // namespace fdsa::app
