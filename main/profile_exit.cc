// Linked into an instrumented build of the command only (-Wl,--wrap=_Exit): writes the profile
// counts, which the exit handlers that std::_Exit skips would have written, then leaves.
extern "C" {
void __gcov_dump();
[[noreturn]] void __real__Exit(int status);

[[noreturn]] void __wrap__Exit(int status) {
  __gcov_dump();
  __real__Exit(status);
}
}
