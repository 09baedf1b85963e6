/*
 * Checks kj::resolveDataPath against two tables: paths that stay under the root must give one
 * exact string, and paths that climb out or are absolute must raise kj::IOException.
 */
#include "engine/core/Exception.h"
#include "engine/io/FileSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ResolvedCase {
    const char* root;
    const char* path;
    const char* expected;
};

TEST(DataPath, ResolvesPathsThatStayInsideTheRoot)
{
    // In "./a//b/../c.txt" the dot and the empty step vanish and ".." cancels b, which leaves
    // a/c.txt below the root.
    const ResolvedCase cases[] = {
        {"Mods/Trevinor", "Textures/rock.dds", "Mods/Trevinor/Textures/rock.dds"},
        {"Mods/Trevinor", "Sounds\\step.wav", "Mods/Trevinor/Sounds/step.wav"},
        {"Mods/Trevinor", "./a//b/../c.txt", "Mods/Trevinor/a/c.txt"},
        {"Mods/Trevinor", "a/b/../../c.txt", "Mods/Trevinor/c.txt"},
        {"Mods/Trevinor", "a/", "Mods/Trevinor/a"},
        {"Mods/Trevinor", "a/..", "Mods/Trevinor"},
        {"Mods/Trevinor/", "x.txt", "Mods/Trevinor/x.txt"},
        {"", "Config/Weather.txt", "Config/Weather.txt"},
        {"", "Config\\Weather.txt", "Config/Weather.txt"},
        {"data", "..name/x...txt", "data/..name/x...txt"}, // dots inside names are no steps
        {"data", "ab:c", "data/ab:c"},
    };
    for (const ResolvedCase& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " + " + c.path);
        EXPECT_STREQ(kj::resolveDataPath(c.root, c.path).cStr(), c.expected);
    }
}

TEST(DataPath, RefusesPathsThatLeaveTheRoot)
{
    // "a/b/../../../x" goes down two and up three and is refused; with one ".." fewer it has the
    // shape of "a/b/../../c.txt", which is accepted above.
    const char* const refused[] = {
        "../x", "..", "a/../../x", "a/b/../../../x", "a\\..\\..\\x", "./../x", "a/./../..",
        "/etc/passwd", "\\x", "\\\\server\\share\\x", "C:/x", "c:\\x", "C:x",
    };
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        try {
            kj::resolveDataPath("Mods/Trevinor", path);
            ADD_FAILURE() << "not refused";
        } catch (const kj::IOException& e) {
            // The message quotes the path as it was passed, backslashes included.
            EXPECT_EQ(std::string(e.what()), std::string("path outside the data folder: '") + path + "'");
        }
    }
}

} // namespace
