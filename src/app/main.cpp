// brondale-upgrade: upgrades a Brondale data set from revision 3.28 to 3.29.
// For now only the batch run in the terminal (--batch); the desktop windows
// come later.
#include "console/batch_main.hpp"

int main(int argc, char** argv) { return brondale::RunBatch(argc, argv); }
