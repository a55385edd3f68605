#pragma once
// A host for App's tests: records every event and host call, answers dialogs as told, and lets a
// test wait for the end of a scan.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/host.h"

namespace fdsa::app {

class RecordingHost : public Host {
 public:
  struct Event {
    std::string name;
    std::string json;
  };
  struct SaveCall {
    std::string defaultName, title;
    SaveFilter filter;
  };

  void emit(std::string_view name, std::string_view json) override {
    std::lock_guard lock(mu_);
    events_.push_back({std::string(name), std::string(json)});
    cv_.notify_all();
  }
  void onFileDrop(DropHandler handler) override { drop = std::move(handler); }
  Expected<std::string> folderDialog(std::string_view title) override {
    {
      std::lock_guard lock(mu_);
      folderTitles.emplace_back(title);
    }
    return folderAnswer;
  }
  Expected<std::string> saveDialog(std::string_view defaultName, std::string_view title,
                                   const SaveFilter& filter) override {
    {
      std::lock_guard lock(mu_);
      saves.push_back({std::string(defaultName), std::string(title), filter});
    }
    if (onSave) return onSave();
    return saveAnswer;
  }
  Expected<std::string> openDialog(std::string_view title, const SaveFilter& filter) override {
    {
      std::lock_guard lock(mu_);
      opens.push_back({"", std::string(title), filter});
    }
    return openAnswer;
  }
  Status setClipboard(std::string_view text) override {
    std::lock_guard lock(mu_);
    clipboard = std::string(text);
    return {};
  }
  void openURL(std::string_view url) override {
    std::lock_guard lock(mu_);
    urls.emplace_back(url);
  }
  bool browserMode() const override { return browser; }
  void quit() override {
    std::lock_guard lock(mu_);
    ++quits;
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Waits until `n` scans have ended ("done" or "failed") and returns the last end event. The
  // bound fits a scan of a real tree under a sanitizer; a stop should come within `stopBound`.
  Event waitEnd(size_t n = 1, std::chrono::seconds bound = std::chrono::seconds(120)) const {
    std::unique_lock lock(mu_);
    Event last;
    const bool ended = cv_.wait_for(lock, bound, [&] {
      size_t seen = 0;
      for (const Event& e : events_)
        if (e.name == "done" || e.name == "failed") ++seen, last = e;
      return seen >= n;
    });
    if (!ended) throw std::runtime_error("the scan did not end within " + std::to_string(bound.count()) + " s");
    return last;
  }

  // How long a cancelled scan of a small tree may take to end.
  static constexpr std::chrono::seconds stopBound{10};

  DropHandler drop;
  Expected<std::string> folderAnswer = std::string();
  Expected<std::string> saveAnswer = std::string();
  Expected<std::string> openAnswer = std::string();
  std::function<Expected<std::string>()> onSave;  // when set, answers the save dialog instead
  std::vector<std::string> folderTitles;
  std::vector<SaveCall> saves;
  std::vector<SaveCall> opens;  // open dialogs asked for (no default name)
  std::vector<std::string> urls;
  std::string clipboard;
  int quits = 0;
  bool browser = false;  // answers as a plain browser's host: a save "dialog" picks a free name

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Event> events_;
};

}  // namespace fdsa::app
