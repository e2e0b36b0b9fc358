#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    // The program runs under a process locale that Qt sets from the environment; tests use a
    // decimal comma locale when one is installed, so that locale-dependent number handling shows.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
