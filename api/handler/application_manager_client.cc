/*
 * Creates the application manager client and moves the caller's connection reference into it.
 */
#include "api/handler/application_manager_client.h"

namespace trevalon::api::handler {

std::unique_ptr<ApplicationManagerClient> NewApplicationManagerClient(rpc::ConnPtr cc) {
  return std::make_unique<ApplicationManagerClient>(std::move(cc));
}

}  // namespace trevalon::api::handler
