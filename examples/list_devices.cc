// Lists the devices of an application through the application client:
//   list_devices DISCOVERY_HOST:PORT CA_FILE APP_ID
// with the application's access key in APP_ACCESS_KEY; CA_FILE holds the discovery server's CA.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "app-sdk/client.h"
#include "app-sdk/config.h"

// Returns the exit code, so that main can report a failure and leave in one statement.
static int Fail(const trevalon::Error& err) {
  std::fprintf(stderr, "list_devices: %s\n", err.Text().c_str());
  return 1;
}

int main(int argc, char** argv) {
  const char* key = std::getenv("APP_ACCESS_KEY");
  // argc counts the program name, so three arguments make 4. getenv gives null for an unset
  // variable, which must be caught before key is used; a variable set to nothing passes.
  if (argc != 4 || key == nullptr) {
    std::fprintf(stderr, "usage: APP_ACCESS_KEY=KEY list_devices HOST:PORT CA_FILE APP_ID\n");
    return 2;
  }
  namespace sdk = trevalon::sdk;
  sdk::Init();
  std::stringstream ca;
  // A file that cannot be opened does not stop the program here: no characters are inserted and ca
  // stays empty.
  ca << std::ifstream(argv[2]).rdbuf();
  auto tls = std::make_shared<trevalon::tlsconfig::Config>();
  // root_cas has to hold a pool before the call through -> below.
  tls->root_cas.emplace();
  if (!tls->root_cas->AppendCertsFromPEM(ca.str())) {
    std::fprintf(stderr, "list_devices: no certificate in %s\n", argv[2]);
    return 1;
  }
  sdk::ClientConfig config = sdk::NewConfig("list-devices", "", argv[1]);
  config.TLSConfig = tls;
  sdk::ClientPtr client = config.NewClient(argv[3], key);
  auto devices = client->ManageDevices();
  // Each result is checked before it is dereferenced, since a failed one holds an error and no
  // value.
  if (!devices.ok()) return Fail(devices.error());
  auto list = (*devices)->List(0, 0);
  if (!list.ok()) return Fail(list.error());
  for (const sdk::SparseDevice& device : *list) {
    std::printf("%s %s\n", device.DevID.c_str(), device.DevEUI.String().c_str());
  }
  (void)client->Close();
  return 0;
}
