/*
 * Checks how the program finds the folder it runs from. A packaged run takes the folder of the
 * executable and a development run the source tree; in both, the result is absolute with links and
 * ".." resolved. The fixture builds a small tree with a real program file and an empty folder for
 * links.
 */
#include "core/paths.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "link_or_skip.hpp"
#include "support/temp_dir.hpp"

namespace zelto::core {
namespace {

namespace fs = std::filesystem;

class ProjectRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "real" / "bin");
        fs::create_directories(dir_ / "links");
        std::ofstream(dir_ / "real" / "bin" / "zeltopro.exe") << "x";
    }
    testing::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

TEST_F(ProjectRootTest, PackagedProgramLivesInTheRealExecutablesFolder) {
    ZELTO_LINK_OR_SKIP(dir_ / "real" / "bin" / "zeltopro.exe", dir_ / "links" / "zeltopro.exe");
    // The last argument matters only to a development run, so a placeholder is enough here.
    EXPECT_EQ(resolve_project_root(true, dir_ / "links" / "zeltopro.exe", "/unused"), dir_ / "real" / "bin");
    EXPECT_EQ(resolve_project_root(true, dir_ / "real" / "bin" / ".." / "bin" / "zeltopro.exe", "/unused"),
              dir_ / "real" / "bin");
}

TEST_F(ProjectRootTest, RelativePathsBecomeAbsolute) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_ / "real");
    const fs::path packaged = resolve_project_root(true, "bin/zeltopro.exe", "/unused");
    const fs::path development = resolve_project_root(false, "", "bin/../bin");
    // The working directory belongs to the whole process, so it is restored before the checks and
    // before the temporary folder goes away.
    fs::current_path(before);
    EXPECT_EQ(packaged, dir_ / "real" / "bin");
    EXPECT_EQ(development, dir_ / "real" / "bin");
}

TEST_F(ProjectRootTest, DevelopmentRunUsesTheSourceTreeWithLinksResolved) {
    ZELTO_LINK_OR_SKIP(dir_ / "real", dir_ / "links" / "tree");
    EXPECT_EQ(resolve_project_root(false, "/ignored/zeltopro", dir_ / "links" / "tree"), dir_ / "real");
}

TEST(ProjectRoot, ThisBuildRunsFromTheSourceTree) {
    EXPECT_FALSE(is_exe());
    EXPECT_TRUE(project_root().is_absolute());
    EXPECT_EQ(project_root(), fs::canonical(ZELTO_SOURCE_DIR));
    EXPECT_TRUE(fs::exists(project_root() / "src" / "panel.cpp"));
    // The root is worked out once and handed out by reference.
    EXPECT_EQ(&project_root(), &project_root());
}

}  // namespace
}  // namespace zelto::core
