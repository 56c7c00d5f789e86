// Which names in the game folder are temporary files of an earlier run.

#include "update/leftover_files.h"

#include <gtest/gtest.h>

namespace {

TEST(LeftoverFiles, OnlyTheLaunchersOwnTemporaryNamesAreLeftovers) {
    struct Case {
        const char* name;
        bool leftover;
    };
    const Case cases[] = {
        {".qv.exe.0k3j5x9a2m1qz.part", true},
        {".sk4d.dll.0000000000000.part", true},
        {".internet_test.txt.zzzzzzzzzzzzz.part", true},
        {".ssleay32.dll.abcdefghijklm.part", true},
        {".libeay32.dll.0123456789abc.part", true},
        // Near misses are the player's files, or another program's.
        {"qv.exe", false},
        {"qv.exe.0k3j5x9a2m1qz.part", false},
        {".qv.exe.0k3j5x9a2m1q.part", false},
        {".qv.exe.0k3j5x9a2m1qzz.part", false},
        {".qv.exe.0K3J5X9A2M1QZ.part", false},
        {".qv.exe.0k3j5x9a2m1q-.part", false},
        {".qv.exe.0k3j5x9a2.1qz.part", false},
        {".qv.exe.0k3j5x9a2m1qz.part.keep", false},
        {".qv.exe.0k3j5x9a2m1qz.PART", false},
        {".qv.exe.0k3j5x9a2m1qz", false},
        {".QV.exe.0k3j5x9a2m1qz.part", false},
        {".qv.exe0k3j5x9a2m1qz.part", false},
        {".game.exe.0k3j5x9a2m1qz.part", false},
        {".hkcu.reg.tmp-abcdef", false},
        {".part", false},
        {"..part", false},
        {"", false},
        {".qv.exe.0k3j5x9a2m1qz.part/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::IsLeftoverTemporaryName(c.name), c.leftover) << c.name;
    }
}

}  // namespace
