#include "main/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/command_flags.h"

namespace trevalon::main {
namespace {

constexpr const char* kUsage =
    "Usage of trevalon:\n"
    "      --all                              migrate all devices\n"
    "      --ca strings                       path to CA certificate file\n"
    "      --device-id string                 id of the device to migrate\n"
    "      --insecure-skip-verify             Skip TLS certificate verification\n"
    "      --source-access-key string         access key of the source application\n"
    "      --source-account-server string     account server for the source application"
    " (default \"https://account.vornakel.example\")\n"
    "      --source-app-id string             id of the source application\n"
    "      --source-discovery-server string   discovery server for the source application"
    " (default \"discovery.vornakel.example:1900\")\n"
    "      --target-access-key string         access key of the target application\n"
    "      --target-account-server string     account server for the target application"
    " (default \"https://account.vornakel.example\")\n"
    "      --target-app-id string             id of the target application\n"
    "      --target-discovery-server string   discovery server for the target application"
    " (default \"discovery.vornakel.example:1900\")\n";

struct Parsed {
  Flags flags;
  std::unique_ptr<FlagSet> set;
  std::string written;  // what the set wrote to its output
  Error err;
};

std::unique_ptr<Parsed> ParseArgs(const std::vector<std::string>& args) {
  auto p = std::make_unique<Parsed>();
  p->set = NewCommandFlagSet(p->flags);
  p->set->SetOutput([out = &p->written](std::string_view text) { out->append(text); });
  p->err = p->set->Parse(args);
  return p;
}

TEST(FlagSet, WritesTheUsageTextInNameOrder) {
  Flags flags;
  auto set = NewCommandFlagSet(flags);
  EXPECT_EQ(set->Usage(), kUsage);
}

TEST(FlagSet, StartsWithTheDefaults) {
  auto p = ParseArgs({});
  ASSERT_FALSE(p->err);
  EXPECT_EQ(p->flags.source_account_server, "https://account.vornakel.example");
  EXPECT_EQ(p->flags.target_account_server, "https://account.vornakel.example");
  EXPECT_EQ(p->flags.source_discovery_server, "discovery.vornakel.example:1900");
  EXPECT_EQ(p->flags.target_discovery_server, "discovery.vornakel.example:1900");
  EXPECT_EQ(p->flags.source_app_id, "");
  EXPECT_FALSE(p->flags.all);
  EXPECT_FALSE(p->flags.insecure_skip_verify);
  EXPECT_TRUE(p->flags.ca.empty());
  EXPECT_FALSE(p->set->Changed("source-app-id"));
}

TEST(FlagSet, AsksForHelpWithTheUsageText) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h"},
      {"--help"},
      {"--help=no"},
      {"-hx"},
      {"--source-app-id", "a", "-h", "--unknown"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    auto p = ParseArgs(args);
    EXPECT_EQ(p->err, ErrHelp());
    EXPECT_EQ(p->written, kUsage);
  }
}

TEST(FlagSet, ParsesValuesInEveryForm) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string device_id;
    bool all;
    std::vector<std::string> ca;
    std::vector<std::string> positional;
  };
  const Row rows[] = {
      {"value after equals", {"--device-id=dev-1"}, "dev-1", false, {}, {}},
      {"value as next argument", {"--device-id", "dev-1"}, "dev-1", false, {}, {}},
      {"empty value after equals", {"--device-id="}, "", false, {}, {}},
      {"value that looks like a flag", {"--device-id", "--all"}, "--all", false, {}, {}},
      {"value with equals", {"--device-id=a=b"}, "a=b", false, {}, {}},
      {"last occurrence wins", {"--device-id=a", "--device-id=b"}, "b", false, {}, {}},
      {"boolean alone", {"--all"}, "", true, {}, {}},
      {"boolean true", {"--all=true"}, "", true, {}, {}},
      {"boolean T", {"--all=T"}, "", true, {}, {}},
      {"boolean 1", {"--all=1"}, "", true, {}, {}},
      {"boolean cleared", {"--all", "--all=false"}, "", false, {}, {}},
      {"boolean F", {"--all=F"}, "", false, {}, {}},
      {"boolean takes no next argument", {"--all", "false"}, "", true, {}, {"false"}},
      {"list", {"--ca=a.pem,b.pem"}, "", false, {"a.pem", "b.pem"}, {}},
      {"list repeated",
       {"--ca", "a.pem", "--ca=b.pem,c.pem"},
       "",
       false,
       {"a.pem", "b.pem", "c.pem"},
       {}},
      {"list quoted item", {"--ca=\"a,b.pem\",c.pem"}, "", false, {"a,b.pem", "c.pem"}, {}},
      {"list doubled quote", {"--ca=\"a\"\"b\""}, "", false, {"a\"b"}, {}},
      {"list empty", {"--ca="}, "", false, {}, {}},
      {"list empty items", {"--ca=,"}, "", false, {"", ""}, {}},
      {"list keeps blanks", {"--ca= a.pem"}, "", false, {" a.pem"}, {}},
      {"list first record only", {"--ca=a.pem\nb.pem"}, "", false, {"a.pem"}, {}},
      {"positional arguments ignored",
       {"x", "--all", "-", "", "y"},
       "",
       true,
       {},
       {"x", "-", "", "y"}},
      {"double dash ends the flags",
       {"--all", "--", "--device-id=x", "-h"},
       "",
       true,
       {},
       {"--device-id=x", "-h"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto p = ParseArgs(row.args);
    ASSERT_FALSE(p->err) << p->err.Text();
    EXPECT_EQ(p->flags.device_id, row.device_id);
    EXPECT_EQ(p->flags.all, row.all);
    EXPECT_EQ(p->flags.ca, row.ca);
    EXPECT_EQ(p->set->Args(), row.positional);
    EXPECT_TRUE(p->written.empty());
  }
}

TEST(FlagSet, ReturnsParseErrorsWithTheirTexts) {
  struct Row {
    std::vector<std::string> args;
    const char* text;
  };
  const Row rows[] = {
      {{"--verbose"}, "unknown flag: --verbose"},
      {{"--verbose=1"}, "unknown flag: --verbose"},
      {{"-v"}, "unknown shorthand flag: 'v' in -v"},
      {{"-vh"}, "unknown shorthand flag: 'v' in -vh"},
      {{"-='"}, "unknown shorthand flag: '=' in -='"},
      {{"-\x01"}, "unknown shorthand flag: '\\x01' in -\x01"},
      {{"-'"}, "unknown shorthand flag: '\\'' in -'"},
      {{"-\xc3\xa9"}, "unknown shorthand flag: '\xc3\x83' in -\xc3\xa9"},
      {{"--device-id"}, "flag needs an argument: --device-id"},
      {{"--all", "--ca"}, "flag needs an argument: --ca"},
      {{"---all"}, "bad flag syntax: ---all"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--all=maybe"},
       "invalid argument \"maybe\" for \"--all\" flag: strconv.ParseBool: parsing \"maybe\": "
       "invalid syntax"},
      {{"--insecure-skip-verify="},
       "invalid argument \"\" for \"--insecure-skip-verify\" flag: strconv.ParseBool: parsing "
       "\"\": invalid syntax"},
      {{"--ca=a\"b"},
       "invalid argument \"a\\\"b\" for \"--ca\" flag: parse error on line 1, column 2: bare \" "
       "in non-quoted-field"},
      {{"--ca=\"a\"b"},
       "invalid argument \"\\\"a\\\"b\" for \"--ca\" flag: parse error on line 1, column 3: "
       "extraneous or missing \" in quoted-field"},
      {{"--ca=\"abc"},
       "invalid argument \"\\\"abc\" for \"--ca\" flag: parse error on line 1, column 5: "
       "extraneous or missing \" in quoted-field"},
      {{"--ca=\"a\nb"},
       "invalid argument \"\\\"a\\nb\" for \"--ca\" flag: record on line 1; parse error on line "
       "2, column 2: extraneous or missing \" in quoted-field"},
      {{"--ca=\n"}, "invalid argument \"\\n\" for \"--ca\" flag: EOF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto p = ParseArgs(row.args);
    ASSERT_TRUE(p->err);
    EXPECT_NE(p->err, ErrHelp());
    EXPECT_EQ(p->err.Text(), row.text);
    EXPECT_TRUE(p->written.empty());
  }
}

TEST(FlagSet, StopsAtTheFirstError) {
  auto p = ParseArgs({"--device-id=a", "--nope", "--all"});
  EXPECT_EQ(p->err.Text(), "unknown flag: --nope");
  EXPECT_EQ(p->flags.device_id, "a");
  EXPECT_FALSE(p->flags.all);
}

TEST(FlagSet, TellsWhichFlagsWereGiven) {
  auto p = ParseArgs({"--source-access-key=", "--all"});
  ASSERT_FALSE(p->err);
  EXPECT_TRUE(p->set->Changed("source-access-key"));
  EXPECT_TRUE(p->set->Changed("all"));
  EXPECT_FALSE(p->set->Changed("target-access-key"));
  EXPECT_FALSE(p->set->Changed("no-such-flag"));
}

TEST(FlagSet, ShowsOnlyDefaultsThatAreNotZero) {
  FlagSet set("t");
  std::string s;
  bool b = false;
  bool on = false;
  std::vector<std::string> list;
  set.StringVar(&s, "name", "a\"b", "a name");
  set.BoolVar(&b, "off", false, "stays off");
  set.BoolVar(&on, "on", true, "starts on");
  set.StringSliceVar(&list, "list", {"x", "y"}, "items");
  EXPECT_EQ(set.Usage(),
            "Usage of t:\n"
            "      --list strings   items (default [x,y])\n"
            "      --name string    a name (default \"a\\\"b\")\n"
            "      --off            stays off\n"
            "      --on             starts on (default true)\n");
  EXPECT_TRUE(on);
  EXPECT_EQ(list, (std::vector<std::string>{"x", "y"}));
  std::vector<std::string> args = {"--list=z"};
  ASSERT_FALSE(set.Parse(args));
  EXPECT_EQ(list, (std::vector<std::string>{"z"}));
}

TEST(FlagSetDeathTest, RefusesAFlagDefinedTwice) {
  FlagSet set("t");
  bool a = false;
  bool b = false;
  set.BoolVar(&a, "x", false, "");
  EXPECT_DEATH(set.BoolVar(&b, "x", false, ""), "panic: t flag redefined: x");
}

}  // namespace
}  // namespace trevalon::main
