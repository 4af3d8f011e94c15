/*
 * Generates a synthetic master store as XML text: modules named driver0000 upwards, each with
 * twenty String components. Only the size of the text matters, so that a run spends a while
 * reading and writing it.
 */
#include "large_master.h"

#include <cstdio>

std::string largeMasterText(int modules)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<ConfigurationStore formatVersion=\"1\">\n  <SoftwareModules>\n";
    // For module numbers of up to four digits, every formatted line fits well within 256 bytes.
    char line[256];
    for (int m = 0; m < modules; ++m) {
        std::snprintf(line, sizeof line,
                      "    <SoftwareModule name=\"driver%04d\" description=\"driver %d\">\n", m, m);
        text += line;
        // The 20 here must match the count given in large_master.h.
        for (int c = 0; c < 20; ++c) {
            std::snprintf(line, sizeof line,
                          "      <DataComponent name=\"setting%02d\" type=\"String\" "
                          "value=\"value %d of driver %d, some text to give it weight\" />\n",
                          c, c, m);
            text += line;
        }
        text += "    </SoftwareModule>\n";
    }
    return text + "  </SoftwareModules>\n</ConfigurationStore>\n";
}
