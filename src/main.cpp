#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/entry.hpp"
#include "ui/runner.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int status = zarovadav2::cli::run_main(arguments, zarovadav2::ui::run_native_window);
  // Detached jobs (a metrics upload) may still run: leave without static destructors under them.
  std::fflush(nullptr);
  std::_Exit(status);
}
