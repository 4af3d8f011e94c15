// The numbered backups as kestrum-store finds them beside a master store, and their order by the
// times their files were made.
#include "backup_list.h"
#include "scratch.h"

#include <unistd.h>

namespace
{

class BackupListTest : public ScratchFolderTest
{
};

TEST_F(BackupListTest, OnlyNumberedFilesAreBackupsInTheOrderOfTheirNumbers)
{
    std::string master = write("IviConfigurationStore.xml", "");
    for (const char *name : {"IviConfigurationStore-10.bak", "IviConfigurationStore-1.bak",
                             "IviConfigurationStore-3.bak", "IviConfigurationStore-05.bak",
                             "IviConfigurationStore-0.bak", "IviConfigurationStore-x.bak",
                             "IviConfigurationStore-7.bak.tmp",
                             "IviConfigurationStore-99999999999.bak", "other-2.bak"})
        write(std::string("ternix/") + name, "backup");
    std::filesystem::create_directory(folder / "ternix/IviConfigurationStore-2.bak");
    ASSERT_EQ(symlink("IviConfigurationStore-1.bak",
                      (folder / "ternix/IviConfigurationStore-4.bak").c_str()),
              0);

    MasterBackups backups;
    std::string error;
    ASSERT_TRUE(listMasterBackups(master.c_str(), backups, error)) << error;
    std::vector<int> numbers;
    for (const BackupFile &backup : backups.files)
        numbers.push_back(backup.number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 3, 10}));
    // Paths stay in the tool's Windows form, as kestrum names its backups.
    EXPECT_EQ(findBackup(backups, 3)->path,
              folder.string() + "\\ternix\\IviConfigurationStore-3.bak");
    EXPECT_EQ(findBackup(backups, 2), nullptr);
}

TEST_F(BackupListTest, AMasterWithoutBackupsHasNone)
{
    std::string master = write("IviConfigurationStore.xml", "");
    MasterBackups backups;
    std::string error;
    ASSERT_TRUE(listMasterBackups(master.c_str(), backups, error)) << error;
    EXPECT_TRUE(backups.files.empty());
}

BackupFile madeAt(int number, std::int64_t seconds)
{
    BackupFile backup;
    backup.number = number;
    backup.file.exists = true;
    backup.file.isRegularFile = true;
    backup.file.madeAt = {seconds, 0};
    backup.file.madeBy = {seconds, 0};
    return backup;
}

// kestrum fills gaps in the numbering, so the newest backup may carry a low number; two backups
// made within the file system's time resolution cannot be told apart, and a prune keeps both.
TEST(BackupOrder, TimesDecideAndEqualTimesDecideNothing)
{
    MasterBackups backups;
    backups.files = {madeAt(1, 500), madeAt(2, 100), madeAt(3, 200), madeAt(4, 200)};
    std::vector<int> newestFirst;
    for (const BackupFile *backup : backupsNewestFirst(backups))
        newestFirst.push_back(backup->number);
    EXPECT_EQ(newestFirst.front(), 1);
    EXPECT_EQ(newestFirst.back(), 2);
    EXPECT_TRUE(madeCertainlyAfter(backups.files[0], backups.files[2]));
    EXPECT_FALSE(madeCertainlyAfter(backups.files[3], backups.files[2]));
    EXPECT_FALSE(madeCertainlyAfter(backups.files[2], backups.files[3]));
    EXPECT_TRUE(isAmongNewest(backups, backups.files[2], 2)) << "3 and 4 tie for second place";
    EXPECT_TRUE(isAmongNewest(backups, backups.files[3], 2));
    EXPECT_FALSE(isAmongNewest(backups, backups.files[1], 2));
    const BackupFile *rival = nullptr;
    EXPECT_EQ(lastMadeBackup(backups, rival), &backups.files[0]);
}

} // namespace
