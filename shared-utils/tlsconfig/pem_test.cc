#include "shared-utils/tlsconfig/pem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevalon::tlsconfig {
namespace {

std::vector<PemBlock> AllBlocks(std::string_view text) {
  std::vector<PemBlock> blocks;
  while (auto block = NextPemBlock(text)) blocks.push_back(*block);
  EXPECT_TRUE(text.empty());
  return blocks;
}

TEST(PemBlock, ReadsTypeHeadersAndContent) {
  std::vector<PemBlock> blocks = AllBlocks(
      "comment line\n"
      "-----BEGIN CERTIFICATE-----\n"
      "aGVs\n"
      "bG8=\n"
      "-----END CERTIFICATE-----\n"
      "between\n"
      "-----BEGIN RSA PRIVATE KEY-----\r\n"
      "Proc-Type: 4,ENCRYPTED\r\n"
      "DEK-Info: AES-128-CBC,00\r\n"
      "\r\n"
      "AAEC\r\n"
      "-----END RSA PRIVATE KEY-----   \r\n");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].type, "CERTIFICATE");
  EXPECT_TRUE(blocks[0].headers.empty());
  EXPECT_EQ(blocks[0].bytes, "hello");
  EXPECT_EQ(blocks[1].type, "RSA PRIVATE KEY");
  ASSERT_EQ(blocks[1].headers.size(), 2u);
  EXPECT_EQ(blocks[1].headers[0].first, "Proc-Type");
  EXPECT_EQ(blocks[1].headers[0].second, "4,ENCRYPTED");
  EXPECT_EQ(blocks[1].headers[1].first, "DEK-Info");
  EXPECT_EQ(blocks[1].bytes, std::string("\x00\x01\x02", 3));
}

TEST(PemBlock, PassesOverBlocksThatAreNotWellFormed) {
  struct Row {
    const char* name;
    const char* text;
  };
  const Row rows[] = {
      {"end type differs", "-----BEGIN A-----\naGk=\n-----END B-----\n"},
      {"no end line", "-----BEGIN A-----\naGk=\n"},
      {"bad base64 digit", "-----BEGIN A-----\naG*=\n-----END A-----\n"},
      {"base64 length", "-----BEGIN A-----\naGk\n-----END A-----\n"},
      {"padding inside", "-----BEGIN A-----\naG==aGk=\n-----END A-----\n"},
      {"non-zero padding bits", "-----BEGIN A-----\naGl=\n-----END A-----\n"},
      {"padding in the first two places", "-----BEGIN A-----\na===\n-----END A-----\n"},
      {"digit after padding", "-----BEGIN A-----\naG=k\n-----END A-----\n"},
      {"padding across lines, then more", "-----BEGIN A-----\naG\n=\n=aGk=\n-----END A-----\n"},
      {"text after end marker", "-----BEGIN A-----\naGk=\n-----END A----- x\n"},
      {"begin line without dashes", "-----BEGIN A\naGk=\n-----END A-----\n"},
      {"begin not at line start", "x-----BEGIN A-----\naGk=\n-----END A-----\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(AllBlocks(row.text).empty());
    // A good block behind the broken one is still found.
    std::string text = std::string(row.text) + "-----BEGIN C-----\naGk=\n-----END C-----\n";
    std::vector<PemBlock> blocks = AllBlocks(text);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].type, "C");
    EXPECT_EQ(blocks[0].bytes, "hi");
  }
}

TEST(PemBlock, ReadsEmptyContentAndAFinalLineWithoutNewline) {
  std::vector<PemBlock> blocks = AllBlocks("-----BEGIN E-----\n-----END E-----");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].type, "E");
  EXPECT_EQ(blocks[0].bytes, "");
}

TEST(PemBlock, EncodesInLinesOf64AndReadsBack) {
  for (std::size_t n : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 200u}) {
    SCOPED_TRACE(n);
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i * 37));
    std::string pem = EncodePem("X", bytes);
    std::string_view text = pem;
    auto block = NextPemBlock(text);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->bytes, bytes);
    EXPECT_EQ(block->type, "X");
    std::string_view lines = pem;
    while (!lines.empty()) {
      std::size_t nl = lines.find('\n');
      ASSERT_NE(nl, std::string_view::npos);
      EXPECT_LE(nl, 64u);
      lines.remove_prefix(nl + 1);
    }
  }
  EXPECT_EQ(EncodePem("X", "hello"), "-----BEGIN X-----\naGVsbG8=\n-----END X-----\n");
}

}  // namespace
}  // namespace trevalon::tlsconfig
