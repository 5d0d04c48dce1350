/*
 * Checks the activation response and the status messages: exact bytes, decoding errors,
 * comparison, printed form and validation. Most tests are tables of rows, traced by name or
 * expected text so that a failure shows its row. The fixture runs Init() first, because the
 * decoding errors get their values there.
 */
#include "api/handler/status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/handler/init.h"

namespace trevalon::api::handler {
namespace {

using Bytes = std::vector<std::uint8_t>;

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

TEST_F(StatusTest, Bytes) {
  // Both embedded records appear though empty. 5A is field 11 (11 * 8 + 2 = 90), and its 4 bytes
  // are two empty records of its own. Field 23 gives 23 * 8 + 2 = 186, which needs two key bytes,
  // BA 01.
  const Bytes empty_response = {0x5A, 0x04, 0x2A, 0x00, 0x32, 0x00, 0xBA, 0x01, 0x00};
  DeviceActivationResponse with_payload{.Payload = {1, 2, 3},
                                        .Trace = wire::Owned<trace::Trace>(trace::Trace{})};
  Bytes payload_and_trace = {0x0A, 0x03, 0x01, 0x02, 0x03};
  payload_and_trace.insert(payload_and_trace.end(), empty_response.begin(), empty_response.end());
  // The trace is present but empty, so its key is still written: field 31 gives 250, as FA 01,
  // then length 0. As the highest number it comes last.
  payload_and_trace.insert(payload_and_trace.end(), {0xFA, 0x01, 0x00});
  struct Row {
    std::string name;
    Result<Bytes> got;
    Bytes want;
  };
  const Row rows[] = {
      {"empty response", DeviceActivationResponse{}.Marshal(), empty_response},
      {"payload and trace", with_payload.Marshal(), payload_and_trace},
      {"empty status", Status{}.Marshal(), {0x0A, 0x00, 0x12, 0x00}},
      {"uplink",
       Status{.Uplink = wire::Owned<api::Rates>(api::Rates{})}.Marshal(),
       {0x0A, 0x00, 0x12, 0x00, 0x5A, 0x00}},
      {"request", StatusRequest{}.Marshal(), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.got.ok());
    EXPECT_EQ(*row.got, row.want);
  }
}

TEST_F(StatusTest, DecodingErrors) {
  struct Row {
    Bytes in;
    std::string want;
  };
  // 18 07 is field 3, which the message does not have; it is skipped without an error. Eleven
  // bytes of 0x80 never end the varint, so it overflows. In the last row the length has all 64
  // bits set, which is -1 when signed.
  const Row rows[] = {
      {{0x02}, "proto: DeviceActivationResponse: illegal tag 0 (wire type 2)"},
      {{0x0C}, "proto: DeviceActivationResponse: wiretype end group for non-group"},
      {{0x58, 0x00}, "proto: wrong wireType = 0 for field DownlinkOption"},
      {{0x0A, 0x05, 0x01}, "unexpected EOF"},
      {{0x18, 0x07}, ""},
      {Bytes(11, 0x80), "proto: integer overflow"},
      {{0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       "proto: negative length found during unmarshaling"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.want);
    DeviceActivationResponse m;
    const Error err = m.Unmarshal(row.in);
    EXPECT_EQ(err ? err.Text() : "", row.want);
  }
  // Compares with the package's error value itself, where the rows above compare only texts.
  EXPECT_EQ(DeviceActivationResponse{}.Unmarshal(Bytes(11, 0x80)), ErrIntOverflowHandler);
}

TEST_F(StatusTest, ComparisonAndText) {
  const DeviceActivationResponse empty_payload{.Payload = {}};
  EXPECT_TRUE(DeviceActivationResponse{}.Equal(empty_payload));
  EXPECT_EQ(DeviceActivationResponse{.Payload = {1}}.VerboseEqual(&empty_payload).Text(),
            "Payload this([1]) Not Equal that([])");
  const std::string status = Status{}.String();
  // The embedded form is built from the message's own text: substr(1) drops the ampersand, then
  // the 14 letters of ComponentStats are replaced by the name with its package.
  EXPECT_EQ(status,
            "&Status{System:api.SystemStats{Load:nil,Cpu:nil,Memory:nil,},Component:" +
                api::ComponentStats{}.String().substr(1).replace(0, 14, "api.ComponentStats") +
                ",Uplink:nil,Downlink:nil,Activations:nil,}");
  const std::string response = DeviceActivationResponse{}.String();
  EXPECT_TRUE(response.starts_with(
      "&DeviceActivationResponse{Payload:[],Message:nil,DownlinkOption:broker.DownlinkOption{"))
      << response;
  // An unset protocol choice prints as <nil>, while an absent message such as Trace prints as nil.
  EXPECT_NE(response.find(",ActivationMetadata:protocol.ActivationMetadata{Protocol:<nil>,},Trace:"
                          "nil,}"),
            std::string::npos)
      << response;
}

TEST_F(StatusTest, Validation) {
  const broker::DownlinkOption valid_option{
      .Identifier = "i",
      .GatewayID = "g",
      .ProtocolConfiguration = {.Protocol = protocol::TxConfiguration_LoRaWAN{
                                    .LoRaWAN = {.DataRate = "SF7BW125", .CodingRate = "4/5"}}}};
  const protocol::ActivationMetadata valid_metadata{
      .Protocol = protocol::ActivationMetadata_LoRaWAN{
          .LoRaWAN = {.AppEUI = core::AppEUI{{1, 2, 3, 4, 5, 6, 7, 8}},
                      .DevEUI = core::DevEUI{{1, 2, 3, 4, 5, 6, 7, 8}}}}};
  struct Row {
    std::string name;
    DeviceActivationResponse m;
    std::string want;
  };
  // Each failing row gets past the check that stopped the row before it, which pins the order:
  // option, metadata, then message. The last row has no message and still passes.
  const Row rows[] = {
      {"option", {}, "Invalid DownlinkOption: Identifier not valid: can not be empty"},
      {"metadata",
       {.DownlinkOption = valid_option},
       "Invalid ActivationMetadata: Protocol not valid: can not be empty"},
      {"message",
       {.Message = wire::Owned<protocol::Message>(protocol::Message{}),
        .DownlinkOption = valid_option,
        .ActivationMetadata = valid_metadata},
       "Message not valid: Protocol not valid: can not be empty"},
      {"valid",
       {.Payload = {1}, .DownlinkOption = valid_option, .ActivationMetadata = valid_metadata},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Error err = row.m.Validate();
    EXPECT_EQ(err ? err.Text() : "", row.want);
  }
  // Cause() gives the inner failure without the "Invalid DownlinkOption" prefix.
  EXPECT_EQ(DeviceActivationResponse{}.Validate().Cause().Text(),
            "Identifier not valid: can not be empty");
}

}  // namespace
}  // namespace trevalon::api::handler
