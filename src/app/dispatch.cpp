// App::call: the page's operations by name (operations.h), their arguments decoded from a JSON array.
#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value.hpp>

#include <string>
#include <string_view>

#include "app/app.h"
#include "app/operations.h"
#include "base/format.h"
#include "base/json_out.h"

namespace fdsa::app {

namespace {

namespace json = boost::json;

// A wrong argument: the call answers badArgs with this text.
struct BadArgs {
  std::string text;
};

class Args final : public CallArgs {
 public:
  Args(std::string_view op, const json::array& a) : op_(op), a_(a) {}

  // Between `least` and `most` arguments; the later ones may be left out.
  void count(size_t least, size_t most) const {
    if (a_.size() >= least && a_.size() <= most) return;
    const std::string range = least == most ? std::to_string(least)
                                            : std::to_string(least) + " or " + std::to_string(most);
    throw BadArgs{std::string(op_) + " takes " + range + (most == 1 ? " argument" : " arguments") + ", not " +
                  std::to_string(a_.size())};
  }
  size_t size() const override { return a_.size(); }
  std::string str(size_t i) const override {
    if (!a_[i].is_string()) wrong(i, "a text");
    return std::string(a_[i].get_string());
  }
  int64_t integer(size_t i) const override {
    const json::value& v = a_[i];
    if (v.is_uint64()) {
      if (v.get_uint64() > static_cast<uint64_t>(INT64_MAX)) wrong(i, "an integer of 64 bits");
      return static_cast<int64_t>(v.get_uint64());
    }
    if (!v.is_int64()) wrong(i, "an integer");
    return v.get_int64();
  }
  bool boolean(size_t i) const override {
    if (!a_[i].is_bool()) wrong(i, "true or false");
    return a_[i].get_bool();
  }
  // The ScanChoice record by field name; a missing field is false, null is all false.
  ScanChoice choice(size_t i) const override {
    const json::value& v = a_[i];
    ScanChoice c;
    if (v.is_null()) return c;
    if (!v.is_object()) wrong(i, "a record of Owners, Dupes, Remember and Exclude");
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
    if (const json::value* f = v.get_object().if_contains("Exclude"); f && !f->is_null()) {
      auto bad = [&] {
        return BadArgs{"field Exclude of argument " + std::to_string(i + 1) + " of " + std::string(op_) +
                       " must be a list of texts"};
      };
      if (!f->is_array()) throw bad();
      for (const json::value& p : f->get_array()) {
        if (!p.is_string()) throw bad();
        c.Exclude.emplace_back(p.get_string());
      }
    }
    return c;
  }
  // The FindQuery record by field name: Text is required, the others may be missing or null.
  FindQuery query(size_t i) const override {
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

}  // namespace

CallResult App::call(std::string_view op, std::string_view argsJson) {
  const Operation* it = findOperation(op);
  if (!it) return {CallResult::unknownOp, "unknown operation " + fmtQuote(op)};

  try {
    // Names and paths that are not UTF-8 come back as the page got them (pageJson): bytes again.
    json::parse_options bytes;
    bytes.allow_invalid_utf8 = true;
    boost::system::error_code ec;
    const json::value args = json::parse(unescapeBytes(argsJson), ec, {}, bytes);
    if (ec) return {CallResult::badArgs, "the arguments of " + std::string(op) + " are not JSON"};
    if (!args.is_array())
      return {CallResult::badArgs, "the arguments of " + std::string(op) + " must be a JSON array"};
    const Args given(op, args.get_array());
    given.count(it->least, it->most);
    // Results are only ever replaced, each with a higher number: the same number before and after
    // the call is the result it read.
    const uint64_t before = resultGen();
    CallResult r = it->call(*this, given);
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
