/*
 * Checks how a full method name and an error become label text, then makes calls over a connection
 * to a scripted server and reads the counters back. The interceptors given to Dial do the
 * counting; the test itself only reads. Labels rebuilt with LabelsOf must equal the ones the
 * interceptors used, or the lookups would miss.
 */
#include "shared-utils/grpc/callmetrics/callmetrics.h"

#include <gtest/gtest.h>

#include "testing/grpcserver/grpc_server.h"
#include "testing/grpcserver/raw_message.h"

namespace trevalon::rpc::callmetrics {
namespace {

using trevalon::testkit::grpcserver::GrpcServer;
using trevalon::testkit::grpcserver::RawMessage;
using trevalon::testkit::grpcserver::Reply;

TEST(CallMetrics, LabelsOfAFullMethodName) {
  Labels l = LabelsOf("unary", "/handler.ApplicationManager/GetDevice");
  EXPECT_EQ(l.service, "handler.ApplicationManager");
  EXPECT_EQ(l.method, "GetDevice");
  EXPECT_EQ(CodeName(Error()), "OK");
  EXPECT_EQ(CodeName(Error::FromStatus(GrpcCode::kNotFound, "x")), "NotFound");
  EXPECT_EQ(CodeName(Error::New("plain")), "Unknown");
}

TEST(CallMetrics, CountsUnaryCallsAndStreams) {
  auto server = GrpcServer::StartPlain();
  ASSERT_TRUE(server.ok());
  (*server)->Script("/handler.ApplicationManager/GetDevice", Reply::Message({}));
  (*server)->Script("/handler.ApplicationManager/GetDevice",
                    Reply::Status(GrpcCode::kNotFound, "device not found"));
  Reply two;
  two.messages = {{1}, {2}};
  (*server)->Script("/test.Service/Watch", two);
  // A separate registry keeps the expected counts apart from Global(); it is declared before the
  // connection so that it outlives the interceptors pointing at it.
  Registry reg;
  auto conn = Dial((*server)->Address(),
                   {WithInsecure(),
                    WithBlock(),
                    WithChainUnaryInterceptor({UnaryClientInterceptor(&reg)}),
                    WithChainStreamInterceptor({StreamClientInterceptor(&reg)})});
  ASSERT_TRUE(conn.ok());
  RawMessage req, reply;
  EXPECT_FALSE((*conn)->Invoke(Context(), "/handler.ApplicationManager/GetDevice", req, reply));
  EXPECT_TRUE((*conn)->Invoke(Context(), "/handler.ApplicationManager/GetDevice", req, reply));
  Labels unary = LabelsOf("unary", "/handler.ApplicationManager/GetDevice");
  EXPECT_EQ(reg.StartedCount(unary), 2u);
  EXPECT_EQ(reg.SentCount(unary), 2u);
  // The NotFound reply carries no message, so two requests sent give one received.
  EXPECT_EQ(reg.ReceivedCount(unary), 1u);
  EXPECT_EQ(reg.HandledCount(unary, "OK"), 1u);
  EXPECT_EQ(reg.HandledCount(unary, "NotFound"), 1u);

  auto stream =
      (*conn)->NewStream(Context(), StreamDesc{"Watch", true, false}, "/test.Service/Watch");
  ASSERT_TRUE(stream.ok());
  ASSERT_FALSE((*stream)->SendMsg(RawMessage("r")));
  ASSERT_FALSE((*stream)->CloseSend());
  RawMessage m;
  // Reads up to the error that ends the stream: {1} and {2} arrive, then the third call returns
  // ErrEOF() once the OK status is in, adding no received message.
  while (!(*stream)->RecvMsg(m)) {
  }
  Labels watch = LabelsOf("server_stream", "/test.Service/Watch");
  EXPECT_EQ(reg.StartedCount(watch), 1u);
  EXPECT_EQ(reg.SentCount(watch), 1u);
  EXPECT_EQ(reg.ReceivedCount(watch), 2u);
  EXPECT_EQ(reg.HandledCount(watch, "OK"), 1u);
}

}  // namespace
}  // namespace trevalon::rpc::callmetrics
