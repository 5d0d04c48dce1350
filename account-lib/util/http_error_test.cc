#include "account-lib/util/http_error.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/format/format.h"
#include "core/json_fields.h"

namespace trevalon::account::util {
namespace {

TEST(HTTPError, IsReadFromAFailureBody) {
  HTTPError e;
  ASSERT_FALSE(core::json::Unmarshal(R"({"code":403,"error":"no rights"})", e));
  EXPECT_EQ(e.Code, 403);
  EXPECT_EQ(e.Message, "no rights");
}

TEST(WithPeerText, KeepsAShortErrorAndCutsALongOnesText) {
  // An error is kept as it is while its text is short enough.
  const Error short_err = Error::New("short");
  EXPECT_EQ(WithPeerText(short_err), short_err);
  EXPECT_EQ(WithPeerText(Error::New(std::string(3000, 'x'))).Text(),
            std::string(core::format::kMaxPeerText, 'x') + "... (3000 bytes in all)");
}

}  // namespace
}  // namespace trevalon::account::util
