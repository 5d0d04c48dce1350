/*
 * Checks the error kinds and their conversion from gRPC statuses, mostly through tables of inputs
 * and expected results. The tables compare text, kind and fields, since converting a status
 * normally makes a new error. The tests of pass-through and end of stream use == because there the
 * very same error value must come back. The later tests cover errors without a status and feed
 * each kind's text back through its status code.
 */
#include "utils/errors/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevalon::errors {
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
  // Field2 is filled only for an invalid argument; the other kinds have one text of their own and
  // expect "" there.
  const std::vector<Row> rows = {
      {"invalid argument",
       NewErrInvalidArgument("DevID", "can not be empty"),
       "DevID not valid: can not be empty",
       kInvalidArgument,
       "DevID",
       "can not be empty"},
      {"already exists",
       NewErrAlreadyExists("device"),
       "device already exists",
       kAlreadyExists,
       "device",
       ""},
      {"internal", NewErrInternal("boom"), "Internal error: boom", kInternal, "boom", ""},
      {"not found", NewErrNotFound("device"), "device not found", kNotFound, "device", ""},
      {"permission denied",
       NewErrPermissionDenied("no rights"),
       "permission denied: no rights",
       kPermissionDenied,
       "no rights",
       ""},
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
  EXPECT_EQ(GetErrType(Error::New("plain")), kUnknown);
  EXPECT_EQ(GetErrType(ErrEOF()), kUnknown);
  EXPECT_EQ(GetErrType(Error::Wrap(NewErrPermissionDenied("no"), "outer")), kPermissionDenied);
  // Two wrappers deep, the search must go on to the innermost error and not stop one cause down.
  EXPECT_EQ(GetErrType(Error::Wrap(Error::Wrap(NewErrNotFound("x"), "a"), "b")), kNotFound);
}

TEST(FromGRPCError, NoErrorAndKindsPassThroughUnchanged) {
  EXPECT_FALSE(FromGRPCError(Error()));
  Error not_found = NewErrNotFound("device");
  EXPECT_EQ(FromGRPCError(not_found), not_found);
  Error wrapped = Error::Wrap(not_found, "lookup");
  // The wrapper itself comes back, not the kind inside it, so its text "lookup: device not found"
  // is kept.
  EXPECT_EQ(FromGRPCError(wrapped), wrapped);
}

TEST(FromGRPCError, ConvertsStatusCodesIntoKinds) {
  struct Row {
    GrpcCode code;
    std::string description;
    std::string text;
    ErrType type;
    std::string field1;
    std::string field2;
  };
  // Several rows sit at the edges of the trimming. " not found" alone leaves an empty entity, and
  // "a not found not found" loses one suffix only, leaving "a not found". A description without
  // the usual words gets them added, and a repeated separator keeps an invalid-argument
  // description whole. The lower-case "eof" becomes a plain error because the comparison with
  // "EOF" is exact.
  const std::vector<Row> rows = {
      {GrpcCode::kInvalidArgument,
       "DevID not valid: can not be empty",
       "DevID not valid: can not be empty",
       kInvalidArgument,
       "DevID",
       "can not be empty"},
      {GrpcCode::kInvalidArgument,
       "bad request",
       "Argument not valid: bad request",
       kInvalidArgument,
       "Argument",
       "bad request"},
      {GrpcCode::kInvalidArgument,
       "a not valid: b not valid: c",
       "Argument not valid: a not valid: b not valid: c",
       kInvalidArgument,
       "Argument",
       "a not valid: b not valid: c"},
      {GrpcCode::kInvalidArgument, "", "Argument not valid: ", kInvalidArgument, "Argument", ""},
      {GrpcCode::kNotFound, "device not found", "device not found", kNotFound, "device", ""},
      {GrpcCode::kNotFound, "device", "device not found", kNotFound, "device", ""},
      {GrpcCode::kNotFound, " not found", " not found", kNotFound, "", ""},
      {GrpcCode::kNotFound,
       "a not found not found",
       "a not found not found",
       kNotFound,
       "a not found",
       ""},
      {GrpcCode::kAlreadyExists,
       "device already exists",
       "device already exists",
       kAlreadyExists,
       "device",
       ""},
      {GrpcCode::kAlreadyExists, "app", "app already exists", kAlreadyExists, "app", ""},
      {GrpcCode::kPermissionDenied,
       "permission denied: no rights",
       "permission denied: no rights",
       kPermissionDenied,
       "no rights",
       ""},
      {GrpcCode::kPermissionDenied,
       "nope",
       "permission denied: nope",
       kPermissionDenied,
       "nope",
       ""},
      {GrpcCode::kInternal, "boom", "Internal error: boom", kInternal, "boom", ""},
      {GrpcCode::kInternal, "Internal error: boom", "Internal error: boom", kInternal, "boom", ""},
      {GrpcCode::kUnavailable,
       "connection refused",
       "Internal error: [Unavailable] connection refused",
       kInternal,
       "[Unavailable] connection refused",
       ""},
      {GrpcCode::kOK, "odd", "Internal error: [OK] odd", kInternal, "[OK] odd", ""},
      {GrpcCode::kDeadlineExceeded,
       "late",
       "Internal error: [DeadlineExceeded] late",
       kInternal,
       "[DeadlineExceeded] late",
       ""},
      {static_cast<GrpcCode>(99),
       "what",
       "Internal error: [Code(99)] what",
       kInternal,
       "[Code(99)] what",
       ""},
      {GrpcCode::kUnknown, "eof", "eof", kUnknown, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(GrpcCodeName(row.code) + " " + row.description);
    // The conversion must read the description from the status and not from the error's text, or
    // "rpc error: code = ..." would turn up in the results.
    Error got = FromGRPCError(Error::FromStatus(row.code, row.description));
    EXPECT_EQ(got.Text(), row.text);
    EXPECT_EQ(GetErrType(got), row.type);
    EXPECT_EQ(got.Field1(), row.field1);
    EXPECT_EQ(got.Field2(), row.field2);
  }
}

TEST(FromGRPCError, EOFBecomesTheEndOfStreamErrorItself) {
  EXPECT_EQ(FromGRPCError(Error::FromStatus(GrpcCode::kUnknown, "EOF")), ErrEOF());
  // ErrEOF() comes from no call, so it counts as Unknown with the text "EOF" and takes the same
  // path as the status above.
  EXPECT_EQ(FromGRPCError(ErrEOF()), ErrEOF());
  EXPECT_EQ(FromGRPCError(Error::New("EOF")), ErrEOF());
  // "unexpected EOF" is not an exact match, so a new error with that text comes back and the
  // identity is lost.
  EXPECT_NE(FromGRPCError(ErrUnexpectedEOF()), ErrUnexpectedEOF());
}

TEST(FromGRPCError, ErrorWithoutStatusBecomesAPlainErrorOfItsText) {
  Error plain = Error::New("connection reset");
  Error got = FromGRPCError(plain);
  EXPECT_EQ(got.Text(), "connection reset");
  EXPECT_EQ(GetErrType(got), kUnknown);
  EXPECT_FALSE(got.Status());
  // A wrapper carries no status of its own, so its whole text is the description.
  Error wrapped =
      FromGRPCError(Error::Wrap(Error::FromStatus(GrpcCode::kNotFound, "device not found"), "get"));
  EXPECT_EQ(wrapped.Text(), "get: rpc error: code = NotFound desc = device not found");
  // The NotFound status sits in the cause, which the conversion does not consult. A caller that
  // wraps a call's error before converting it therefore loses the kind.
  EXPECT_EQ(GetErrType(wrapped), kUnknown);
}

TEST(FromGRPCError, KindTextsRoundTripThroughTheirStatusCodes) {
  struct Row {
    GrpcCode code;
    Error err;
  };
  // "AppID not valid: has wrong format" is split into "AppID" and "has wrong format" and then
  // joined again. Without the splitting and trimming, the fixed words would double on each trip
  // through a status.
  const std::vector<Row> rows = {
      {GrpcCode::kInvalidArgument, NewErrInvalidArgument("AppID", "has wrong format")},
      {GrpcCode::kNotFound, NewErrNotFound("device")},
      {GrpcCode::kAlreadyExists, NewErrAlreadyExists("device")},
      {GrpcCode::kPermissionDenied, NewErrPermissionDenied("no rights")},
      {GrpcCode::kInternal, NewErrInternal("boom")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err.Text());
    Error got = FromGRPCError(Error::FromStatus(row.code, row.err.Text()));
    EXPECT_EQ(got.Text(), row.err.Text());
    EXPECT_EQ(got.Kind(), row.err.Kind());
  }
}

TEST(Init, SecondCallDoesNothing) {
  // No expectation is needed, as the test passes when both calls return.
  Init();
  Init();
}

}  // namespace
}  // namespace trevalon::errors
