// The program entry on Linux: the command line is already UTF-8 bytes.

#include "launch/run.h"

int main(int argc, char* argv[]) {
    return qv::launch::Run(argc, argv);
}
