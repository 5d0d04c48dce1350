// The read-back check of the plain migration clients, on libprotobuf's generated messages: the
// target holds the device as written when the identifiers, EUIs, address and keys are equal and
// the frame counters are no lower. The same comparison that the command makes before it deletes a
// source device, so that a client and its floor do the same work.
#pragma once

#include "api/handler/handler.pb.h"

namespace trevalon::bench {

inline bool HoldsAsWritten(const ::handler::Device& written, const ::handler::Device& stored) {
  const auto& w = written.lorawan_device();
  const auto& s = stored.lorawan_device();
  return stored.app_id() == written.app_id() && stored.dev_id() == written.dev_id() &&
         stored.has_lorawan_device() && s.app_eui() == w.app_eui() && s.dev_eui() == w.dev_eui() &&
         s.dev_addr() == w.dev_addr() && s.nwk_s_key() == w.nwk_s_key() &&
         s.app_s_key() == w.app_s_key() && s.app_key() == w.app_key() &&
         s.f_cnt_up() >= w.f_cnt_up() && s.f_cnt_down() >= w.f_cnt_down();
}

}  // namespace trevalon::bench
