// The conversion between the client's device records and the handler's device message.
#include <chrono>

#include "app-sdk/device_manager.h"

namespace trevalon::sdk {

namespace lorawan = api::protocol::lorawan;

namespace {

// Shared by both record types. Without a LoRaWAN part the EUIs, address and keys keep the defaults
// of the record passed in.
void FillSparse(const api::handler::Device& message, SparseDevice& d) {
  d.AppID = message.AppID;
  d.DevID = message.DevID;
  d.Description = message.Description;
  if (const lorawan::Device* lw = api::handler::GetLoRaWANDevice(&message)) {
    d.AppEUI = lw->AppEUI;
    d.DevEUI = lw->DevEUI;
    d.DevAddr = lw->DevAddr;
    d.NwkSKey = lw->NwkSKey;
    d.AppSKey = lw->AppSKey;
    d.AppKey = lw->AppKey;
  }
  d.Latitude = message.Latitude;
  d.Longitude = message.Longitude;
  d.Altitude = message.Altitude;
  d.Attributes = message.Attributes;
}

// The LoRaWAN record of the message, made empty first when the message has none.
lorawan::Device& LoRaWANPart(api::handler::Device& message) {
  // A LoRaWAN record already in the message is reused, so fields that ToProto does not write, such
  // as LastSeen and the used nonces, keep their old values there. A variant holding anything else
  // is replaced. The returned reference points into the message and is valid only while that
  // alternative stays in place.
  auto* variant = std::get_if<api::handler::Device_LoRaWANDevice>(&message.Device);
  if (variant == nullptr) variant = &message.Device.emplace<api::handler::Device_LoRaWANDevice>();
  if (!variant->LoRaWANDevice) variant->LoRaWANDevice.emplace();
  return *variant->LoRaWANDevice;
}

}  // namespace

SparseDevice SparseDeviceFromProto(const api::handler::Device& message) {
  SparseDevice d;
  FillSparse(message, d);
  return d;
}

Device DeviceFromProto(const api::handler::Device& message) {
  Device d;
  FillSparse(message, d);
  // LastSeen is set whenever the part exists, so an absent time means that the message had no
  // LoRaWAN part.
  if (const lorawan::Device* lw = api::handler::GetLoRaWANDevice(&message)) {
    d.FCntUp = lw->FCntUp;
    d.FCntDown = lw->FCntDown;
    d.DisableFCntCheck = lw->DisableFCntCheck;
    d.Uses32BitFCnt = lw->Uses32BitFCnt;
    d.ActivationConstraints = lw->ActivationConstraints;
    // Zero is the start of 1970, not "never".
    d.LastSeen =
        std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(lw->LastSeen));
  }
  return d;
}

void ToProto(const SparseDevice& d, api::handler::Device& message) {
  message.AppID = d.AppID;
  message.DevID = d.DevID;
  message.Description = d.Description;
  message.Latitude = d.Latitude;
  message.Longitude = d.Longitude;
  message.Altitude = d.Altitude;
  message.Attributes = d.Attributes;
  lorawan::Device& lw = LoRaWANPart(message);
  // The IDs stand twice in a handler message, at the top and in the LoRaWAN part; both copies come
  // from the same record.
  lw.AppID = d.AppID;
  lw.DevID = d.DevID;
  lw.AppEUI = d.AppEUI;
  lw.DevEUI = d.DevEUI;
  lw.DevAddr = d.DevAddr;
  lw.NwkSKey = d.NwkSKey;
  lw.AppSKey = d.AppSKey;
  lw.AppKey = d.AppKey;
}

void ToProto(const Device& d, api::handler::Device& message) {
  // The cast selects the sparse overload; without it this function would call itself without end.
  ToProto(static_cast<const SparseDevice&>(d), message);
  // Finds the record that the sparse overload has just filled, so the counters join the IDs and
  // keys instead of replacing them.
  lorawan::Device& lw = LoRaWANPart(message);
  lw.FCntUp = d.FCntUp;
  lw.FCntDown = d.FCntDown;
  lw.DisableFCntCheck = d.DisableFCntCheck;
  lw.Uses32BitFCnt = d.Uses32BitFCnt;
  lw.ActivationConstraints = d.ActivationConstraints;
}

}  // namespace trevalon::sdk
