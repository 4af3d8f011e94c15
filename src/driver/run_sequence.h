#ifndef KESTRUM_RUN_SEQUENCE_H
#define KESTRUM_RUN_SEQUENCE_H

// One run of the tool from banner to verdict; returns the exit status, 0 or -1.
int runKestrum(int argc, char **argv);

#endif
