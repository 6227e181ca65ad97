// landgen: grows a fractal landscape and writes it as a 3D Studio scene or a height-map file.
#include "driver.h"

int main(int argc, char** argv) { return RunLandgen(argc, argv); }
