#include "account-lib/util/http_error.h"

#include <gtest/gtest.h>

#include "core/types/json_fields.h"

namespace trevalon::util {
namespace {

TEST(HTTPError, IsReadFromAFailureBody) {
  HTTPError e;
  ASSERT_FALSE(core::json::DecodeJSON(R"({"code":403,"error":"no rights"})", e));
  EXPECT_EQ(e.Code, 403);
  EXPECT_EQ(e.Message, "no rights");
}

}  // namespace
}  // namespace trevalon::util
