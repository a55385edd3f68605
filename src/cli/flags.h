#pragma once
// Command-line options parsed like Go's flag package (ContinueOnError, output discarded):
// -name, --name, -name=value, "-name value" for value options; parsing stops at the first
// non-option or after "--". The parser never prints: a failure comes back as an Error whose
// text is the message to show.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace fdsa {

// Text of the error parse() returns for -help or -h when neither is defined.
inline constexpr std::string_view kHelpRequested = "flag: help requested";

class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}

  // Each definition stores def into *p at once; p must stay valid while parse() runs.
  // Several names may share one variable (-help, -h, -?). A name must not be empty, start
  // with '-' or contain '='; defining a name again rebinds it.
  void stringVar(std::string* p, std::string name, std::string def);
  void boolVar(bool* p, std::string name, bool def);
  void intVar(int64_t* p, std::string name, int64_t def);
  // A value option that may be given again: each value is appended to *p.
  void stringListVar(std::vector<std::string>* p, std::string name);

  // Parses options from args (the program name excluded) and keeps the rest for args().
  // Errors, with exact texts:
  //   flag provided but not defined: -NAME
  //   flag needs an argument: -NAME
  //   invalid value "V" for flag -NAME: parse error | value out of range
  //   invalid boolean value "V" for -NAME: parse error
  //   bad flag syntax: ARG
  //   flag: help requested   (-help or -h used but not defined)
  // Boolean values are exactly true, false, 1 or 0; integers follow Go's
  // strconv.ParseInt(s, 0, 64).
  Status parse(std::span<const std::string> args);

  // The positional arguments left after the options.
  const std::vector<std::string>& args() const { return args_; }

  // Whether the option was given on the command line under this exact name.
  bool wasSet(std::string_view name) const;

  const std::string& name() const { return name_; }

 private:
  using Target = std::variant<std::string*, bool*, int64_t*, std::vector<std::string>*>;

  void define(std::string name, Target t);

  std::string name_;
  std::map<std::string, Target, std::less<>> flags_;
  std::vector<std::string> set_;
  std::vector<std::string> args_;
};

}  // namespace fdsa
