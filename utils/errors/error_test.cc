/*
 * Tests the error value, the value-or-error type and the two early-return macros through what a
 * caller can see. The early tests read texts, causes, places and statuses back from freshly made
 * errors, with == meaning the same error rather than the same text. The death tests cover misuse
 * that stops the process. The macro tests pass their inputs through a call-counting helper, whose
 * count shows how far the enclosing function got; it is set back to zero between cases.
 */
#include "utils/errors/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace trevalon {
namespace {

TEST(Error, NoErrorIsFalseAndEmpty) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Text(), "");
  EXPECT_FALSE(none.Cause());
  // Both sides hold nothing, so they are equal by identity too. Wrapping success gives success, so
  // a caller can wrap a returned error without testing it first.
  EXPECT_EQ(Error::Wrap(Error(), "ctx"), Error());
}

TEST(Error, WrapPutsTheMessageInFrontAndKeepsTheCause) {
  Error inner = Error::New("DevID not valid: can not be empty");
  Error outer = Error::Wrap(inner, "Invalid LoRaWANDevice");
  EXPECT_EQ(outer.Text(), "Invalid LoRaWANDevice: DevID not valid: can not be empty");
  EXPECT_EQ(outer.Cause(), inner);
  EXPECT_EQ(outer.RootCause(), inner);
  EXPECT_EQ(inner.RootCause(), inner);
  // ASSERT ends the test here when no place was recorded, because the next line dereferences the
  // optional. The place is a default argument, evaluated at the call, so it names this file and
  // not the one that defines Wrap.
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
  // The last two rows lie just outside the named range 0 to 16, one above and one below. The
  // enumeration has a fixed underlying type, so casting such numbers is well defined and the
  // number survives to be printed.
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
  // EXPECT_DEATH runs the statement in a child process and matches the pattern against its
  // standard error, so the test itself goes on after each stop.
  EXPECT_DEATH((void)Result<int>{Error()}, "panic: a Result was made from no error");
  Result<std::string> failed = Error::New("device not found");
  EXPECT_DEATH((void)failed.value(), "panic: the value of a failed Result: device not found");
  EXPECT_DEATH((void)*failed, "panic: the value of a failed Result: device not found");
  EXPECT_DEATH((void)failed->size(), "panic: the value of a failed Result: device not found");
  // The overload of value() for an rvalue has its own check, so it needs its own case.
  EXPECT_DEATH((void)std::move(failed).value(), "the value of a failed Result");
}

// Counts its calls, so that the tests see each macro evaluate its expression once.
struct Source {
  int calls = 0;
  // Hands back the error it was given. Copies share one representation, so callers can still
  // compare the result by identity.
  Error Check(Error err) {
    ++calls;
    return err;
  }
  template <class T>
  Result<T> Make(Result<T> result) {
    ++calls;
    return result;
  }
};

// An error in `first` returns before the second check runs, so the call count is 1 then and 2
// otherwise.
Error Checked(Source& s, const Error& first, const Error& second) {
  TREVALON_RETURN_IF_ERROR(s.Check(first));
  TREVALON_RETURN_IF_ERROR(s.Check(second));
  return Error();
}

Result<std::string> CheckedText(Source& s, const Error& err) {
  TREVALON_RETURN_IF_ERROR(s.Check(err));
  return std::string("checked");
}

TEST(ReturnIfError, ReturnsTheErrorItselfFromErrorAndResultFunctions) {
  const Error failed = Error::New("device not found");
  Source s;
  EXPECT_FALSE(Checked(s, Error(), Error()));
  EXPECT_EQ(s.calls, 2);
  s = {};
  EXPECT_EQ(Checked(s, failed, Error()), failed);
  EXPECT_EQ(s.calls, 1);
  s = {};
  EXPECT_EQ(Checked(s, Error(), failed), failed);
  EXPECT_EQ(s.calls, 2);

  s = {};
  Result<std::string> text = CheckedText(s, failed);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), failed);
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(*CheckedText(s, Error()), "checked");
}

// Two declarations and an assignment to an existing variable in one scope, of a move-only value.
Result<int> Sum(Source& s, Result<std::unique_ptr<int>> a, Result<int> b, Result<int> c) {
  // A unique_ptr cannot be copied, so this line compiles only because the macro moves the value
  // out of its temporary.
  TREVALON_ASSIGN_OR_RETURN(auto first, s.Make(std::move(a)));
  TREVALON_ASSIGN_OR_RETURN(const int second, s.Make(std::move(b)));
  int third = 0;
  TREVALON_ASSIGN_OR_RETURN(third, s.Make(std::move(c)));
  return *first + second + third;
}

// Writes `out` only after the error check, so a failure leaves the caller's old value in place.
Error SumInto(Source& s, int& out, Result<int> a) {
  TREVALON_ASSIGN_OR_RETURN(out, s.Make(std::move(a)));
  return Error();
}

TEST(AssignOrReturn, MovesTheValueOutOrReturnsTheError) {
  const Error failed = Error::New("bad frame");
  Source s;
  Result<int> sum = Sum(s, std::make_unique<int>(1), 2, 3);
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(*sum, 6);
  EXPECT_EQ(s.calls, 3);

  s = {};
  // The second step fails, so the third is never evaluated and the count stops at 2.
  sum = Sum(s, std::make_unique<int>(1), failed, 3);
  ASSERT_FALSE(sum.ok());
  EXPECT_EQ(sum.error(), failed);
  EXPECT_EQ(s.calls, 2);

  s = {};
  int out = 7;
  EXPECT_EQ(SumInto(s, out, failed), failed);
  EXPECT_EQ(out, 7);
  EXPECT_FALSE(SumInto(s, out, 9));
  EXPECT_EQ(out, 9);
  EXPECT_EQ(s.calls, 2);
}

}  // namespace
}  // namespace trevalon
