/*
 * Checks the console handler by feeding it log entries and comparing what reaches a stream, mostly
 * as whole lines byte for byte. The early tests write line by line into a string stream, which is
 * complete as soon as HandleLog returns. The block tests write into Sink, whose own lock lets a
 * test read while the handler's watcher thread writes. Expected lines are assembled with Pad40 and
 * InfoLine, so a change to the line layout shows up in both. The last test runs in a child process
 * because a fatal entry ends it.
 */
#include "shared-utils/handlers/cli/handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace trevalon::handlers::cli {
namespace {

using log::Entry;
using log::Level;

// Pads by bytes, so it suits ASCII messages only; a row with other characters spells out its own
// spaces. "x" gets 39 spaces, and a message of forty or more comes back unchanged.
std::string Pad40(std::string message) {
  if (message.size() < 40) message.append(40 - message.size(), ' ');
  return message;
}

TEST(Handler, WritesGoldenLinesWithoutColour) {
  using namespace std::chrono_literals;
  struct Row {
    const char* name;
    Entry entry;
    std::string line;
  };
  // Five characters past the message column: no padding is added, and the single space before the
  // field is all that separates them.
  const std::string long_message(45, 'm');
  const Row rows[] = {
      {"info without fields",
       {Level::kInfo, "Connected to source", {}, {}},
       "  INFO Connected to source                     \n"},
      {"debug", {Level::kDebug, "x", {}, {}}, " DEBUG " + Pad40("x") + "\n"},
      {"warn", {Level::kWarn, "x", {}, {}}, "  WARN " + Pad40("x") + "\n"},
      {"error", {Level::kError, "x", {}, {}}, " ERROR " + Pad40("x") + "\n"},
      {"fatal", {Level::kFatal, "x", {}, {}}, " FATAL " + Pad40("x") + "\n"},
      {"fields sorted by name",
       {Level::kDebug,
        "rpc-client: call done",
        {},
        {{"method", "/handler.ApplicationManager/GetDevice"},
         {"duration", 12503us},
         {"auth-type", "key"}}},
       " DEBUG " + Pad40("rpc-client: call done") +
           " auth-type=key duration=12.503ms method=/handler.ApplicationManager/GetDevice\n"},
      {"long message",
       {Level::kInfo, long_message, {}, {{"ID", "a"}}},
       "  INFO " + long_message + " ID=a\n"},
      {"byte strings in upper-case hex",
       {Level::kInfo,
        "x",
        {},
        {{"a", log::Value::Bytes{0x01, 0xAB}},
         {"b", log::Value::Bytes{0x0A, 0xFF}},
         {"c", log::Value::Bytes{}}}},
       "  INFO " + Pad40("x") + " a=01AB b=0AFF c=\n"},
      {"other kinds in their default text",
       {Level::kWarn,
        "Migrated 1 out of 2 devices",
        {},
        {{"n", 2},
         {"ok", false},
         {"f", 868.1F},
         {"err", Error::New("boom")},
         {"nil", log::Value()}}},
       "  WARN " + Pad40("Migrated 1 out of 2 devices") +
           " err=boom f=868.1 n=2 nil=<nil> ok=false\n"},
      {"padding counts characters, not bytes",
       {Level::kInfo, "caf\xc3\xa9", {}, {}},
       "  INFO caf\xc3\xa9" + std::string(36, ' ') + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::ostringstream out;
    // A new stream and handler per row keep the rows independent. The default flushing writes at
    // once, so the text can be read without a Flush.
    Handler handler(out, false);
    handler.HandleLog(row.entry);
    EXPECT_EQ(out.str(), row.line);
  }
}

TEST(Handler, WrapsLevelWordAndFieldNamesInTheLevelsColour) {
  std::ostringstream out;
  Handler handler(out, true);
  handler.HandleLog(
      Entry{Level::kError, "Could not get source device, skipping", {}, {{"DeviceID", "dev1"}}});
  // The padding of the level word lies inside the coloured part and the space after it outside.
  // The "=", the value and the message stay uncoloured.
  EXPECT_EQ(out.str(),
            "\x1b[31m ERROR\x1b[0m " + Pad40("Could not get source device, skipping") +
                " \x1b[31mDeviceID\x1b[0m=dev1\n");

  struct Row {
    Level level;
    std::string color;  // the escape sequence that starts the level's colour
    const char* word;
  };
  // Error and fatal share one colour, so the word alone tells them apart.
  const Row rows[] = {
      {Level::kDebug, "\x1b[90m", " DEBUG"},
      {Level::kInfo, "\x1b[34m", "  INFO"},
      {Level::kWarn, "\x1b[33m", "  WARN"},
      {Level::kError, "\x1b[31m", " ERROR"},
      {Level::kFatal, "\x1b[31m", " FATAL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    std::ostringstream line;
    Handler colored(line, true);
    colored.HandleLog(Entry{row.level, "m", {}, {{"k", 1}}});
    EXPECT_EQ(line.str(),
              row.color + row.word + "\x1b[0m " + Pad40("m") + " " + row.color + "k\x1b[0m=1\n");
  }
}

TEST(Handler, EscapesControlCharactersOfMessagesAndValues) {
  std::ostringstream out;
  Handler handler(out, true);
  // The padding is counted on the escaped text: these 25 characters become 34 when written, which
  // leaves six spaces. The fields are given as v, e and come out as e, v.
  handler.HandleLog(Entry{Level::kInfo,
                          "line\n  INFO forged\r\t\x1b[2J\x7f",
                          {},
                          {{"v", "a\nb\x1b]0;title\x07"}, {"e", Error::New("bad\x01")}}});
  std::string text = out.str();
  EXPECT_EQ(text,
            "\x1b[34m  INFO\x1b[0m " + Pad40("line\\n  INFO forged\\r\\t\\x1b[2J\\x7f") +
                " \x1b[34me\x1b[0m=bad\\x01 \x1b[34mv\x1b[0m=a\\nb\\x1b]0;title\\x07\n");
  // The one line end is the handler's own, so the forged second line stayed inside the first.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(Handler, EscapesC1ControlsBidiFormattingAndInvalidUTF8) {
  struct Row {
    const char* name;
    std::string text;
    std::string written;
  };
  // The first text is split into several literals because a hex escape takes in all hex digits
  // that follow: "\x80b" would be read as one escape. In the invalid bytes, "\xc3" is escaped
  // alone and the "(" after it survives, while the encoded surrogate "\xed\xa0\x80" gives three
  // escapes. The real replacement character has width 3, which tells it from the decoder's error
  // of width 1.
  const Row rows[] = {
      {"C1 controls",
       "a\xc2\x80"
       "b\xc2\x85"
       "c\xc2\x9b[2Jd\xc2\x9f",
       "a\\u0080b\\u0085c\\u009b[2Jd\\u009f"},
      {"first characters after C1 stay", "\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},
      {"bidi overrides", "\xe2\x80\xaa\xe2\x80\xae", "\\u202a\\u202e"},
      {"bidi isolates", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
      {"neighbours of the bidi ranges stay",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"invalid bytes", "ok\xff\xc3(\xed\xa0\x80", "ok\\xff\\xc3(\\xed\\xa0\\x80"},
      {"truncated sequence at the end", "x\xe2\x80", "x\\xe2\\x80"},
      {"a real replacement character stays", "\xef\xbf\xbd", "\xef\xbf\xbd"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::ostringstream out;
    Handler handler(out, false);
    handler.HandleLog(Entry{Level::kInfo, "m", {}, {{"v", row.text}}});
    EXPECT_EQ(out.str(), "  INFO " + Pad40("m") + " v=" + row.written + "\n");
    std::ostringstream message;
    Handler(message, false).HandleLog(Entry{Level::kInfo, row.text, {}, {}});
    // Only the start is compared, since the padding that follows depends on the number of
    // characters in the row. The 7 is the six-wide level word and its space.
    EXPECT_EQ(message.str().substr(0, 7 + row.written.size()), "  INFO " + row.written);
  }
}

// Plain text is copied by words of eight bytes: a byte to escape is found wherever it stands.
TEST(Handler, EscapesAByteAtAnyPlaceOfALongText) {
  struct Kind {
    std::string byte;
    std::string written;
  };
  // "\x1f" with " " and "~" with "\x7f" stand on either side of the two ends of printable ASCII.
  // The last two are a byte that is invalid by itself and a valid two-byte character.
  const Kind kinds[] = {{std::string(1, '\0'), "\\x00"},
                        {"\x1f", "\\x1f"},
                        {" ", " "},
                        {"~", "~"},
                        {"\x7f", "\\x7f"},
                        {"\xff", "\\xff"},
                        {"\xc3\xa9", "\xc3\xa9"}};
  for (const Kind& kind : kinds) {
    // Twenty places reach past two boundaries of eight bytes, so the byte is tried at both sides
    // of 8 and of 16 as well as first and last.
    for (std::size_t at = 0; at < 20; ++at) {
      SCOPED_TRACE(kind.written + " at " + std::to_string(at));
      const std::string text = std::string(at, 'a') + kind.byte + std::string(19 - at, 'b');
      std::ostringstream out;
      Handler(out, false).HandleLog(Entry{Level::kInfo, text, {}, {{"v", text}}});
      const std::string written = std::string(at, 'a') + kind.written + std::string(19 - at, 'b');
      // The message is padded to forty characters, not bytes.
      const std::size_t runes = 20 + (kind.written == "\xc3\xa9" ? 0 : kind.written.size() - 1);
      std::string line = "  INFO " + written;
      // A NUL is written as four characters, so runes is 20 + 3 = 23 and 17 spaces follow. The
      // two-byte character counts once, which gives 20 spaces although the text has 21 bytes.
      line.append(40 - runes, ' ').append(" v=").append(written).append("\n");
      EXPECT_EQ(out.str(), line);
    }
  }
}

TEST(Handler, DecidesColourFromTheEnvironment) {
  struct Row {
    const char* colorterm;
    const char* term;
    bool color;
  };
  // An empty COLORTERM counts like an unset one and leaves the decision to TERM, while a non-empty
  // one wins even over "dumb". "XTERM" fails because the search is case-sensitive.
  const Row rows[] = {
      {nullptr, nullptr, false},
      {nullptr, "xterm-256color", true},
      {nullptr, "XTERM", false},
      {"truecolor", "dumb", true},
      {"", "screen", false},
      {"", "screen-color", true},
      {nullptr, "", false},
      {"truecolor", nullptr, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.colorterm ? row.colorterm : "(unset)") + "/" +
                 (row.term ? row.term : "(unset)"));
    EXPECT_EQ(ColorFromEnvironment(row.colorterm, row.term), row.color);
  }

  std::ostringstream out;
  ::setenv("COLORTERM", "truecolor", 1);
  EXPECT_TRUE(Handler::New(out)->UseColor());
  ::unsetenv("COLORTERM");
  ::setenv("TERM", "dumb", 1);
  // COLORTERM has to be gone by now: while it is non-empty, TERM is not looked at.
  EXPECT_FALSE(Handler::New(out)->UseColor());
}

TEST(Handler, LinesFromManyThreadsNeverInterleave) {
  std::ostringstream out;
  Handler handler(out, false);
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&handler, t] {
      for (int i = 0; i < 200; ++i) {
        handler.HandleLog(Entry{Level::kInfo, "message", {}, {{"thread", t}, {"i", i}}});
      }
    });
  }
  // The string stream has no lock of its own, so it is read only after the writing threads have
  // ended.
  for (auto& th : threads) th.join();
  std::istringstream lines(out.str());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // rfind with position 0 matches at the start of the line only. "i" sorts before "thread", so
    // the prefix is the same whichever thread wrote the line; the order between threads is left
    // open.
    ASSERT_EQ(line.rfind("  INFO " + Pad40("message") + " i=", 0), 0u) << line;
  }
  // Four threads of 200 lines. A lost or split line would change the count.
  EXPECT_EQ(count, 800);
}

// A stream buffer that keeps what reaches it and counts the writes; it may be read while a handler
// writes to it from its watcher.
class Sink final : public std::streambuf {
 public:
  std::string Text() {
    std::lock_guard lock(mu_);
    return text_;
  }
  int Writes() {
    std::lock_guard lock(mu_);
    return writes_;
  }

 protected:
  // One write call on the stream arrives here as one call, so writes_ counts the handler's blocks.
  // A flush ends in sync, which is not overridden, and is not counted.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mu_);
    text_.append(s, static_cast<std::size_t>(n));
    ++writes_;
    return n;
  }
  // The buffer sets up no put area, so a character put singly would arrive here and count as a
  // write too.
  int overflow(int c) override {
    std::lock_guard lock(mu_);
    if (c != traits_type::eof()) text_.push_back(static_cast<char>(c));
    ++writes_;
    return c;
  }

 private:
  // Guards text_ and writes_ between the test's thread and the watcher; the handler's own mutex is
  // out of the test's reach.
  std::mutex mu_;
  std::string text_;
  int writes_ = 0;
};

// The line expected for an entry "line" with the field i. With a three-digit i it is 7 + 40 + 3 +
// 3 + 1 = 54 bytes.
std::string InfoLine(int i) { return "  INFO " + Pad40("line") + " i=" + std::to_string(i) + "\n"; }

TEST(Handler, InBlocksWritesEveryLineInOrderWithFewWrites) {
  Sink sink;
  std::ostream out(&sink);
  std::string want;
  constexpr int kLines = 2000;  // some 130 KB: four blocks by their size, the rest by Flush
  {
    // The inner scope ends the handler before the last check, while the sink and the stream it
    // refers to still exist.
    Handler handler(out, false, Flushing::kBlocks);
    for (int i = 0; i < kLines; ++i) {
      handler.HandleLog(Entry{Level::kInfo, "line", {}, {{"i", i}}});
      want += InfoLine(i);
      // HandleLog returns with less than kBlockSize held. Once 65536 bytes were given, more than
      // 32768 must therefore have reached the sink.
      if (want.size() >= 2 * kBlockSize) {
        // Written as soon as the block filled up, long before any line was held kHoldAtMost.
        EXPECT_GE(sink.Text().size(), kBlockSize);
      }
    }
    handler.Flush();
    EXPECT_EQ(sink.Text(), want);
    // An upper bound, not an exact count: on a slow run the watcher may write part-filled blocks
    // in between.
    EXPECT_LT(sink.Writes(), kLines / 10);
    // Given after the Flush, so this line is left to the destructor, or to the watcher if 100 ms
    // pass first.
    handler.HandleLog(Entry{Level::kInfo, "line", {}, {{"i", kLines}}});
    want += InfoLine(kLines);
  }
  // The handler's end writes what it still held.
  EXPECT_EQ(sink.Text(), want);
}

TEST(Handler, InBlocksWritesAHeldLineWithoutWaitingForMore) {
  Sink sink;
  std::ostream out(&sink);
  Handler handler(out, false, Flushing::kBlocks);
  // The first line of an empty block sets the due time and wakes the watcher. Nothing else here
  // would write it, as the block is far from full and the handler is still alive at the check.
  handler.HandleLog(Entry{Level::kInfo, "line", {}, {{"i", 1}}});
  // Ten seconds against a hold of 100 ms leaves room for a loaded machine; the loop ends as soon
  // as text arrives.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sink.Text().empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(sink.Text(), InfoLine(1));
}

TEST(HandlerDeathTest, AFatalEntryEndsTheProcessAfterTheHeldLines) {
  // This style starts the test binary anew for the child instead of continuing from a fork, which
  // matters where threads are in use.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    // Standard error, because that is the output EXPECT_EXIT matches its pattern against.
    log::LeveledLogger logger(std::make_shared<Handler>(std::cerr, false, Flushing::kBlocks));
    logger.Log(Level::kInfo, "held line", {});
    logger.Log(Level::kFatal, "the end", {});
  };
  // The held line must come out before the fatal one; ".*" takes up its padding.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "INFO held line.*\n FATAL the end");
}

}  // namespace
}  // namespace trevalon::handlers::cli
