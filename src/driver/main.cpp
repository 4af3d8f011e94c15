/*
 * Runs the tool once with broken pipes ignored, returning its exit status.
 */
#include "driver/run_sequence.h"
#include "store_file/win32_api.h"

int main(int argc, char **argv)
{
    ignoreBrokenPipes();
    return runKestrum(argc, argv);
}
