/*
 * Runs the console mode from its arguments and returns 0 when done, 1 on failure or an early stop,
 * and 2 for bad options. runCLI parses the flags into CliOptions and rejects conflicting
 * combinations before any scan starts. It builds a fixed table of reports, checks that their files
 * differ, compiles exclusions, then scans a folder or imports a scan file. After printing the
 * summary it writes each requested report and can store the scan for comparison. Two stop sources
 * split Ctrl+C: before the reports it stops the scan, after that it stops the writing. A report
 * sent to "-" takes the standard output, so all other messages move to the error output.
 */
#include "cli/cli.h"

#include <chrono>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>
#include <vector>

#include "app/snapshot.h"
#include "cli/console_texts.h"
#include "cli/flags.h"
#include "cli/window.h"
#include "cli/shown.h"
#include "base/civil.h"
#include "base/format.h"
#include "platform/files.h"
#include "platform/userdata.h"
#include "report/csv.h"
#include "report/html.h"
#include "report/json.h"
#include "report/outfile.h"
#include "scan/exclude.h"
#include "scan/scan.h"
#include "scan/scanfile/export.h"
#include "scan/scanfile/output.h"
#include "scan/scanfile/import.h"

namespace fdsa {

namespace {

constexpr const char* version = FDSA_VERSION;

// The format attribute lets the compiler check the arguments of each print call against its format
// string.
void print(FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void print(FILE* f, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(f, fmt, ap);
  va_end(ap);
}

// Writes the bytes unformatted, so a name holding '%' cannot be read as a format directive.
void put(FILE* f, std::string_view s) { std::fwrite(s.data(), 1, s.size(), f); }

// Bad options: the reason, then the usage text; exit code 2.
int badOptions(FILE* err, std::string_view why) {
  put(err, "\n");
  put(err, shown(why));
  put(err, "\n\n");
  put(err, usageText());
  return 2;
}

// The file name that stands for the standard output, as the terminal tools' "-o -".
constexpr std::string_view standardOutput = "-";

// file refers to a string in CliOptions, so a Report must not outlive the options it was built
// from. flag has no dash; it is used in messages.
struct Report {
  std::string_view flag;
  const std::string& file;
  // Writes to `file`, or into `stream` (the standard output) when that is given.
  std::function<Status(const std::string& file, FILE* stream, const Result&, std::stop_token)> write;
};

// A report writer of a path and the same into an open file, as one Report::write.
template <class ToPath, class Into>
auto either(ToPath toPath, Into into) {
  // The writers are captured by copy. These writers ignore the stop token; only the export uses
  // it.
  return [toPath, into](const std::string& file, FILE* stream, const Result& r, std::stop_token) -> Status {
    if (!stream) return toPath(file, r);
    OutFile f = OutFile::borrow(stream);
    return into(f, r);
  };
}

// Two reports written to one file would leave only the last; spellings of one path are one file.
Status distinctFiles(std::span<const Report> reports) {
  // Each key is the absolute path where it resolves, or else the name as given. Empty names are
  // skipped when the keys are compared.
  std::vector<std::string> keys;
  for (const Report& rep : reports) {
    auto abs = rep.file.empty() ? Expected<std::string>{} : platform::absPath(rep.file);
    keys.push_back(abs ? *abs : rep.file);
  }
  // Every pair is compared, so -html a.html with -csv ./a.html is rejected and both flags and
  // files are named. Two reports both given "-" also match.
  for (size_t i = 0; i < reports.size(); ++i)
    for (size_t k = i + 1; k < reports.size(); ++k)
      if (!reports[i].file.empty() && keys[i] == keys[k]) {
        // Appended piece by piece: `"literal" + std::string` trips a false -Wrestrict (GCC 105651).
        std::string why;
        for (const Report* rep : {&reports[i], &reports[k]}) {
          why += why.empty() ? "-" : " and -";
          why += rep->flag;
          why += ' ';
          why += fmtQuote(rep->file);
        }
        return fail(why + " name the same file");
      }
  return {};
}

struct CliOptions {
  std::string scan, html, csv, files, types, json, importFile, exportFile;
  bool owners = false, dupes = false, quiet = false, help = false, save = false;
  int64_t top = 100;
  std::vector<std::string> exclude, excludeFrom;
};

// The patterns of -exclude and of the files of -exclude-from, compiled for the names of this
// platform's file systems; null when none are given.
Expected<std::shared_ptr<const Exclusions>> exclusionsOf(const CliOptions& o) {
  // The -exclude patterns come first, then the lines of each -exclude-from file in order; the
  // first file that cannot be read ends the call with its error.
  std::vector<std::string> patterns = o.exclude;
  for (const std::string& file : o.excludeFrom) {
    auto lines = readExclusionFile(file);
    if (!lines) return std::unexpected(lines.error());
    patterns.insert(patterns.end(), lines->begin(), lines->end());
  }
  // This returns null only after the file loop, which does not run when both lists are empty.
  if (o.exclude.empty() && o.excludeFrom.empty()) return nullptr;
  auto compiled = Exclusions::compile(patterns, platform::pathsIgnoreCase());
  if (!compiled) return std::unexpected(compiled.error());
  return std::make_shared<const Exclusions>(std::move(*compiled));
}

// When an opened scan was made, in UTC.
std::string scanTime(std::chrono::system_clock::time_point t) {
  // The time is floored to whole seconds before conversion, and isoMinute then keeps only the
  // minute.
  return isoMinute(civilTime(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count())) + " UTC";
}

// "1 file", "2 files": a count with its noun.
std::string counted(int64_t n, std::string_view one, std::string_view many) {
  // Only exactly 1 takes the singular, so 0 gives "0 files".
  return fmtInt(n) + ' ' + std::string(n == 1 ? one : many);
}

}  // namespace

// Any argument beginning with '-', including "-" alone, selects the console mode. A lone folder
// path does not, so it opens the window.
bool wantsConsole(std::span<const std::string> args) {
  for (const auto& a : args)
    if (a.starts_with("-") || a == "/?") return true;
  return false;
}

std::string usageText() {
  const auto& t = consoleTexts();
  char head[128];
  // snprintf cuts this line off at 127 bytes if the version string is long.
  std::snprintf(head, sizeof head, "\nFerncove Disk Space Analyzer %s: free and read-only.\n\nUsage:\n", version);
  std::string s = head;
  s += t.usageCommands;
  s +=
      "\n"
      "Options (with -scan):\n"
      "  -html FILE     save the HTML report\n"
      "  -csv FILE      save all folders as CSV\n"
      "  -files FILE    save the largest files as CSV\n"
      "  -types FILE    save file categories as CSV\n"
      "  -json FILE     save a summary as JSON\n"
      "  -owners        include space by owner (slower)\n"
      "  -dupes         find duplicate files of 1 MB or more (reads those files)\n"
      "  -top N         largest files to keep (default 100)\n"
      "  -exclude PAT   leave out what matches PAT: node_modules, *.iso, /proc, cache/ (repeatable)\n"
      "  -exclude-from FILE\n"
      "                 leave out what matches the patterns in FILE, one a line\n"
      "  -q             no output except errors\n"
      "\n"
      "Serving the app to a browser (also through ssh -L):\n"
      "  -serve [FOLDER]  serve the app on 127.0.0.1 and print its address\n"
      "  -port N          port to serve on (default: a free one)\n"
      "\n"
      "Scan files (the JSON format of ncdu and gdu; .gz and .zst packed):\n"
      "  -export FILE     save the whole scan, every folder and file\n"
      "  -import FILE     open a scan file instead of scanning (with the options above)\n"
      "\n"
      "Saved scans (those the app compares with; kept by the settings in its folder):\n"
      "  -save            save the scan, or the opened scan file, for later comparison\n"
      "\n";
  s += t.usageClosing;
  return s;
}

// This takes the first ten children and the first ten entries of Top as they stand, so it relies
// on both being ordered largest first.
void cliSummary(FILE* out, const Result& r) {
  const Node* root = r.Root;
  print(out, "%s, %s, %s (%s on disk) in %.1fs\n", fmtSize(root->Size).c_str(),
        counted(root->Files, "file", "files").c_str(), counted(root->Dirs, "folder", "folders").c_str(),
        fmtSize(root->Alloc).c_str(), std::chrono::duration<double>(r.Elapsed).count());
  if (r.FastScan) put(out, "fast scan: read from the drive's file table\n");
  if (r.Excluded.Folders > 0 || r.Excluded.Files > 0)
    print(out, "excluded: %s folders, %s files\n", fmtInt(r.Excluded.Folders).c_str(),
          fmtInt(r.Excluded.Files).c_str());
  if (r.ErrorCount > 0) {
    print(out, "%s could not be read", counted(r.ErrorCount, "folder", "folders").c_str());
    // With an empty hint, the parentheses are left out.
    if (std::string_view hint = unreadableHint(r.Elevated); !hint.empty())
      print(out, " (%.*s)", static_cast<int>(hint.size()), hint.data());
    put(out, "\n");
  }
  put(out, "\nLargest folders\n");
  size_t n = std::min<size_t>(10, root->Children.size());
  for (size_t i = 0; i < n; ++i) {
    const Node* c = root->Children[i];
    // A zero root size gives 0 instead of a division by zero. For example, a child of 25 bytes
    // under 200 prints 12.5%.
    double share = root->Size > 0 ? static_cast<double>(c->Size) * 100.0 / static_cast<double>(root->Size) : 0;
    print(out, "  %10s %5.1f%%  ", fmtSize(c->Size).c_str(), share);
    put(out, shown(c->Name));
    put(out, "\n");
  }
  put(out, "\nLargest files\n");
  for (size_t i = 0; i < std::min<size_t>(10, r.Top.size()); ++i) {
    print(out, "  %10s  ", fmtSize(r.Top[i].Size).c_str());
    put(out, shown(r.Top[i].Path));
    put(out, "\n");
  }
  if (r.Dupes)
    print(out, "\nDuplicates: %s wasted in %s\n", fmtSize(r.Dupes->Wasted).c_str(),
          counted(static_cast<int64_t>(r.Dupes->Groups.size()), "group", "groups").c_str());
  put(out, "\n");
}

// Attaches a console first, then runs with its streams.
int runCLI(std::span<const std::string> args) { return runCLI(args, platform::attachConsole()); }

int runCLI(std::span<const std::string> args, platform::Console con) {
  FILE* out = con.out;
  FILE* err = con.err;
  CliOptions o;
  FlagSet flags("FerncoveDiskSpaceAnalyzer");
  flags.stringVar(&o.scan, "scan", "");
  flags.stringVar(&o.html, "html", "");
  flags.stringVar(&o.csv, "csv", "");
  flags.stringVar(&o.files, "files", "");
  flags.stringVar(&o.types, "types", "");
  flags.stringVar(&o.json, "json", "");
  flags.stringVar(&o.importFile, "import", "");
  flags.stringVar(&o.exportFile, "export", "");
  flags.boolVar(&o.owners, "owners", false);
  flags.boolVar(&o.dupes, "dupes", false);
  flags.intVar(&o.top, "top", 100);
  flags.stringListVar(&o.exclude, "exclude");
  flags.stringListVar(&o.excludeFrom, "exclude-from");
  flags.boolVar(&o.quiet, "q", false);
  flags.boolVar(&o.save, "save", false);
  // The three spellings share one bool, so any of them prints the usage text.
  for (const char* h : {"help", "h", "?"}) flags.boolVar(&o.help, h, false);
  bool serve = false;
  int64_t port = 0;
  flags.boolVar(&serve, "serve", false);
  flags.intVar(&port, "port", 0);
  std::string handover;  // internal: how an elevated copy takes over a browser's page
  flags.stringVar(&handover, "handover", "");

  // "/?" does not begin with '-', so the parser would leave it as a positional argument. It is
  // taken as help here, but only when it is the sole argument.
  if (args.size() == 1 && args[0] == "/?") {
    o.help = true;
  } else if (Status st = flags.parse(args); !st) {
    return badOptions(err, st.error().text);
  }
  if (o.help) {
    put(out, usageText());
    return 0;
  }
  // -serve is handled before any check on scan options; the parser and the pointers go to runServe
  // as they stand.
  if (serve) return runServe(flags, o.scan, &port, &handover, con);
  // Parsing stops at the first argument that is not an option, so anything left beside -scan
  // would silently drop the options after it.
  if (!o.scan.empty() && !flags.args().empty())
    return badOptions(err, std::string("unexpected argument ")
                               .append(fmtQuote(flags.args()[0]))
                               .append(": the folder is given by -scan"));
  std::string folder = o.scan;
  // Without -scan, exactly one positional argument names the folder; with none, the folder stays
  // empty.
  if (folder.empty() && flags.args().size() == 1) folder = flags.args()[0];
  if (!o.importFile.empty()) {
    // -import replaces the folder, so giving both is rejected.
    if (!folder.empty()) return badOptions(err, "-import reads a scan file instead of a folder: give one of them");
    // Duplicates are found by reading the files' contents, which a scan file does not hold.
    if (o.dupes) return badOptions(err, "-dupes reads the files on the disk: it cannot be used with -import");
    if (!o.exclude.empty() || !o.excludeFrom.empty())
      return badOptions(err,
                        "-exclude and -exclude-from leave out what a scan reads: they cannot be used with -import");
  } else if (folder.empty()) {
    // A missing folder prints the platform's example line and exits with 2, without the usage
    // text.
    print(err, "\n%.*s\n", static_cast<int>(consoleTexts().noFolder.size()),
          consoleTexts().noFolder.data());
    return 2;
  }
  // The table's order is the order in which the files are checked and written.
  const Report reports[] = {
      {"html", o.html, either(writeHTML, writeHTMLInto)},
      {"csv", o.csv,
       either([](const std::string& f, const Result& res) { return writeCSV(f, res, "folders"); },
              [](OutFile& f, const Result& res) { return writeCSVInto(f, res, "folders"); })},
      {"files", o.files,
       either([](const std::string& f, const Result& res) { return writeCSV(f, res, "files"); },
              [](OutFile& f, const Result& res) { return writeCSVInto(f, res, "files"); })},
      {"types", o.types,
       either([](const std::string& f, const Result& res) { return writeCSV(f, res, "categories"); },
              [](OutFile& f, const Result& res) { return writeCSVInto(f, res, "categories"); })},
      {"json", o.json, either(writeJSON, writeJSONInto)},
      {"export", o.exportFile,
       [](const std::string& f, FILE* stream, const Result& res, std::stop_token stop) {
         return stream ? scanfile::exportScanTo(res, stream, std::move(stop))
                       : scanfile::exportScan(res, f, std::move(stop));
       }},
  };
  // Conflicts are found before scanning, so a bad command line never costs a scan.
  if (Status st = distinctFiles(reports); !st) return badOptions(err, st.error().text);
  auto exclusions = exclusionsOf(o);
  if (!exclusions) return badOptions(err, exclusions.error().text);
  // "-" skips the file-name check that a path for the export must pass.
  if (o.exportFile != standardOutput)
    if (Status st = scanfile::checkOutputName(o.exportFile); !st) return badOptions(err, st.error().text);
  // A report on the standard output keeps it to itself: the other messages go to the error output.
  FILE* stream = con.out;
  // Any report named "-" moves every later message, including the summary, to the error output.
  const bool toStream = std::ranges::any_of(reports, [](const Report& rep) { return rep.file == standardOutput; });
  if (toStream) out = err;

  // Ctrl+C stops the scan; once the reports are being written, it stops them (an export at once).
  std::stop_source stop, writing;
  // The interrupt callback reads this flag to choose which stop source to trigger.
  std::atomic<bool> writingReports{false};
  // The returned handle keeps the Ctrl+C handler in place until runCLI returns.
  auto interrupt = platform::onInterrupt([&] { (writingReports ? writing : stop).request_stop(); });

  if (!o.quiet) {
    print(out, "\nFerncove Disk Space Analyzer %s: %s ", version, o.importFile.empty() ? "scanning" : "opening");
    put(out, shown(o.importFile.empty() ? folder : o.importFile));
    put(out, " ...\n");
    // Flushed so that the line appears before a long scan.
    std::fflush(out);
  }
  Options opts;
  // -top is clamped to 1..INT_MAX. For example, -top 0 becomes 1, and -top 5000000000 becomes
  // 2147483647.
  opts.TopN = o.top <= 0 ? 1 : static_cast<int>(std::min<int64_t>(o.top, INT_MAX));
  opts.Owners = o.owners;
  opts.Duplicates = o.dupes;
  opts.KeepFiles = !o.exportFile.empty();  // a scan file is written from the kept files
  opts.Exclude = std::move(*exclusions);
  // A scan and an import both listen to the same stop token.
  auto scanned = o.importFile.empty() ? Scan(stop.get_token(), folder, std::move(opts))
                                      : scanfile::importScan(stop.get_token(), o.importFile, std::move(opts));
  // A scan that fails outright ends with exit code 1 before any report is written.
  if (!scanned) {
    print(err, "error: %s\n", shown(scanned.error().text).c_str());
    return 1;
  }
  const Result& r = *scanned;
  if (!o.quiet && !o.importFile.empty()) {
    put(out, "scan of ");
    put(out, shown(r.RootPath));
    if (r.StartedKnown) print(out, ", made %s\n", scanTime(r.Started).c_str());
    else put(out, ", made at an unknown time\n");
  }
  if (!o.quiet) cliSummary(out, r);

  bool failed = false;
  // From here on, Ctrl+C stops the writing instead of the already finished scan.
  writingReports = true;
  // Every requested report is attempted even after one fails; any failure makes the exit code 1.
  for (const Report& rep : reports) {
    if (rep.file.empty()) continue;
    // Only a report named "-" receives the saved standard output; the others open their own file.
    FILE* into = rep.file == standardOutput ? stream : nullptr;
    if (Status st = rep.write(rep.file, into, r, writing.get_token()); !st) {
      print(err, "could not save %s: %s\n", shown(rep.file).c_str(), shown(st.error().text).c_str());
      failed = true;
    } else if (!o.quiet) {
      print(out, "saved %s\n", shown(rep.file).c_str());
    }
  }
  // A stopped scan is not saved: its totals are incomplete (said below).
  if (o.save && !r.Cancelled) {
    app::SnapStore store;
    if (Expected<std::string> id = store.save(r); !id) {
      print(err, "could not save the scan for comparison: %s\n", shown(id.error().text).c_str());
      failed = true;
    } else if (!o.quiet) {
      // If the folder of the saved scans cannot be found, only the scan's id is printed.
      const Expected<std::string> dir = store.dirOf(r.RootPath);
      print(out, "saved the scan for comparison: %s\n", shown(dir ? platform::joinPath(*dir, *id) : *id).c_str());
    }
  }
  std::fflush(out);
  // A stop before or during writing returns 1 even when some reports were saved.
  if (r.Cancelled || writing.stop_requested()) {
    put(err, "stopped early: totals are incomplete\n");
    return 1;
  }
  return failed ? 1 : 0;
}

}  // namespace fdsa
