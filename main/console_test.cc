/*
 * Checks that secrets are replaced in console lines and that the rest of a line is left alone.
 * Redact is tested as a plain function; SecretFilter is tested with a recording handler behind it,
 * which shows what the filter handed on. A test gives the filter its secrets with Hide, sends an
 * entry in through HandleLog (a line that others wrote) or HandleOwnLine (a line of the program),
 * and then looks at what was recorded.
 */
#include "main/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace trevalon::main {
namespace {

TEST(Redact, ReplacesEveryOccurrenceOfEachSecret) {
  struct Row {
    const char* text;
    std::vector<std::string> secrets;
    const char* redacted;
  };
  // In the second row the two adjacent matches are both found because the search resumes right
  // after the marker. In the fourth, replacing abc first would leave "<redacted>def".
  const Row rows[] = {
      {"key: ttn-key-1", {"ttn-key-1"}, "key: <redacted>"},
      {"a s3cret and s3crets3cret", {"s3cret"}, "a <redacted> and <redacted><redacted>"},
      {"one and two", {"one", "two"}, "<redacted> and <redacted>"},
      {"the longer key first: abcdef", {"abc", "abcdef"}, "the longer key first: <redacted>"},
      {"no secret here", {"", "absent"}, "no secret here"},
      {"", {"x"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Redact(row.text, row.secrets), row.redacted);
  }
}

// Keeps the entries it is handed.
class Recorder final : public log::Handler {
 public:
  void HandleLog(const log::Entry& entry) override { entries.push_back(entry); }
  std::vector<log::Entry> entries;
};

TEST(SecretFilter, HidesTheSecretsInTheMessageAndEveryFieldOnceTold) {
  auto recorder = std::make_shared<Recorder>();
  SecretFilter filter(recorder);
  log::Entry entry;
  entry.level = log::Level::kDebug;
  entry.message = "HTTP:1:HDR:CLI: key: k-123";
  entry.fields.Set("error", Error::Plain("bad key k-123"));
  entry.fields.Set("Bytes", log::Value::Bytes{'k', '-', '1', '2', '3'});
  entry.fields.Set("Count", 7);

  // No secrets are held yet, so this pass is the control: the entry goes through unchanged.
  filter.HandleLog(entry);
  filter.Hide({"k-123"});
  filter.HandleLog(entry);

  ASSERT_EQ(recorder->entries.size(), 2u);
  EXPECT_EQ(recorder->entries[0].message, entry.message);
  const log::Entry& hidden = recorder->entries[1];
  EXPECT_EQ(hidden.level, log::Level::kDebug);
  EXPECT_EQ(hidden.message, "HTTP:1:HDR:CLI: key: <redacted>");
  EXPECT_EQ(hidden.fields.Find("error")->Text(), "bad key <redacted>");
  // Byte strings print as hex, never as the key's text.
  EXPECT_TRUE(hidden.fields.Find("Bytes")->IsBytes());
  // The key's k cannot occur in a number's text, so Count is not even printed to be searched.
  EXPECT_EQ(hidden.fields.Find("Count")->Text(), "7");
}

TEST(SecretFilter, KeepsTheProgramsOwnMessagesHowShortOrCommonAKeyIs) {
  struct Row {
    const char* name;
    std::vector<std::string> keys;
    bool own;
    const char* message;
    const char* error;
    const char* want_message;
    const char* want_error;
  };
  // Searching the first message for the key k would turn "key" into "<redacted>ey"; the entrance
  // for own lines leaves messages alone. Fields are searched through both entrances, since an
  // error's text may quote a key.
  const Row rows[] = {
      {"a one-letter key",
       {"k"},
       true,
       "The access key of the target application was not specified",
       nullptr,
       "The access key of the target application was not specified",
       nullptr},
      {"a common word",
       {"device", "other-key"},
       true,
       "Could not manage devices of source application",
       "no device here",
       "Could not manage devices of source application",
       "no <redacted> here"},
      {"the gRPC library's line",
       {"device"},
       false,
       "HTTP:1:HDR:CLI: key: device",
       "device",
       "HTTP:1:HDR:CLI: key: <redacted>",
       "<redacted>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto recorder = std::make_shared<Recorder>();
    SecretFilter filter(recorder);
    filter.Hide(row.keys);
    log::Entry entry;
    entry.message = row.message;
    // A null error means no field at all, and such a row expects none.
    if (row.error != nullptr) entry.fields.Set("error", row.error);
    if (row.own) {
      filter.HandleOwnLine(entry);
    } else {
      filter.HandleLog(entry);
    }
    ASSERT_EQ(recorder->entries.size(), 1u);
    EXPECT_EQ(recorder->entries[0].message, row.want_message);
    if (row.want_error != nullptr) {
      EXPECT_EQ(recorder->entries[0].fields.Find("error")->Text(), row.want_error);
    }
  }
}

// Keeps where the entries it is handed are.
class Addresses final : public log::Handler {
 public:
  void HandleLog(const log::Entry& entry) override { seen.push_back(&entry); }
  // Only compared, never dereferenced: a rewritten entry is a local of the filter and is gone once
  // the call that handed it on returns.
  std::vector<const log::Entry*> seen;
};

TEST(SecretFilter, HandsOnAnEntryWithoutKeysAsItIs) {
  using namespace std::chrono_literals;
  auto addresses = std::make_shared<Addresses>();
  SecretFilter filter(addresses);
  // 123 consists of digits, so the default texts of numbers and durations are searched too.
  filter.Hide({"k-123", "123"});
  log::Entry clean;
  clean.message = "rpc-client: call done";
  clean.fields.Set("method", "/handler.ApplicationManager/GetDevice");
  // Prints as 12.503ms, which does not hold 123.
  clean.fields.Set("duration", 12503us);
  clean.fields.Set("Devices", 7);
  // These bytes spell the key 123, yet byte strings are not searched, so the entry still passes as
  // one without keys.
  clean.fields.Set("Bytes", log::Value::Bytes{'1', '2', '3'});
  filter.HandleLog(clean);
  filter.HandleOwnLine(clean);
  // A key in a value of any kind is found, numbers included.
  log::Entry counted = clean;
  counted.fields.Set("Devices", 123);
  filter.HandleOwnLine(counted);
  ASSERT_EQ(addresses->seen.size(), 3u);
  EXPECT_EQ(addresses->seen[0], &clean);
  EXPECT_EQ(addresses->seen[1], &clean);
  // A different address: the filter built a new entry and did not change the caller's.
  EXPECT_NE(addresses->seen[2], &counted);
}

TEST(SecretFilter, FindsASecretInTheTextOfEveryKindOfValue) {
  using namespace std::chrono_literals;
  struct Row {
    const char* secret;
    log::Value value;
    const char* want;
  };
  // Each expected text follows from the value's default text: 12503us prints as 12.503ms, 1500ns
  // as 1.5µs, 1.5e6 as 1.5e+06 and an empty error as <nil>.
  const Row rows[] = {
      {"3ms", 12503us, "12.50<redacted>"},
      {"5µs", 1500ns, "1.<redacted>"},
      {"Inf", std::numeric_limits<double>::infinity(), "+<redacted>"},
      {"e+06", 1.5e6, "1.5<redacted>"},
      {"-12", -12, "<redacted>"},
      {"rue", true, "t<redacted>"},
      {"nil", Error(), "<<redacted>>"},
      // A secret that no number can hold leaves numbers as they are.
      {"k-12", -12, "-12"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.secret);
    auto recorder = std::make_shared<Recorder>();
    SecretFilter filter(recorder);
    // One secret that fits a number's text is enough for numbers to be searched; other-key does
    // not fit, and in the last row neither key does.
    filter.Hide({row.secret, "other-key"});
    log::Entry entry;
    entry.fields.Set("value", row.value);
    filter.HandleOwnLine(entry);
    ASSERT_EQ(recorder->entries.size(), 1u);
    EXPECT_EQ(recorder->entries[0].fields.Find("value")->Text(), row.want);
  }
}

}  // namespace
}  // namespace trevalon::main
