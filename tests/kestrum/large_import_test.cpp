// A large import holds no more of the configuration server's handles than a small one: every
// handle the copy takes for a component is released before the next component.
#include "tool_test.h"

#include <chrono>
#include <cstdio>

namespace fs = std::filesystem;

namespace
{

const std::string sourcePath = "C:\\drivers\\source.xml";

class LargeImportTest : public ToolTest
{
  protected:
    std::string before;

    void SetUp() override
    {
        installMaster({{}, {{.name = "zeta9"}}});
        before = readFile(master());
    }

    // Imports a module of `count` String components (and a structure holding as many) and
    // answers the library's handle report: the live and the most handles at each close.
    std::string importWithHandleReport(int count) const
    {
        ModuleSpec module = {.name = "large"};
        ComponentSpec nested = structure("nested", {});
        for (int i = 0; i < count; ++i) {
            module.components.push_back(stringComponent(numbered("c", i), "v"));
            nested.children.push_back(integerComponent(numbered("n", i), i));
        }
        module.components.push_back(nested);
        writeStore(station.host(sourcePath), {{}, {module}});
        writeFile(master(), before);
        fs::path report = station.root / ("handles-" + std::to_string(count) + ".txt");
        auto start = std::chrono::steady_clock::now();
        RunResult result =
            station.run({sourcePath}, {{"IVICONFIG_HANDLE_REPORT", report.string()}});
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("[ import   ] %d + %d data components imported in %.2f s\n", count, count,
                    took.count());
        EXPECT_EQ(result.exitStatus, 0) << result.err.substr(0, 2000);
        EXPECT_EQ(readStore(master()).modules.back().components.size(),
                  static_cast<size_t>(count + 1));
        return readFile(report);
    }
};

TEST_F(LargeImportTest, TenThousandComponentsTakeNoMoreHandlesThanTen)
{
    std::string small = importWithHandleReport(10);
    std::string large = importWithHandleReport(10000);
    // The source closes with the master's three handles and its own configuration live, the
    // master with its configuration alone.
    EXPECT_EQ(small, "live 4 peak 17\nlive 1 peak 17\n");
    EXPECT_EQ(large, small);
}

} // namespace
