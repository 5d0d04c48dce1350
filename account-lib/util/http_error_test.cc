#include "account-lib/util/http_error.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/types/json_fields.h"

namespace trevalon::util {
namespace {

TEST(HTTPError, IsReadFromAFailureBody) {
  HTTPError e;
  ASSERT_FALSE(core::json::DecodeJSON(R"({"code":403,"error":"no rights"})", e));
  EXPECT_EQ(e.Code, 403);
  EXPECT_EQ(e.Message, "no rights");
}

TEST(PeerText, IsCutToItsLimitAtACharacterBoundaryWithItsFullLength) {
  struct Row {
    std::string text;
    std::size_t max;
    std::string want;
  };
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  std::string huge;                         // as large as the answer first seen with it
  huge.append(62914560, 'e');
  const Row rows[] = {
      {"", 4, ""},
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abcd... (5 bytes in all)"},
      {"ab" + euro, 5, "ab" + euro},
      // Neither of the euro's last two bytes is the first of what is kept after the cut.
      {"ab" + euro + "x", 3, "ab... (6 bytes in all)"},
      {"ab" + euro + "x", 4, "ab... (6 bytes in all)"},
      {"ab" + euro + "x", 5, "ab" + euro + "... (6 bytes in all)"},
      {euro + euro, 2, "... (6 bytes in all)"},
      {std::string(kMaxPeerText, 'e'), kMaxPeerText, std::string(kMaxPeerText, 'e')},
      {huge, kMaxPeerText, std::string(kMaxPeerText, 'e') + "... (62914560 bytes in all)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.want.substr(0, 40));
    EXPECT_EQ(PeerText(row.text, row.max), row.want);
  }
  EXPECT_EQ(PeerText(std::string(2000, 'e')),
            std::string(kMaxPeerText, 'e') + "... (2000 bytes in all)");

  // An error is kept as it is while its text is short enough.
  const Error short_err = Error::New("short");
  EXPECT_EQ(WithPeerText(short_err), short_err);
  EXPECT_EQ(WithPeerText(Error::New(std::string(3000, 'x'))).Text(),
            std::string(kMaxPeerText, 'x') + "... (3000 bytes in all)");
}

}  // namespace
}  // namespace trevalon::util
