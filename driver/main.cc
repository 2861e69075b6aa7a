// The program's entry point, for the console and the GUI program alike.
#include "driver/launcher.h"

int main(int argc, char** argv) { return runLauncher(argc, argv); }
