// A fresh folder of its own for each test of the engines, removed afterwards.
#ifndef KESTRUM_STORE_ENGINE_SCRATCH_H
#define KESTRUM_STORE_ENGINE_SCRATCH_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class ScratchFolderTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so pattern then
        // holds its path; a null result stops the test in SetUp.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrum-store-engine-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
    }

    // Creates any missing parent folders, so a name such as ternix/x.bak works, writes text in
    // binary, and returns the full path.
    std::string write(const std::string &name, const std::string &text) const
    {
        std::filesystem::path path = folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    std::filesystem::path folder;
};

#endif
