/*
 * Checks error conversion against a real local server reached through a connection that has both
 * interceptors installed. The tests script a status for a method, make the call and compare the
 * error that comes back. The stream test also calls the interceptor directly with a streamer that
 * fails, because a scripted status shows up only at the first receive, after the opening has
 * succeeded.
 */
#include "shared-utils/grpc/rpcerror/rpcerror.h"

#include <gtest/gtest.h>

#include "testing/grpcserver/grpc_server.h"
#include "testing/grpcserver/raw_message.h"
#include "utils/errors/errors.h"

namespace trevalon::rpc::rpcerror {
namespace {

namespace errors = trevalon::errors;
using trevalon::testkit::grpcserver::GrpcServer;
using trevalon::testkit::grpcserver::RawMessage;
using trevalon::testkit::grpcserver::Reply;

class RpcerrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = GrpcServer::StartPlain();
    ASSERT_TRUE(server.ok());
    server_ = std::move(server).value();
    auto conn =
        Dial(server_->Address(),
             {WithInsecure(),
              WithBlock(),
              WithChainUnaryInterceptor({UnaryClientInterceptor(errors::FromGRPCError)}),
              WithChainStreamInterceptor({StreamClientInterceptor(errors::FromGRPCError)})});
    ASSERT_TRUE(conn.ok());
    conn_ = *conn;
  }
  // Declared before the connection, so it is destroyed after it: members are torn down in reverse
  // order.
  std::unique_ptr<GrpcServer> server_;
  ConnPtr conn_;
};

TEST_F(RpcerrorTest, FailedCallBecomesAnErrorKind) {
  struct Row {
    const char* name;
    GrpcCode code;
    std::string desc;
    errors::ErrType type;
    std::string text;
  };
  // The first two rows keep the description as their text. An unavailable status has the internal
  // type instead, and its text gains a prefix with the code's name: "connection refused" becomes
  // "Internal error: [Unavailable] connection refused".
  const Row rows[] = {
      {"not found", GrpcCode::kNotFound, "device not found", errors::kNotFound, "device not found"},
      {"invalid argument",
       GrpcCode::kInvalidArgument,
       "DevID not valid: can not be empty",
       errors::kInvalidArgument,
       "DevID not valid: can not be empty"},
      {"unavailable",
       GrpcCode::kUnavailable,
       "connection refused",
       errors::kInternal,
       "Internal error: [Unavailable] connection refused"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A method of its own for each row, such as "/test.Errors/not found", keeps the script of one
    // row from answering another.
    const std::string method = std::string("/test.Errors/") + row.name;
    server_->Script(method, Reply::Status(row.code, row.desc));
    RawMessage req, reply;
    Error err = conn_->Invoke(Context(), method, req, reply);
    EXPECT_EQ(errors::GetErrType(err), row.type);
    EXPECT_EQ(err.Text(), row.text);
  }
  // Declared outside the block so that the error is examined after the request and reply are gone.
  Error err;
  {
    server_->Script("/handler.ApplicationManager/GetDevice",
                    Reply::Status(GrpcCode::kNotFound, "device not found"));
    RawMessage req, reply;
    err = conn_->Invoke(Context(), "/handler.ApplicationManager/GetDevice", req, reply);
  }
  EXPECT_EQ(err.Kind(), ErrorKind::kNotFound);
  // The subject is taken out of the description: "device not found" gives the field "device".
  EXPECT_EQ(err.Field1(), "device");
}

TEST_F(RpcerrorTest, SuccessfulCallStaysSuccessful) {
  server_->Script("/test.Service/Echo", Reply::Message({'o', 'k'}));
  RawMessage req, reply;
  EXPECT_FALSE(conn_->Invoke(Context(), "/test.Service/Echo", req, reply));
  EXPECT_EQ(reply.Text(), "ok");
}

TEST_F(RpcerrorTest, StreamOpeningErrorIsConvertedButLaterErrorsPassAsTheyAre) {
  Error opening = Error::FromStatus(GrpcCode::kPermissionDenied, "permission denied: no rights");
  Streamer failing = [&](const Context&,
                         const StreamDesc&,
                         Conn&,
                         std::string_view,
                         const CallOptions&) -> Result<ClientStreamPtr> { return opening; };
  auto got = StreamClientInterceptor(errors::FromGRPCError)(
      Context(), StreamDesc{"W", true, false}, *conn_, "/test.Service/Watch", failing, {});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(errors::GetErrType(got.error()), errors::kPermissionDenied);
  EXPECT_EQ(got.error().Text(), "permission denied: no rights");

  server_->Script("/test.Service/Watch", Reply::Status(GrpcCode::kNotFound, "device not found"));
  auto stream = conn_->NewStream(Context(), StreamDesc{"W", true, false}, "/test.Service/Watch");
  ASSERT_TRUE(stream.ok());
  (void)(*stream)->CloseSend();
  RawMessage m;
  // The status arrives here, past the interceptor, so the text keeps its raw gRPC form with code
  // and description.
  Error err = (*stream)->RecvMsg(m);
  EXPECT_EQ(err.Text(), "rpc error: code = NotFound desc = device not found");
}

}  // namespace
}  // namespace trevalon::rpc::rpcerror
