/*
 * Renders a scan result as one HTML page through a Mustache template. reportData turns the result
 * into template data: capped lists of folders, files and duplicate groups, plus the cleanup
 * suggestions. Numbers turns each number into the formatted forms the template picks from.
 * renderHTML renders the whole page in memory; then writeHTML writes it to a path, or
 * writeHTMLInto writes it into an open file and closes that file. A template error returns before
 * anything is written.
 */
#include "report/html.h"

#include <cstdio>
#include <functional>

#include <kainjow/mustache.hpp>

#include "report/cleanup.h"
#include "base/civil.h"
#include "base/format.h"
#include "base/utf8.h"
#include "platform/files.h"
#include "platform/process.h"
#include "report/csv.h"
#include "report/html_template.h"
#include "report/outfile.h"

namespace fdsa {

namespace {

namespace mu = kainjow::mustache;

// Caps for the top-level folders, the subfolders under each, the largest files and the duplicate
// groups.
constexpr size_t maxFolders = 25, maxSubfolders = 5, maxFiles = 50, maxGroups = 25;

// Every string from the result passes through here, so the page gets valid UTF-8; the template's
// double-brace tags do the HTML escaping.
mu::data text(std::string_view s) { return mu::data(validUTF8(s)); }

mu::data flag(bool b) { return mu::data(b ? mu::data::type::bool_true : mu::data::type::bool_false); }

// A percentage of total, or 0 when total is zero or less: 512 of 2048 gives 25.0.
double shareOf(int64_t part, int64_t total) {
  return total > 0 ? static_cast<double>(part) * 100.0 / static_cast<double>(total) : 0.0;
}

std::string pctText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f%%", v);
  return buf;
}

// Nanoseconds to seconds with one decimal: 1500000000 shows as "1.5 s".
std::string secsText(int64_t ns) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(ns) / 1e9);
  return buf;
}

// The report's functions, applied to numbers while they are numbers. The template shows a
// number through the result it needs, named after the function: {{Size.size}}, {{Files.num}},
// {{Modified.date}}, {{Elapsed.secs}}, {{Pct.pct}}, and {{Size.share.pct}} for the share of the
// scanned folder's total.
class Numbers {
 public:
  explicit Numbers(int64_t total) : total_(total) {}

  // One object offers both {{Size.size}} and {{Size.share.pct}}; the share is taken of the total
  // given to the constructor, which reportData sets to the root's size.
  mu::data bytes(int64_t n) const {
    mu::data share;
    share.set("pct", pctText(shareOf(n, total_)));
    mu::data d;
    d.set("size", fmtSize(n));
    d.set("share", share);
    return d;
  }
  static mu::data count(int64_t n) { return one("num", fmtInt(n)); }
  static mu::data date(int64_t unixSeconds) { return one("date", isoDate(unixSeconds)); }
  static mu::data secs(int64_t ns) { return one("secs", secsText(ns)); }
  static mu::data percent(double v) { return one("pct", pctText(v)); }

 private:
  static mu::data one(const char* name, std::string text) {
    mu::data d;
    d.set(name, std::move(text));
    return d;
  }

  int64_t total_;
};

// Everything under R mirrors the result's fields. The root totals come from the node passed in,
// which renderHTML replaces with an empty node when the result has no tree.
mu::data resultData(const Result& r, const Node& root, const Numbers& n) {
  mu::data R;
  R.set("RootPath", text(r.RootPath));
  R.set("FileSystem", text(r.FileSystem));
  R.set("HardLinkCheck", flag(r.HardLinkCheck));
  R.set("FastScan", flag(r.FastScan));
  R.set("Cancelled", flag(r.Cancelled));
  R.set("ErrorCount", Numbers::count(r.ErrorCount));
  R.set("Elapsed", Numbers::secs(r.Elapsed.count()));
  mu::data rootData;
  rootData.set("Size", n.bytes(root.Size));
  rootData.set("Alloc", n.bytes(root.Alloc));
  rootData.set("Files", Numbers::count(root.Files));
  rootData.set("Dirs", Numbers::count(root.Dirs));
  R.set("Root", rootData);

  mu::data cats(mu::data::type::list);
  for (const CatStat& c : r.Categories) {
    mu::data d;
    d.set("Category", text(c.Category));
    d.set("Files", Numbers::count(c.Files));
    d.set("Size", n.bytes(c.Size));
    d.set("Alloc", n.bytes(c.Alloc));
    d.set("AverageSize", n.bytes(c.AverageSize()));
    d.set("Largest", n.bytes(c.Largest));
    cats.push_back(d);
  }
  R.set("Categories", cats);

  mu::data ages(mu::data::type::list);
  for (const AgeBucket& a : r.Age) {
    mu::data d;
    d.set("Label", text(a.Label));
    d.set("Files", Numbers::count(a.Files));
    d.set("Size", n.bytes(a.Size));
    d.set("Alloc", n.bytes(a.Alloc));
    ages.push_back(d);
  }
  R.set("Age", ages);

  mu::data owners(mu::data::type::list);
  for (const OwnerStat& o : r.Owners) {
    mu::data d;
    d.set("Owner", text(o.Owner));
    d.set("SID", text(o.SID));
    d.set("Files", Numbers::count(o.Files));
    d.set("Size", n.bytes(o.Size));
    d.set("Alloc", n.bytes(o.Alloc));
    owners.push_back(d);
  }
  R.set("Owners", owners);

  mu::data dupes;
  // Wasted shows zero when duplicates were not searched.
  dupes.set("Wasted", n.bytes(r.Dupes ? r.Dupes->Wasted : 0));
  R.set("Dupes", dupes);
  return R;
}

// Pct is the folder's share of total, which is the root's size here; HasNote is true for any state
// other than Read.
mu::data folderRow(const Node& f, const Numbers& n, int64_t total, bool indent) {
  mu::data d;
  d.set("Name", text(f.Name));
  d.set("Note", text(f.StateText()));
  d.set("HasNote", flag(f.State != FolderState::Read));
  d.set("Size", n.bytes(f.Size));
  d.set("Files", Numbers::count(f.Files));
  d.set("Pct", Numbers::percent(shareOf(f.Size, total)));
  d.set("Indent", flag(indent));
  return d;
}

// The report's data: the result itself and the tables built from it.
mu::data reportData(const Result& r, const Node& root) {
  const Numbers n(root.Size);
  mu::data d;
  d.set("Version", FDSA_VERSION);
  d.set("R", resultData(r, root, n));
  d.set("Generated", reportTime(std::chrono::system_clock::now()));
  // A report written from the window may come long after its scan: the header gives both times.
  d.set("ScanTimeKnown", flag(r.StartedKnown));
  d.set("Scanned", r.StartedKnown ? reportTime(r.Started) : std::string());

  mu::data folders(mu::data::type::list);
  // Up to 25 top-level folders, each followed by up to 5 indented subfolders; the inner loop stops
  // at the first subfolder of size 0, so any after it are left out as well.
  for (size_t i = 0; i < root.Children.size() && i < maxFolders; ++i) {
    const Node& top = *root.Children[i];
    folders.push_back(folderRow(top, n, root.Size, false));
    for (size_t k = 0; k < top.Children.size() && k < maxSubfolders; ++k) {
      if (top.Children[k]->Size == 0) break;
      folders.push_back(folderRow(*top.Children[k], n, root.Size, true));
    }
  }
  d.set("Folders", folders);

  mu::data top(mu::data::type::list);
  for (size_t i = 0; i < r.Top.size() && i < maxFiles; ++i) {
    mu::data f;
    f.set("Path", text(r.Top[i].Path));
    f.set("Size", n.bytes(r.Top[i].Size));
    f.set("Alloc", n.bytes(r.Top[i].Alloc));
    f.set("Modified", Numbers::date(r.Top[i].Modified));
    top.push_back(f);
  }
  d.set("Top", top);
  d.set("Owners", flag(!r.Owners.empty()));

  mu::data cleanup(mu::data::type::list);
  int64_t cleanTot = 0;
  // Uses the platform's rules. CleanTot adds up the suggestion sizes, and cleanupSuggestions
  // counts each file in at most one suggestion, so nothing is counted twice.
  const std::vector<Suggestion> suggestions = cleanupSuggestions(r);
  for (const Suggestion& s : suggestions) {
    mu::data c;
    c.set("ID", text(s.ID));
    c.set("Title", text(s.Title));
    c.set("Why", text(s.Why));
    c.set("How", text(s.How));
    c.set("Size", n.bytes(s.Size));
    c.set("Alloc", n.bytes(s.Alloc));
    c.set("Files", Numbers::count(s.Files));
    cleanTot += s.Size;
    cleanup.push_back(c);
  }
  d.set("Cleanup", cleanup);
  d.set("CleanTot", n.bytes(cleanTot));
  d.set("HasCleanup", flag(!suggestions.empty()));

  mu::data dupes(mu::data::type::list);
  if (r.Dupes) {
    for (size_t i = 0; i < r.Dupes->Groups.size() && i < maxGroups; ++i) {
      const DupGroup& g = r.Dupes->Groups[i];
      mu::data paths(mu::data::type::list);
      for (const std::string& p : g.Files) paths.push_back(text(p));
      mu::data gd;
      gd.set("Size", n.bytes(g.Size));
      gd.set("Files", paths);
      // The copy count is a plain string, not a Numbers object, so the template shows it directly.
      gd.set("Copies", std::to_string(g.Files.size()));
      dupes.push_back(gd);
    }
  }
  // False both when duplicates were not searched and when no groups were found.
  d.set("HasDupes", flag(!dupes.is_empty_list()));
  d.set("Dupes", dupes);
  d.set("HasErrors", flag(r.ErrorCount > 0));
  // The maker's site with tracking parameters added.
  d.set("Site", std::string(makerSite) + "?utm_source=disk-space-analyzer&utm_medium=report");
  return d;
}

}  // namespace

std::string reportTime(std::chrono::system_clock::time_point t) {
  return longTime(localTime(t, platform::utcOffsetSeconds));
}

namespace {

// The page is small (its lists are capped): rendered whole first, so that a template error
// leaves no file behind.
Expected<std::string> renderHTML(const Result& r) {
  // A result without a tree is rendered with an empty node's zero totals and no folders; being
  // static, the node stays valid while the reference is used.
  static const Node empty;
  const Node& root = r.Root ? *r.Root : empty;

  // The template is parsed on every call. is_valid reports parse errors here and render errors
  // after rendering.
  mu::mustache tmpl{std::string(reportTemplate)};
  if (!tmpl.is_valid()) return fail("template: " + tmpl.error_message());
  mu::data data = reportData(r, root);
  // Offered to the template, which does not use it: a path's last element. It takes the path
  // unescaped, {{#base}}{{{Path}}}{{/base}}, since it escapes what it gives.
  data.set("base", mu::lambda2([](const std::string& inner, const mu::renderer& render) {
             return mu::html_escape(std::string(platform::baseName(render(inner))));
           }));

  std::string page;
  tmpl.render(data, [&page](const std::string& s) { page += s; });
  // A render error is only found after the whole page is built, and it still returns before any
  // write.
  if (!tmpl.is_valid()) return fail("template: " + tmpl.error_message());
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
  // The file is closed whether or not the write goes through; the close status is what gets
  // returned.
  f.write(*page);
  return f.close();
}

}  // namespace fdsa
