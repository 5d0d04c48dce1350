// The number of threads of this process, for tests that MQTT objects cost no thread of their own.
#pragma once

#include <dirent.h>

#include <cstddef>

namespace trevalon::testkit::mosquitto {

inline std::size_t ThreadCount() {
  std::size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/task"); d != nullptr) {
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

}  // namespace trevalon::testkit::mosquitto
