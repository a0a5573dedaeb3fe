// Writes the help page from the program's own command table.
#include <cstdio>
#include <fstream>

#include "app/commands.h"
#include "app/help.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_help_page OUT.html\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << help_page_html(command_table());
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_help_page: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
