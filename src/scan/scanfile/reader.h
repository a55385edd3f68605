#pragma once
// Reads a scan file as a stream of events (enterFolder, file, leaveFolder) without holding the
// document: a JSON tokenizer of our own is fed one unpacked piece at a time. Folders nest on a
// stack of one byte a level on the heap, never through recursion, so depth costs no call stack.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "scan/scanfile/entry.h"
#include "scan/scanfile/input.h"

namespace fdsa::scanfile {

inline constexpr size_t maxNameBytes = 32768;

// What a scan file may hold. Every bound is far past any real scan, so that only a damaged or
// hostile file meets one; reading stops there with "too large" and the bound's name, before the
// file costs more memory or time.
struct Limits {
  // Unpacked text of a packed file.
  uint64_t unpacked = defaultUnpackCap;
  // Entries (files and folders), and folders: each costs a node of about 200 bytes for as long
  // as the result lives, whatever the file's packing saved. A large file server holds tens of
  // millions.
  int64_t entries = int64_t{4} << 30;
  int64_t folders = int64_t{1} << 27;
  // Folders inside each other. A path of 32,767 characters (the longest Windows allows) holds at
  // most 16,384; a walk here stops at a path of 4,096 bytes: what we write, we read.
  int depth = 65536;
  // The bytes of the names of the folders open at once (the path of the folder being read).
  size_t pathBytes = size_t{1} << 20;
};

// Reads `in` to its end. Every fault names the byte of unpacked text where it was found. A stop
// request ends the reading with the error "cancelled".
Status read(Input& in, Consumer& c, std::stop_token stop = {}, const Limits& limits = {});

// The same for a file by path (a folder, fifo or unreadable file fails with its reason).
Status readFile(const std::string& path, Consumer& c, std::stop_token stop = {}, const Limits& limits = {});

// Plain JSON that is not a scan file (an earlier format of ours), cut by the same tokenizer. Texts
// and field names come whole. Each call answers false to stop the reading: with `error` set the
// reading fails with it, without it the reading ends there as a success.
class JsonTokens {
 public:
  virtual ~JsonTokens() = default;
  virtual bool begin(bool array) = 0;
  virtual bool end(bool array) = 0;
  virtual bool key(std::string_view k) = 0;
  virtual bool text(std::string_view s) = 0;
  // The value of a whole number that fits 64 bits signed; none for any other number.
  virtual bool number(std::optional<int64_t> v) = 0;
  virtual bool word(std::string_view w) = 0;  // "true", "false" or "null"
  std::string error;
};

// Reads `in` to its end or until `t` stops. Values nest at most `maxDepth` deep and texts hold at
// most `maxText` bytes.
Status readJson(Input& in, JsonTokens& t, size_t maxDepth, size_t maxText);

}  // namespace fdsa::scanfile
