#include "app/startup.h"

int main(int argc, char** argv) { return blankwatch::run_blankwatch(argc, argv); }
