#include "utils/errors/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevalon::utils::errors {
namespace {

TEST(ErrorKinds, MessageTextsAndFields) {
  struct Row {
    std::string name;
    Error err;
    std::string text;
    ErrType type;
    std::string field1;
    std::string field2;
  };
  const std::vector<Row> rows = {
      {"invalid argument", NewErrInvalidArgument("DevID", "can not be empty"),
       "DevID not valid: can not be empty", kInvalidArgument, "DevID", "can not be empty"},
      {"already exists", NewErrAlreadyExists("device"), "device already exists", kAlreadyExists,
       "device", ""},
      {"internal", NewErrInternal("boom"), "Internal error: boom", kInternal, "boom", ""},
      {"not found", NewErrNotFound("device"), "device not found", kNotFound, "device", ""},
      {"permission denied", NewErrPermissionDenied("no rights"), "permission denied: no rights",
       kPermissionDenied, "no rights", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.err.Text(), row.text);
    EXPECT_EQ(GetErrType(row.err), row.type);
    EXPECT_EQ(row.err.Field1(), row.field1);
    EXPECT_EQ(row.err.Field2(), row.field2);
  }
}

TEST(GetErrType, NamesTheKindOfTheRootCause) {
  EXPECT_EQ(GetErrType(Error()), kUnknown);
  EXPECT_EQ(GetErrType(New("plain")), kUnknown);
  EXPECT_EQ(GetErrType(ErrEOF()), kUnknown);
  EXPECT_EQ(GetErrType(Wrap(NewErrPermissionDenied("no"), "outer")), kPermissionDenied);
  EXPECT_EQ(GetErrType(Wrap(Wrap(NewErrNotFound("x"), "a"), "b")), kNotFound);
}

TEST(Wrap, OfNoErrorIsNoErrorAndRecordsWhereItWasMade) {
  EXPECT_FALSE(Wrap(Error(), "context"));
  Error inner = New("inner");
  Error outer = Wrap(inner, "outer");
  EXPECT_EQ(outer.Text(), "outer: inner");
  EXPECT_EQ(outer.Cause(), inner);
  ASSERT_TRUE(outer.Where());
  EXPECT_NE(outer.Where()->file.find("errors_test.cc"), std::string_view::npos);
  ASSERT_TRUE(inner.Where());
  EXPECT_NE(inner.Where()->file.find("errors_test.cc"), std::string_view::npos);
}

TEST(FromGRPCError, NoErrorAndKindsPassThroughUnchanged) {
  EXPECT_FALSE(FromGRPCError(Error()));
  Error not_found = NewErrNotFound("device");
  EXPECT_EQ(FromGRPCError(not_found), not_found);
  Error wrapped = Wrap(not_found, "lookup");
  EXPECT_EQ(FromGRPCError(wrapped), wrapped);
}

TEST(FromGRPCError, ConvertsStatusCodesIntoKinds) {
  struct Row {
    int code;
    std::string description;
    std::string text;
    ErrType type;
    std::string field1;
    std::string field2;
  };
  const std::vector<Row> rows = {
      {3, "DevID not valid: can not be empty", "DevID not valid: can not be empty",
       kInvalidArgument, "DevID", "can not be empty"},
      {3, "bad request", "Argument not valid: bad request", kInvalidArgument, "Argument",
       "bad request"},
      {3, "a not valid: b not valid: c", "Argument not valid: a not valid: b not valid: c",
       kInvalidArgument, "Argument", "a not valid: b not valid: c"},
      {3, "", "Argument not valid: ", kInvalidArgument, "Argument", ""},
      {5, "device not found", "device not found", kNotFound, "device", ""},
      {5, "device", "device not found", kNotFound, "device", ""},
      {5, " not found", " not found", kNotFound, "", ""},
      {5, "a not found not found", "a not found not found", kNotFound, "a not found", ""},
      {6, "device already exists", "device already exists", kAlreadyExists, "device", ""},
      {6, "app", "app already exists", kAlreadyExists, "app", ""},
      {7, "permission denied: no rights", "permission denied: no rights", kPermissionDenied,
       "no rights", ""},
      {7, "nope", "permission denied: nope", kPermissionDenied, "nope", ""},
      {13, "boom", "Internal error: boom", kInternal, "boom", ""},
      {13, "Internal error: boom", "Internal error: boom", kInternal, "boom", ""},
      {14, "connection refused", "Internal error: [Unavailable] connection refused", kInternal,
       "[Unavailable] connection refused", ""},
      {0, "odd", "Internal error: [OK] odd", kInternal, "[OK] odd", ""},
      {4, "late", "Internal error: [DeadlineExceeded] late", kInternal, "[DeadlineExceeded] late",
       ""},
      {99, "what", "Internal error: [Code(99)] what", kInternal, "[Code(99)] what", ""},
      {2, "eof", "eof", kUnknown, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.code) + " " + row.description);
    Error got = FromGRPCError(Error::FromStatus(row.code, row.description));
    EXPECT_EQ(got.Text(), row.text);
    EXPECT_EQ(GetErrType(got), row.type);
    EXPECT_EQ(got.Field1(), row.field1);
    EXPECT_EQ(got.Field2(), row.field2);
  }
}

TEST(FromGRPCError, EOFBecomesTheEndOfStreamErrorItself) {
  EXPECT_EQ(FromGRPCError(Error::FromStatus(2, "EOF")), ErrEOF());
  EXPECT_EQ(FromGRPCError(ErrEOF()), ErrEOF());
  EXPECT_EQ(FromGRPCError(New("EOF")), ErrEOF());
  EXPECT_NE(FromGRPCError(ErrUnexpectedEOF()), ErrUnexpectedEOF());
}

TEST(FromGRPCError, ErrorWithoutStatusBecomesAPlainErrorOfItsText) {
  Error plain = New("connection reset");
  Error got = FromGRPCError(plain);
  EXPECT_EQ(got.Text(), "connection reset");
  EXPECT_EQ(GetErrType(got), kUnknown);
  EXPECT_FALSE(got.Status());
  // A wrapper carries no status of its own, so its whole text is the description.
  Error wrapped = FromGRPCError(Wrap(Error::FromStatus(5, "device not found"), "get"));
  EXPECT_EQ(wrapped.Text(), "get: rpc error: code = NotFound desc = device not found");
  EXPECT_EQ(GetErrType(wrapped), kUnknown);
}

TEST(FromGRPCError, KindTextsRoundTripThroughTheirStatusCodes) {
  struct Row {
    int code;
    Error err;
  };
  const std::vector<Row> rows = {
      {3, NewErrInvalidArgument("AppID", "has wrong format")},
      {5, NewErrNotFound("device")},
      {6, NewErrAlreadyExists("device")},
      {7, NewErrPermissionDenied("no rights")},
      {13, NewErrInternal("boom")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err.Text());
    Error got = FromGRPCError(Error::FromStatus(row.code, row.err.Text()));
    EXPECT_EQ(got.Text(), row.err.Text());
    EXPECT_EQ(got.Kind(), row.err.Kind());
  }
}

TEST(Init, SecondCallDoesNothing) {
  Init();
  Init();
}

}  // namespace
}  // namespace trevalon::utils::errors
