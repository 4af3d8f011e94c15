// The fixture of a test that works in a fresh folder of its own, removed with everything in it
// when the test ends.
#ifndef KESTRUM_TESTS_COMPAT_TEMPORARY_FOLDER_TEST_H
#define KESTRUM_TESTS_COMPAT_TEMPORARY_FOLDER_TEST_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TemporaryFolderTest : public ::testing::Test
{
  protected:
    std::filesystem::path folder;

    void SetUp() override
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrum-platform-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }

    void TearDown() override
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

#endif
