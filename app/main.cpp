// kestrel: the windows of the converter.
#include "app/kestrel_main.h"

int main(int argc, char** argv) {
  return kestrel::app::RunKestrel(argc, argv);
}
