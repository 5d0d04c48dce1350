/*
 * Checks the form of an ID and turns a bad one into the gRPC status that a server returns.
 */
#include "testing/network/ids.h"

namespace trevalon::testkit::network {
namespace {

bool LowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

// Counts the letters and digits after the first, each together with the separator before it, if
// any: "app-1" gives p, p and -1, so 3 groups.
bool ValidID(std::string_view id) {
  if (id.empty() || !LowerOrDigit(id[0])) return false;
  int groups = 0;
  for (std::size_t i = 1; i < id.size(); ++i) {
    if (id[i] == '-' || id[i] == '_') {
      ++i;
      // A separator at the end has nothing after it; without this check the test below would read
      // past the view.
      if (i == id.size()) return false;
    }
    if (!LowerOrDigit(id[i])) return false;
    ++groups;
  }
  return groups >= 1 && groups <= 35;
}

::grpc::Status CheckID(std::string_view argument, std::string_view id) {
  std::string text(argument);
  if (id.empty())
    return StatusOf(::grpc::StatusCode::INVALID_ARGUMENT, text + " not valid: can not be empty");
  if (!ValidID(id)) {
    return StatusOf(::grpc::StatusCode::INVALID_ARGUMENT,
                    text +
                        " not valid: has wrong format. IDs can contain lowercase letters, numbers, "
                        "dashes and underscores and should have a maximum length of 36");
  }
  return ::grpc::Status::OK;
}

::grpc::Status StatusOf(::grpc::StatusCode code, const std::string& message) {
  return ::grpc::Status(code, message);
}

}  // namespace trevalon::testkit::network
