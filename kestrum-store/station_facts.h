// What `check` reports of a Windows station besides the library: the code pages that texts pass
// through, and the registry value that names the master store as each registry view holds it
// (a 32-bit program such as the x86 build of kestrum sees the 32-bit view).
#ifndef KESTRUM_STORE_STATION_FACTS_H
#define KESTRUM_STORE_STATION_FACTS_H

#include <string>
#include <vector>

struct CodePage {
    const char *key;   // in JSON
    const char *label; // in the text output
    unsigned number;   // 0: none (no console)
};

struct RegistryView {
    const char *key;
    const char *label;
    bool found = false;
    unsigned status = 0; // the registry's status when not found
    std::string value;   // as the ANSI code page writes it
    std::string utf8;    // the same, in UTF-8
};

struct StationFacts {
    bool windows = false;
    std::vector<CodePage> codePages;
    std::vector<RegistryView> registryViews;
};

StationFacts inspectStation();

// What a message of a missing master store adds on this platform: off Windows, the file looked
// for and the variables that move it; on Windows nothing (the path is the file).
std::string missingMasterStoreNote(const char *masterPath);

#endif
