// The platform tests' entry point.

#include <gio/gio.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Before anything reads settings: the background settings of the tests
    // live in memory, never in the user's own.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
