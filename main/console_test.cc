#include "main/console.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace trevalon::main {
namespace {

TEST(Redact, ReplacesEveryOccurrenceOfEachSecret) {
  struct Row {
    const char* text;
    std::vector<std::string> secrets;
    const char* redacted;
  };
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
  EXPECT_EQ(hidden.fields.Find("Count")->Text(), "7");
}

}  // namespace
}  // namespace trevalon::main
