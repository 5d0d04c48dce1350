#include "utils/errors/error.h"

#include <gtest/gtest.h>

namespace trevalon {
namespace {

TEST(Error, NoErrorIsFalseAndEmpty) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Text(), "");
  EXPECT_FALSE(none.Cause());
  EXPECT_EQ(Error::Wrap(Error(), "ctx"), Error());
}

TEST(Error, WrapPutsTheMessageInFrontAndKeepsTheCause) {
  Error inner = Error::New("DevID not valid: can not be empty");
  Error outer = Error::Wrap(inner, "Invalid LoRaWANDevice");
  EXPECT_EQ(outer.Text(), "Invalid LoRaWANDevice: DevID not valid: can not be empty");
  EXPECT_EQ(outer.Cause(), inner);
  EXPECT_EQ(outer.RootCause(), inner);
  EXPECT_EQ(inner.RootCause(), inner);
  ASSERT_TRUE(outer.Where());
  EXPECT_EQ(outer.Where()->file, "utils/errors/error_test.cc");
}

TEST(Error, ComparesByIdentityNotText) {
  EXPECT_EQ(ErrEOF(), ErrEOF());
  EXPECT_NE(Error::New("EOF"), ErrEOF());
  EXPECT_EQ(ErrUnexpectedEOF().Text(), "unexpected EOF");
}

TEST(Error, TheEndOfStreamAndEndOfDataErrorsRecordNoPlace) {
  // They are the platform's own values, so a logger attaches no "source" for them.
  EXPECT_FALSE(ErrEOF().Where());
  EXPECT_FALSE(ErrUnexpectedEOF().Where());
}

TEST(Error, NewRecordsWhereItWasMade) {
  Error e = Error::New("boom");
  ASSERT_TRUE(e.Where());
  // A path inside the repository, never the build machine's absolute path.
  EXPECT_EQ(e.Where()->file, "utils/errors/error_test.cc");
  EXPECT_GT(e.Where()->line, 0u);
}

TEST(Error, PlainRecordsNoPlace) {
  Error e = Error::Plain("open a.pem: no such file or directory");
  EXPECT_EQ(e.Text(), "open a.pem: no such file or directory");
  EXPECT_FALSE(e.Where());
  EXPECT_EQ(e.Kind(), ErrorKind::kNone);
}

TEST(GrpcCode, NamesEveryCodeAsGrpcDoes) {
  struct Row {
    GrpcCode code;
    const char* name;
  };
  const Row rows[] = {
      {GrpcCode::kOK, "OK"},
      {GrpcCode::kCanceled, "Canceled"},
      {GrpcCode::kUnknown, "Unknown"},
      {GrpcCode::kInvalidArgument, "InvalidArgument"},
      {GrpcCode::kDeadlineExceeded, "DeadlineExceeded"},
      {GrpcCode::kNotFound, "NotFound"},
      {GrpcCode::kAlreadyExists, "AlreadyExists"},
      {GrpcCode::kPermissionDenied, "PermissionDenied"},
      {GrpcCode::kResourceExhausted, "ResourceExhausted"},
      {GrpcCode::kFailedPrecondition, "FailedPrecondition"},
      {GrpcCode::kAborted, "Aborted"},
      {GrpcCode::kOutOfRange, "OutOfRange"},
      {GrpcCode::kUnimplemented, "Unimplemented"},
      {GrpcCode::kInternal, "Internal"},
      {GrpcCode::kUnavailable, "Unavailable"},
      {GrpcCode::kDataLoss, "DataLoss"},
      {GrpcCode::kUnauthenticated, "Unauthenticated"},
      {static_cast<GrpcCode>(17), "Code(17)"},
      {static_cast<GrpcCode>(-1), "Code(-1)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GrpcCodeName(row.code), row.name);
  }
}

TEST(Error, StatusErrorsReadAsGrpcDoes) {
  Error e = Error::FromStatus(GrpcCode::kNotFound, "device not found");
  EXPECT_EQ(e.Text(), "rpc error: code = NotFound desc = device not found");
  ASSERT_TRUE(e.Status());
  EXPECT_EQ(e.Status()->code, GrpcCode::kNotFound);
  EXPECT_EQ(GrpcCodeName(static_cast<GrpcCode>(99)), "Code(99)");
}

TEST(Result, HoldsAValueOrAnError) {
  Result<int> ok = 3;
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 3);
  EXPECT_FALSE(ok.error());
  Result<int> failed = Error::New("bad");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().Text(), "bad");
}

TEST(ResultDeathTest, StopsWhenMadeFromNoErrorOrReadWithoutAValue) {
  EXPECT_DEATH((void)Result<int>{Error()}, "panic: a Result was made from no error");
  Result<std::string> failed = Error::New("device not found");
  EXPECT_DEATH((void)failed.value(), "panic: the value of a failed Result: device not found");
  EXPECT_DEATH((void)*failed, "panic: the value of a failed Result: device not found");
  EXPECT_DEATH((void)failed->size(), "panic: the value of a failed Result: device not found");
  EXPECT_DEATH((void)std::move(failed).value(), "the value of a failed Result");
}

}  // namespace
}  // namespace trevalon
