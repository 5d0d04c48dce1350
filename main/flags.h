// A small command-line flag parser: long flags of type string, boolean and string list, with
// defaults and usage texts, the usage text written on a help request, and parse errors returned as
// errors (the parser neither prints them nor exits).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::main {

// What Parse returns for "--help" or "-h" (when no flag of that name exists), after it wrote the
// usage text.
const Error& ErrHelp();

// Grammar: "--name=value", "--name value", "--name" for a boolean (true); "--" ends the flags;
// arguments that do not start with a dash (and "-" itself) are kept as positional arguments. No
// flag has a short form, so one dash and any letter other than "h" is an error.
class FlagSet {
 public:
  explicit FlagSet(std::string name);
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;
  ~FlagSet();

  // Each flag writes into the caller's variable, which must outlive the set; the variable is set to
  // the default at once. A name may be registered once.
  void StringVar(std::string* p, std::string name, std::string default_value, std::string usage);
  void BoolVar(bool* p, std::string name, bool default_value, std::string usage);
  // A comma-separated list (with the quoting rules of CSV); each occurrence adds its items, the
  // first one replacing the default.
  void StringSliceVar(std::vector<std::string>* p,
                      std::string name,
                      std::vector<std::string> default_value,
                      std::string usage);

  // Parses the arguments after the program name. Stops at the first error; on a help request
  // writes Usage() to the output and returns ErrHelp(). Error texts: "unknown flag: --%s",
  // "unknown shorthand flag: %q in -%s", "flag needs an argument: %s", "bad flag syntax: %s",
  // "invalid argument %q for %q flag: %v".
  [[nodiscard]] Error Parse(std::span<const std::string> args);

  // Whether the flag was given on the command line.
  bool Changed(std::string_view name) const;
  // The positional arguments, in order.
  const std::vector<std::string>& Args() const { return args_; }

  // "Usage of <name>:" and one line per flag in name order.
  std::string Usage() const;
  // The flag lines of the usage text.
  std::string FlagUsages() const;

  // Where the usage text goes on a help request; standard error by default.
  void SetOutput(std::function<void(std::string_view)> output);

 private:
  struct Flag;
  Flag& Add(std::string name, std::string usage);
  Error ParseLong(std::string_view arg, std::span<const std::string>& rest);
  Error ParseShort(std::string_view arg);
  Error Set(Flag& flag, std::string_view value);
  void WriteUsage() const;

  std::string name_;
  std::map<std::string, std::unique_ptr<Flag>, std::less<>> flags_;
  std::vector<std::string> args_;
  std::function<void(std::string_view)> output_;
};

// The fields of one record of CSV text, as a string list flag reads its value: fields separated by
// commas, a field in double quotes may hold commas, newlines and doubled quotes; only the first
// record counts. Empty text gives no fields. Errors: "parse error on line %d, column %d: bare \" in
// non-quoted-field", "... extraneous or missing \" in quoted-field", and "EOF" for text of blank
// lines only.
[[nodiscard]] Result<std::vector<std::string>> ReadCSVRecord(std::string_view text);

}  // namespace trevalon::main
