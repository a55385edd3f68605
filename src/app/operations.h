#pragma once
// The operations the page calls, each written once: its name, the lane it runs on, the record it
// answers and its arguments. App::call dispatches by this table, the bridge picks each call's
// threads by its lane, and the page's typed calls (frontend/dist/operations.js) are generated
// from it by scripts/page-operations.mjs; the page's unit tests fail when the two differ.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/app.h"

namespace fdsa::app {

enum class Lane {
  quick,  // reads only what App holds in memory
  slow,   // reads or writes files: pages of files, searches, saved scans, downloads
  waits,  // waits on the user or another program: dialogs, the file manager, an elevation prompt
};

// The arguments of one call, decoded on demand (dispatch.cpp); a wrong one ends the call with
// badArgs before the operation runs.
class CallArgs {
 public:
  virtual size_t size() const = 0;
  virtual std::string str(size_t i) const = 0;
  virtual int64_t integer(size_t i) const = 0;
  virtual bool boolean(size_t i) const = 0;
  virtual ScanChoice choice(size_t i) const = 0;
  virtual FindQuery query(size_t i) const = 0;

 protected:
  ~CallArgs() = default;
};

namespace ops {

// An argument's C++ type, its name in the table and its decoding.
template <class T>
struct Arg;
template <>
struct Arg<int64_t> {
  static constexpr std::string_view name = "number";
  static int64_t get(const CallArgs& a, size_t i) { return a.integer(i); }
};
template <>
struct Arg<bool> {
  static constexpr std::string_view name = "boolean";
  static bool get(const CallArgs& a, size_t i) { return a.boolean(i); }
};
template <>
struct Arg<std::string> {
  static constexpr std::string_view name = "string";
  static std::string get(const CallArgs& a, size_t i) { return a.str(i); }
};
template <>
struct Arg<ScanChoice> {
  static constexpr std::string_view name = "ScanChoice";
  static ScanChoice get(const CallArgs& a, size_t i) { return a.choice(i); }
};
template <>
struct Arg<FindQuery> {
  static constexpr std::string_view name = "FindQuery";
  static FindQuery get(const CallArgs& a, size_t i) { return a.query(i); }
};

// An operation's answer as a call's result: JSON text, JSON text or an error, success ("null")
// or an error, or nothing ("null").
inline CallResult answer(std::string body) { return {CallResult::ok, std::move(body)}; }
inline CallResult answer(Expected<std::string> r) {
  if (!r) return {CallResult::failed, r.error().text};
  return {CallResult::ok, std::move(*r)};
}
inline CallResult answer(const Status& st) {
  if (!st) return {CallResult::failed, st.error().text};
  return {CallResult::ok, "null"};
}

template <auto F>
struct Member;
template <class R, class... P, R (App::*F)(P...)>
struct Member<F> {
  using Params = std::tuple<std::remove_cvref_t<P>...>;
  static constexpr size_t arity = sizeof...(P);
  static constexpr std::array<std::string_view, sizeof...(P)> types{Arg<std::remove_cvref_t<P>>::name...};

  // Decodes the arguments left to right (a braced list keeps the order, so the first wrong one
  // is the one reported); one left out takes its type's empty value.
  static CallResult call(App& app, const CallArgs& a) {
    return [&]<size_t... I>(std::index_sequence<I...>) {
      Params args{(I < a.size() ? Arg<std::remove_cvref_t<P>>::get(a, I) : std::remove_cvref_t<P>{})...};
      if constexpr (std::is_void_v<R>) {
        (app.*F)(std::move(std::get<I>(args))...);
        return answer(std::string("null"));
      } else {
        return answer((app.*F)(std::move(std::get<I>(args))...));
      }
    }(std::index_sequence_for<P...>{});
  }
};

}  // namespace ops

struct Operation {
  std::string_view name;
  Lane lane;
  std::string_view answer;  // the page's record type of the answer; "null" for none
  std::string_view args;    // "name: type, ...": a name ending in ? may be left out, after the others
  size_t least = 0, most = 0;  // how many arguments the call takes
  CallResult (*call)(App&, const CallArgs&) = nullptr;
};

// One row of the table: `args` is checked against the parameters of `F` while compiling.
template <auto F>
consteval Operation op(std::string_view name, Lane lane, std::string_view answer, std::string_view args) {
  using M = ops::Member<F>;
  Operation o{name, lane, answer, args, 0, 0, &M::call};
  std::string_view rest = args;
  bool optional = false;
  while (!rest.empty()) {
    const size_t comma = rest.find(", ");
    const std::string_view one = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    const size_t colon = one.find(": ");
    if (colon == std::string_view::npos || colon == 0) throw "an argument is written as name: type";
    const bool opt = one[colon - 1] == '?';
    if (optional && !opt) throw "an argument that may be left out comes after the others";
    optional = opt;
    if (o.most >= M::arity || one.substr(colon + 2) != M::types[o.most])
      throw "the arguments differ from the operation's parameters";
    ++o.most;
    if (!opt) o.least = o.most;
  }
  if (o.most != M::arity) throw "the arguments differ from the operation's parameters";
  return o;
}

// Every operation of the page.
inline constexpr std::array operations{
    op<&App::Info>("Info", Lane::quick, "AppInfo", ""),
    op<&App::StartScan>("StartScan", Lane::quick, "null", "path: string, choice: ScanChoice"),
    op<&App::OpenScanFile>("OpenScanFile", Lane::waits, "string", "path: string"),
    op<&App::CancelScan>("CancelScan", Lane::quick, "null", ""),
    op<&App::Summary>("Summary", Lane::quick, "Summary", ""),
    op<&App::Children>("Children", Lane::quick, "NodeView[]", "id: number, offset?: number"),
    op<&App::Treemap>("Treemap", Lane::quick, "MapNode", "id: number, depth: number, byAlloc: boolean"),
    op<&App::Files>("Files", Lane::slow, "FileRow[]", "id: number, offset: number"),
    op<&App::LargestFiles>("LargestFiles", Lane::slow, "FileRow[]", "offset: number"),
    op<&App::Find>("Find", Lane::slow, "Found", "query: FindQuery"),
    op<&App::TopFiles>("TopFiles", Lane::quick, "FileInfo[] | null", ""),
    op<&App::Categories>("Categories", Lane::quick, "CatStat[] | null", ""),
    op<&App::Extensions>("Extensions", Lane::quick, "ExtStat[] | null", ""),
    op<&App::Age>("Age", Lane::quick, "AgeBucket[] | null", ""),
    op<&App::Owners>("Owners", Lane::quick, "OwnerStat[] | null", ""),
    op<&App::CatAge>("CatAge", Lane::quick, "CatAge[] | null", ""),
    op<&App::Duplicates>("Duplicates", Lane::quick, "DupResult | null", ""),
    op<&App::Cleanup>("Cleanup", Lane::quick, "Suggestion[] | null", ""),
    op<&App::Snapshots>("Snapshots", Lane::slow, "SnapInfo[] | null", ""),
    op<&App::Compare>("Compare", Lane::slow, "SnapInfo | null", "id: string"),
    op<&App::ForgetScans>("ForgetScans", Lane::slow, "null", ""),
    op<&App::Drives>("Drives", Lane::slow, "Drive[] | null", ""),
    op<&App::PickFolder>("PickFolder", Lane::waits, "string", ""),
    op<&App::CopyText>("CopyText", Lane::waits, "null", "text: string"),
    op<&App::OpenInExplorer>("OpenInExplorer", Lane::waits, "null", "path: string, isFile: boolean"),
    op<&App::OpenWebsite>("OpenWebsite", Lane::waits, "null", ""),
    op<&App::RestartAsAdmin>("RestartAsAdmin", Lane::waits, "null", ""),
    op<&App::ExportCSV>("ExportCSV", Lane::waits, "string", "kind: string"),
    op<&App::ExportHTML>("ExportHTML", Lane::waits, "string", ""),
    op<&App::ExportScanFile>("ExportScanFile", Lane::waits, "string", ""),
    op<&App::Download>("Download", Lane::slow, "DownloadRef", "kind: string"),
};

// The operation named `name`, or null.
constexpr const Operation* findOperation(std::string_view name) {
  for (const Operation& o : operations)
    if (o.name == name) return &o;
  return nullptr;
}

}  // namespace fdsa::app
