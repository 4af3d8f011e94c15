#ifndef KESTRUM_RUN_SEQUENCE_H
#define KESTRUM_RUN_SEQUENCE_H

// One run of the tool from banner to verdict; returns the exit status, 0 or -1.
// `firstNotCarried` is the first argument that the station's code page cannot carry (Windows
// only), 0 when there is none: such a run is refused before anything is touched.
int runKestrum(int argc, char **argv, int firstNotCarried = 0);

#endif
