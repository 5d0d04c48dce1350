// idle: the floor of trevalon's start-up. It is linked from the same code as trevalon (the command
// is referred to, so the same objects, libraries and start-up constructors are loaded) but never
// runs it.
#include <string>
#include <vector>

#include "main/command.h"

int main(int argc, char** argv) {
  // Never true; it keeps the command, and everything that it needs, in the program.
  if (argc < 0) return trevalon::main::Run(std::vector<std::string>(argv, argv + 1));
  return 0;
}
