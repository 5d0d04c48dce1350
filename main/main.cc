// The trevalon executable.
#include <string>
#include <vector>

#include "main/command.h"

int main(int argc, char** argv) {
  trevalon::main::Init();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return trevalon::main::Run(args);
}
