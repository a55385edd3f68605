#include "report/html.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <system_error>

#include <kainjow/mustache.hpp>

#include "report/cleanup.h"
#include "base/civil.h"
#include "base/format.h"
#include "platform/files.h"
#include "report/csv.h"
#include "report/html_template.h"
#include "report/jsontext.h"
#include "report/localtime.h"
#include "report/outfile.h"

namespace fdsa {

namespace {

namespace mu = kainjow::mustache;

constexpr size_t maxFolders = 25, maxSubfolders = 5, maxFiles = 50, maxGroups = 25;

mu::data text(std::string_view s) { return mu::data(validUTF8(s)); }

mu::data number(int64_t n) { return mu::data(std::to_string(n)); }

mu::data flag(bool b) { return mu::data(b ? mu::data::type::bool_true : mu::data::type::bool_false); }

// Shortest text that reads back as the same double.
mu::data real(double v) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return mu::data(std::string(buf, res.ptr));
}

double shareOf(int64_t part, int64_t total) {
  return total > 0 ? static_cast<double>(part) * 100.0 / static_cast<double>(total) : 0.0;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <class T>
bool parse(std::string_view s, T& v) {
  s = trimmed(s);
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

std::string printf1(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// The template's functions. Each is a section whose inner text renders to its argument, such as
// {{#size}}{{Size}}{{/size}}; the function's text is escaped like any inserted value. An argument
// that is not a number is a template error, reported after rendering.
class Functions {
 public:
  explicit Functions(int64_t total) : total_(total) {}

  void addTo(mu::data& d) {
    d.set("size", integer("size", [](int64_t n) { return fmtSize(n); }));
    d.set("num", integer("num", [](int64_t n) { return fmtInt(n); }));
    d.set("date", integer("date", [](int64_t n) { return isoDate(n); }));
    d.set("pct", realFn("pct", [](double v) { return printf1("%.1f%%", v); }));
    d.set("share", integer("share", [this](int64_t n) {
            const double v = shareOf(n, total_);
            char buf[32];
            const auto res = std::to_chars(buf, buf + sizeof buf, v);
            return std::string(buf, res.ptr);
          }));
    d.set("secs", integer("secs", [](int64_t ns) { return printf1("%.1f s", static_cast<double>(ns) / 1e9); }));
    // Takes its path unescaped, {{#base}}{{{Path}}}{{/base}}, since it escapes what it gives.
    d.set("base", mu::lambda2([](const std::string& inner, const mu::renderer& render) {
            return mu::html_escape(std::string(platform::baseName(render(inner))));
          }));
  }

  const std::string& error() const { return error_; }

 private:
  template <class F>
  mu::lambda2 integer(const char* name, F format) {
    return [this, name, format](const std::string& inner, const mu::renderer& render) -> std::string {
      const std::string arg = render(inner);
      int64_t n = 0;
      if (!parse(arg, n)) return bad(name, arg);
      return mu::html_escape(format(n));
    };
  }

  template <class F>
  mu::lambda2 realFn(const char* name, F format) {
    return [this, name, format](const std::string& inner, const mu::renderer& render) -> std::string {
      const std::string arg = render(inner);
      double v = 0;
      if (!parse(arg, v)) return bad(name, arg);
      return mu::html_escape(format(v));
    };
  }

  std::string bad(const char* name, const std::string& arg) {
    if (error_.empty()) error_ = std::string("template: ") + name + " of " + fmtQuote(arg) + " is not a number";
    return {};
  }

  int64_t total_;
  std::string error_;
};

mu::data resultData(const Result& r, const Node& root) {
  mu::data R;
  R.set("RootPath", text(r.RootPath));
  R.set("FileSystem", text(r.FileSystem));
  R.set("HardLinkCheck", flag(r.HardLinkCheck));
  R.set("FastScan", flag(r.FastScan));
  R.set("Cancelled", flag(r.Cancelled));
  R.set("ErrorCount", number(r.ErrorCount));
  R.set("Elapsed", number(r.Elapsed.count()));
  mu::data rootData;
  rootData.set("Size", number(root.Size));
  rootData.set("Alloc", number(root.Alloc));
  rootData.set("Files", number(root.Files));
  rootData.set("Dirs", number(root.Dirs));
  R.set("Root", rootData);

  mu::data cats(mu::data::type::list);
  for (const CatStat& c : r.Categories) {
    mu::data d;
    d.set("Category", text(c.Category));
    d.set("Files", number(c.Files));
    d.set("Size", number(c.Size));
    d.set("Alloc", number(c.Alloc));
    d.set("AverageSize", number(c.AverageSize()));
    d.set("Largest", number(c.Largest));
    cats.push_back(d);
  }
  R.set("Categories", cats);

  mu::data ages(mu::data::type::list);
  for (const AgeBucket& a : r.Age) {
    mu::data d;
    d.set("Label", text(a.Label));
    d.set("Files", number(a.Files));
    d.set("Size", number(a.Size));
    d.set("Alloc", number(a.Alloc));
    ages.push_back(d);
  }
  R.set("Age", ages);

  mu::data owners(mu::data::type::list);
  for (const OwnerStat& o : r.Owners) {
    mu::data d;
    d.set("Owner", text(o.Owner));
    d.set("SID", text(o.SID));
    d.set("Files", number(o.Files));
    d.set("Size", number(o.Size));
    d.set("Alloc", number(o.Alloc));
    owners.push_back(d);
  }
  R.set("Owners", owners);

  mu::data dupes;
  dupes.set("Wasted", number(r.Dupes ? r.Dupes->Wasted : 0));
  R.set("Dupes", dupes);
  return R;
}

mu::data folderRow(const Node& n, int64_t total, bool indent) {
  mu::data d;
  d.set("Name", text(n.Name));
  d.set("Note", text(n.Skipped));
  d.set("HasNote", flag(!n.Skipped.empty()));
  d.set("Size", number(n.Size));
  d.set("Files", number(n.Files));
  d.set("Pct", real(shareOf(n.Size, total)));
  d.set("Indent", flag(indent));
  return d;
}

// The report's data: the result itself and the tables built from it.
mu::data reportData(const Result& r, const Node& root) {
  mu::data d;
  d.set("Version", FDSA_VERSION);
  d.set("R", resultData(r, root));
  d.set("Generated", reportTime(std::chrono::system_clock::now()));

  mu::data folders(mu::data::type::list);
  for (size_t i = 0; i < root.Children.size() && i < maxFolders; ++i) {
    const Node& top = *root.Children[i];
    folders.push_back(folderRow(top, root.Size, false));
    for (size_t k = 0; k < top.Children.size() && k < maxSubfolders; ++k) {
      if (top.Children[k]->Size == 0) break;
      folders.push_back(folderRow(*top.Children[k], root.Size, true));
    }
  }
  d.set("Folders", folders);

  mu::data top(mu::data::type::list);
  for (size_t i = 0; i < r.Top.size() && i < maxFiles; ++i) {
    mu::data f;
    f.set("Path", text(r.Top[i].Path));
    f.set("Size", number(r.Top[i].Size));
    f.set("Alloc", number(r.Top[i].Alloc));
    f.set("Modified", number(r.Top[i].Modified));
    top.push_back(f);
  }
  d.set("Top", top);
  d.set("Owners", flag(!r.Owners.empty()));

  mu::data cleanup(mu::data::type::list);
  int64_t cleanTot = 0;
  const std::vector<Suggestion> suggestions = cleanupSuggestions(r);
  for (const Suggestion& s : suggestions) {
    mu::data c;
    c.set("ID", text(s.ID));
    c.set("Title", text(s.Title));
    c.set("Why", text(s.Why));
    c.set("How", text(s.How));
    c.set("Size", number(s.Size));
    c.set("Alloc", number(s.Alloc));
    c.set("Files", number(s.Files));
    cleanTot += s.Size;
    cleanup.push_back(c);
  }
  d.set("Cleanup", cleanup);
  d.set("CleanTot", number(cleanTot));
  d.set("HasCleanup", flag(!suggestions.empty()));

  mu::data dupes(mu::data::type::list);
  if (r.Dupes) {
    for (size_t i = 0; i < r.Dupes->Groups.size() && i < maxGroups; ++i) {
      const DupGroup& g = r.Dupes->Groups[i];
      mu::data paths(mu::data::type::list);
      for (const std::string& p : g.Files) paths.push_back(text(p));
      mu::data gd;
      gd.set("Size", number(g.Size));
      gd.set("Files", paths);
      gd.set("Copies", number(static_cast<int64_t>(g.Files.size())));
      dupes.push_back(gd);
    }
  }
  d.set("HasDupes", flag(!dupes.is_empty_list()));
  d.set("Dupes", dupes);
  d.set("HasErrors", flag(r.ErrorCount > 0));
  d.set("Site", std::string(makerSite) + "?utm_source=disk-space-analyzer&utm_medium=report");
  return d;
}

}  // namespace

std::string reportTime(std::chrono::system_clock::time_point t) {
  const LocalTime lt = localTime(t);
  const std::string_view month = monthName(lt.month);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%u %.*s %04lld, %02u:%02u", lt.day, static_cast<int>(month.size()), month.data(),
                static_cast<long long>(lt.year), lt.hour, lt.minute);
  return buf;
}

namespace {

// The page is small (its lists are capped): rendered whole first, so that a template error
// leaves no file behind.
Expected<std::string> renderHTML(const Result& r) {
  static const Node empty;
  const Node& root = r.Root ? *r.Root : empty;

  mu::mustache tmpl{std::string(reportTemplate)};
  if (!tmpl.is_valid()) return fail("template: " + tmpl.error_message());
  mu::data data = reportData(r, root);
  Functions fns(root.Size);
  fns.addTo(data);

  std::string page;
  tmpl.render(data, [&page](const std::string& s) { page += s; });
  if (!tmpl.is_valid()) return fail("template: " + tmpl.error_message());
  if (!fns.error().empty()) return fail(fns.error());
  return page;
}

}  // namespace

Status writeHTML(const std::string& path, const Result& r) {
  auto page = renderHTML(r);
  if (!page) return std::unexpected(page.error());
  return writeFile(path, *page);
}

Status writeHTMLInto(OutFile& f, const Result& r) {
  auto page = renderHTML(r);
  if (!page) {
    (void)f.close();
    return std::unexpected(page.error());
  }
  f.write(*page);
  return f.close();
}

}  // namespace fdsa
