#pragma once
// Shared set-up of App's tests: an App on a recording host with its saved scans in a temporary
// folder, and calls that wait for the scan they start.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app.h"
#include "app/recording_host.h"
#include "fixtures/tree.h"
#include "scan/scan.h"

namespace fdsa::app {

using json = nlohmann::ordered_json;

// App's JSON for the page as nlohmann reads it: a byte that is not UTF-8, kept as a lone \udcXX
// (pageJson), which nlohmann refuses, reads as U+FFFD. App writes characters themselves, never
// surrogate pairs, and a backslash as "\\".
inline json parsePage(std::string text) {
  for (size_t i = text.find("\\udc"); i != std::string::npos; i = text.find("\\udc", i + 1))
    if (text[i - 1] != '\\') text.replace(i, 6, "\\ufffd");
  return json::parse(text);
}

struct AppRig {
  fixtures::Tree data;  // the saved scans' folder
  RecordingHost host;
  std::unique_ptr<App> app;
  size_t scans = 0;

  explicit AppRig(ScanFn scan = {}, std::string startPath = "") {
    app = std::make_unique<App>(std::move(startPath), std::move(scan), data.root());
    app->startup(host);
  }

  // Calls `op` and expects it to succeed; returns its answer decoded.
  json ok(std::string_view op, std::string_view args = "[]") {
    CallResult r = app->call(op, args);
    EXPECT_EQ(r.kind, CallResult::ok) << op << " " << args << ": " << r.body;
    return r.kind == CallResult::ok ? parsePage(r.body) : json();
  }
  // Calls `op` and expects it to fail; returns the error text.
  std::string failed(std::string_view op, std::string_view args = "[]") {
    CallResult r = app->call(op, args);
    EXPECT_EQ(r.kind, CallResult::failed) << op << " " << args << ": " << r.body;
    return r.body;
  }
  // Starts a scan and waits for its end event: "done" or "failed".
  RecordingHost::Event scan(const std::string& path, bool remember = false, bool dupes = false) {
    json args = json::array({path, {{"Owners", false}, {"Dupes", dupes}, {"Remember", remember}}});
    ok("StartScan", args.dump());
    return host.waitEnd(++scans);
  }
};

// Each scan starts an hour after the one before, so that every saved scan gets its own file.
inline ScanFn hourApart() {
  auto shift = std::make_shared<int>(0);
  return [shift](std::stop_token stop, std::string_view root, Options o) -> Expected<Result> {
    Expected<Result> r = Scan(stop, root, std::move(o));
    if (r) r->Started -= std::chrono::hours(100 - ++*shift);
    return r;
  };
}

// The keys of a JSON object in order.
inline std::vector<std::string> keysOf(const json& o) {
  std::vector<std::string> k;
  for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
  return k;
}

}  // namespace fdsa::app
