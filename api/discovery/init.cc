#include "api/discovery/init.h"

#include "api/pool/pool.h"
#include "api/protobuf/empty.h"
#include "core/startup/startup.h"

namespace trevalon::api::discovery {

void Init() {
  static Startup startup;
  startup.Run("api/discovery", [] {
    protobuf::Init();
    pool::Init();
    InitMessages();
  });
}

}  // namespace trevalon::api::discovery
