// The sections of an import's log, as the tool writes them when every call succeeds, for
// composing whole expected transcripts.
#ifndef KESTRUM_TEST_IMPORT_TRANSCRIPT_H
#define KESTRUM_TEST_IMPORT_TRANSCRIPT_H

#include "store_model.h"

#include <string>
#include <vector>

// From "Adding new Software Module..." to the fetch of the source's first module.
std::string sourceOpening();

// The heading of the Published API copy with the count, and the warning when capped.
std::string publishedAPIsHeading(bool capped = false);

// The fetch of one source Published API and its three lines.
std::string publishedAPIEntry(const PublishedAPISpec &api);
std::string publishedAPIEntries(const std::vector<PublishedAPISpec> &apis);

// The end of an entry that the master held already: found at the creation, or at a version.
std::string alreadyExistsAtCreation();
std::string alreadyExistsAtVersion();

// The module heading, the replacement if any, the creation and the seven property lines.
std::string moduleSection(const ModuleSpec &module, bool replacing = false);

// The data component heading and the copy of the whole tree.
std::string componentsSection(const std::vector<ComponentSpec> &components);

// The copy of one collection, from its banner on.
std::string collectionCopy(const std::vector<ComponentSpec> &components);

// The reference heading with its three traces.
std::string referencesHeading();

// One source reference: the searched candidates up to the match, and the add when found.
std::string referenceEntry(int candidatesFetched, bool found);

// The write-back and the verdict of a successful import.
std::string successfulEnd();

// The log of an import whose source does not load, in the usual master store of one module:
// every later call on the source fails too, and the run ends FAILED.
std::string unloadableSourceLog();

#endif
