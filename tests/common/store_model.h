// Stores described as plain values, written and read back through the configuration server
// library, so that tests can build master stores and source files and compare what a run left.
#ifndef KESTRUM_TEST_STORE_MODEL_H
#define KESTRUM_TEST_STORE_MODEL_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PublishedAPISpec {
    std::string name;
    std::string type;
    int32_t major = 0;
    int32_t minor = 0;
    bool versioned = true; // false: created without version numbers (they read as 0)
};

// A data component; `type` is "String", "Integer", "Boolean", "Real" or "Structure".
struct ComponentSpec {
    std::string name;
    std::string type;
    std::string text;
    int32_t integer = 0;
    bool boolean = false;
    double real = 0.0;
    std::string description;
    std::string usedInSession;
    std::string helpFilePath;
    std::string swModuleKey;
    int32_t helpContextId = 0;
    bool readOnly = false;
    std::vector<ComponentSpec> children;
};

struct ModuleSpec {
    std::string name;
    std::string description;
    std::string path32;
    std::string path64;
    std::string prefix;
    std::string progId;
    std::string models;
    std::string className;
    std::vector<PublishedAPISpec> references;
    std::vector<ComponentSpec> components;
};

struct StoreSpec {
    std::vector<PublishedAPISpec> publishedAPIs;
    std::vector<ModuleSpec> modules;
};

// A name made of a prefix and a number, such as "c12".
std::string numbered(const std::string &prefix, long long number);

ComponentSpec stringComponent(const std::string &name, const std::string &value);
ComponentSpec integerComponent(const std::string &name, int32_t value);
ComponentSpec booleanComponent(const std::string &name, bool value);
ComponentSpec realComponent(const std::string &name, double value);
ComponentSpec structure(const std::string &name, std::vector<ComponentSpec> children);

// Writes the store through the library (a new file; folders are created).
void writeStore(const std::filesystem::path &file, const StoreSpec &store);

// Reads the whole store back through the library; fails the test when it does not load.
StoreSpec readStore(const std::filesystem::path &file);

// A readable dump, one line per item, for whole-store comparisons.
std::string describe(const StoreSpec &store);

#endif
